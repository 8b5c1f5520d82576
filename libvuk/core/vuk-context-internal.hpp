// The object header every kind begins with: the context record, its control record and
// references, and the name and UUID tables that find objects.
#pragma once

#include "vuk.h"
#include "util/uthash-internal.hpp"
#include "util/darray.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

// The shared control record: both counts are kept as count minus one.
struct vuk_weak_ref {
	std::atomic<int32_t> strong;
	std::atomic<int32_t> weak;
	void *object;
};

struct vuk_context_data {
	char *name;
	char *uuid;
	void *data;
	vuk_data *settings;
	signal_handler *signals;
	proc_handler *procs;
	enum vuk_obj_type type;
	struct vuk_weak_ref *control;
	void (*destroy)(void *object);
	DARRAY(uint64_t) hotkeys;
	DARRAY(uint64_t) hotkey_pairs;
	vuk_data *hotkey_data;
	DARRAY(char *) old_names;
	pthread_mutex_t old_names_mutex;
	pthread_mutex_t *list_mutex;
	struct vuk_context_data *next;
	struct vuk_context_data **prev_next;
	UT_hash_handle name_link;
	UT_hash_handle uuid_link;
	bool is_private;
};

// A name or UUID table is the head context of a uthash table; null when empty.
using vuk_context_table = vuk_context_data *;

// Context records.
EXPORT bool vuk_context_data_init(vuk_context_data *context, enum vuk_obj_type type, vuk_data *settings,
				  const char *name, const char *uuid, vuk_data *hotkey_data, bool is_private);
EXPORT void vuk_context_data_free(vuk_context_data *context);
EXPORT void vuk_context_init_control(vuk_context_data *context, void *object, void (*destroy)(void *));
EXPORT void vuk_context_data_insert(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_data **first);
EXPORT void vuk_context_data_insert_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_insert_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_remove_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_remove_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table);
EXPORT void vuk_context_data_setname(vuk_context_data *context, const char *name);
EXPORT void vuk_context_data_setname_ht(vuk_context_data *context, const char *name, vuk_context_table *table);

// References on a control record, shared by every kind.
void *vuk_ref_get_strong(vuk_weak_ref *control);
void vuk_ref_add_weak(vuk_weak_ref *control);
void vuk_ref_release_weak(vuk_weak_ref *control);
// Drops one strong reference; true when it was the last, and the caller destroys.
bool vuk_ref_release_strong(vuk_weak_ref *control);

// Table lookups that take a strong reference on the match.
EXPORT vuk_context_data *vuk_table_find_name(vuk_context_table table, pthread_mutex_t *mutex, const char *name);
vuk_context_data *vuk_table_find_uuid(vuk_context_table table, pthread_mutex_t *mutex, const char *uuid);
