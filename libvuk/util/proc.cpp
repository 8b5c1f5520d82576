// Procedure handlers: named procedures declared by strings and called with a calldata pack.
#include "proc.h"

#include "base.h"
#include "bmem.h"
#include "decl.h"
#include "mutex-lock-internal.hpp"
#include "threading.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

struct proc_record {
	decl_info decl;
	void *data;
	proc_handler_proc callback;
};

} // namespace

struct proc_handler {
	pthread_mutex_t mutex;
	std::vector<proc_record> procs;
};

namespace {

// Index of the procedure of that name, or the count when there is none; the caller holds the mutex.
size_t find_proc(const proc_handler *handler, const char *name)
{
	size_t i = 0;
	for (; i < handler->procs.size(); i++) {
		if (strcmp(handler->procs[i].decl.name, name) == 0)
			break;
	}
	return i;
}

} // namespace

extern "C" {

proc_handler *proc_handler_create(void)
{
	void *memory = bmalloc(sizeof(proc_handler));
	proc_handler *handler = new (memory) proc_handler;

	if (mutex_init_recursive(&handler->mutex) != 0) {
		blog(LOG_ERROR, "Couldn't create proc_handler mutex");
		handler->~proc_handler();
		bfree(memory);
		return nullptr;
	}
	return handler;
}

void proc_handler_destroy(proc_handler *handler)
{
	if (!handler)
		return;

	for (proc_record &proc : handler->procs)
		decl_info_free(&proc.decl);
	pthread_mutex_destroy(&handler->mutex);
	handler->~proc_handler();
	bfree(handler);
}

void proc_handler_add(proc_handler *handler, const char *decl_string, proc_handler_proc proc, void *data)
{
	if (!handler || !decl_string)
		return;

	decl_info decl = {};
	if (!parse_decl_string(&decl, decl_string)) {
		blog(LOG_ERROR, "Function declaration invalid: %s", decl_string);
		return;
	}

	mutex_lock lock(&handler->mutex);
	if (find_proc(handler, decl.name) < handler->procs.size()) {
		blog(LOG_WARNING, "Procedure '%s' already exists", decl.name);
		decl_info_free(&decl);
	} else {
		handler->procs.push_back({decl, data, proc});
	}
}

bool proc_handler_call(proc_handler *handler, const char *name, calldata *params)
{
	if (!handler || !name)
		return false;

	proc_handler_proc callback = nullptr;
	void *data = nullptr;
	bool found;
	{
		// The callback runs unlocked, so a procedure may call others of the same handler.
		mutex_lock lock(&handler->mutex);
		size_t index = find_proc(handler, name);
		found = index < handler->procs.size();
		if (found) {
			callback = handler->procs[index].callback;
			data = handler->procs[index].data;
		}
	}

	if (!found)
		return false;
	if (callback)
		callback(data, params);
	return true;
}

} // extern "C"
