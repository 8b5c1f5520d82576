// jansson for the settings JSON tests: the test programs do not link it, so it is looked up at run
// time.
#pragma once

#include <jansson.h>

#include <dlfcn.h>

// Opens the jansson library and keeps its functions as typed pointers, so a test calls them like
// methods, for example jansson().array_size(value). Members are initialized in the order they are
// declared, so library has to stay ahead of the pointers, whose initializers pass it to dlsym
// through get. The handle is not closed here, which keeps the pointers usable for as long as the
// program runs.
struct jansson_api {
	void *library = dlopen("libjansson.so.4", RTLD_NOW);
	// The cast takes F on faith: the compiler cannot compare it with the real function, so each
	// signature has to agree with jansson.h.
	template <typename F> F get(const char *name) { return reinterpret_cast<F>(dlsym(library, name)); }
	json_t *(*object)() = get<json_t *(*)()>("json_object");
	json_t *(*array)() = get<json_t *(*)()>("json_array");
	json_t *(*string)(const char *) = get<json_t *(*)(const char *)>("json_string");
	json_t *(*integer)(json_int_t) = get<json_t *(*)(json_int_t)>("json_integer");
	json_t *(*real)(double) = get<json_t *(*)(double)>("json_real");
	json_t *(*boolean_true)() = get<json_t *(*)()>("json_true");
	json_t *(*boolean_false)() = get<json_t *(*)()>("json_false");
	json_t *(*null)() = get<json_t *(*)()>("json_null");
	// The _new calls take over the caller's reference to the value, so the caller must not release
	// it afterwards.
	int (*object_set_new)(json_t *, const char *,
			      json_t *) = get<int (*)(json_t *, const char *, json_t *)>("json_object_set_new");
	int (*array_append_new)(json_t *, json_t *) = get<int (*)(json_t *, json_t *)>("json_array_append_new");
	char *(*dumps)(const json_t *, size_t) = get<char *(*)(const json_t *, size_t)>("json_dumps");
	// json_decref is an inline function in the header and has no symbol to look up; json_delete is
	// what it calls when the count reaches zero.
	void (*remove)(json_t *) = get<void (*)(json_t *)>("json_delete");
	json_t *(*loads)(const char *, size_t,
			 json_error_t *) = get<json_t *(*)(const char *, size_t, json_error_t *)>("json_loads");
	void *(*object_iter)(json_t *) = get<void *(*)(json_t *)>("json_object_iter");
	void *(*object_iter_next)(json_t *, void *) = get<void *(*)(json_t *, void *)>("json_object_iter_next");
	const char *(*object_iter_key)(void *) = get<const char *(*)(void *)>("json_object_iter_key");
	json_t *(*object_iter_value)(void *) = get<json_t *(*)(void *)>("json_object_iter_value");
	size_t (*array_size)(const json_t *) = get<size_t (*)(const json_t *)>("json_array_size");
	json_t *(*array_get)(const json_t *, size_t) = get<json_t *(*)(const json_t *, size_t)>("json_array_get");
	const char *(*string_value)(const json_t *) = get<const char *(*)(const json_t *)>("json_string_value");
	json_int_t (*integer_value)(const json_t *) = get<json_int_t (*)(const json_t *)>("json_integer_value");
	double (*real_value)(const json_t *) = get<double (*)(const json_t *)>("json_real_value");
};

inline jansson_api &jansson()
{
	// Built on the first call and shared by all later ones, so the lookups happen once.
	static jansson_api api;
	return api;
}
