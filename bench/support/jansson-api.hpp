// jansson's own entries, reached through dlopen: the core links it privately, and the benchmarks
// compare with it. An entry is null when the library is missing.
#pragma once

#include <jansson.h>

#include <dlfcn.h>

namespace vuk_bench {

struct JanssonApi {
	json_t *(*loads)(const char *, size_t, json_error_t *);
	char *(*dumps)(const json_t *, size_t);
	json_t *(*load_file)(const char *, size_t, json_error_t *);
	int (*dump_file)(const json_t *, const char *, size_t);
	void (*remove)(json_t *);
};

inline const JanssonApi &jansson()
{
	static const JanssonApi api = [] {
		JanssonApi out = {};
		void *library = dlopen("libjansson.so.4", RTLD_NOW);
		if (library) {
			out.loads = reinterpret_cast<decltype(out.loads)>(dlsym(library, "json_loads"));
			out.dumps = reinterpret_cast<decltype(out.dumps)>(dlsym(library, "json_dumps"));
			out.load_file = reinterpret_cast<decltype(out.load_file)>(dlsym(library, "json_load_file"));
			out.dump_file = reinterpret_cast<decltype(out.dump_file)>(dlsym(library, "json_dump_file"));
			out.remove = reinterpret_cast<decltype(out.remove)>(dlsym(library, "json_delete"));
		}
		return out;
	}();
	return api;
}

} // namespace vuk_bench
