// The header every object starts with: set-up, teardown, list and table membership, renames.
#include "hotkeys/vuk-hotkey-internal.hpp"

#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <cstring>
#include <string>

namespace {

// Sets up, names, links and tears down the header that objects share. A context is initialised
// first, then given its control record and put into a list or the name and UUID tables. The tables
// keep pointers to the context's own strings as keys, so a context must leave them before its
// strings are freed; the teardown unlinks it from the list only. List and table changes run under
// the mutex passed at insertion, which the context remembers for later renames and teardown.
char *generated_name(void)
{
	// Atomic, so objects made at once on two threads never share a generated name.
	long long index = vuk ? vuk->data.unnamed_index.fetch_add(1) : 0;
	struct dstr name = {};
	// Index 7 gives "__unnamed0007"; the array passes to the caller, who frees it.
	dstr_printf(&name, "__unnamed%04lld", index);
	return name.array;
}

// Only a null name on a private context stays null; an empty name gets a generated one even there.
// The result belongs to the caller.
char *name_for(const char *name, bool is_private)
{
	if (name && *name)
		return bstrdup(name);
	if (!name && is_private)
		return nullptr;
	return generated_name();
}

// The caller holds the table's mutex, as the lookup takes no lock or reference.
vuk_context_data *table_find(vuk_context_table table, const char *name)
{
	vuk_context_data *found = nullptr;
	HASH_FIND(name_link, table, name, strlen(name), found);
	return found;
}

char *unique_name(vuk_context_table table, const char *name)
{
	std::string candidate;
	// With "Mic" and "Mic 2" taken, the result is "Mic 3".
	for (int number = 2;; number++) {
		candidate = std::string(name) + " " + std::to_string(number);
		if (!table_find(table, candidate.c_str()))
			return bstrdup(candidate.c_str());
	}
}

void add_to_name_table(vuk_context_data *context, vuk_context_table *table)
{
	HASH_ADD_KEYPTR(name_link, *table, context->name, strlen(context->name), context);
}

} // namespace

bool vuk_context_data_init(vuk_context_data *context, enum vuk_obj_type type, vuk_data *settings, const char *name,
			   const char *uuid, vuk_data *hotkey_data, bool is_private)
{
	// Zeroing leaves prev_next null, which the teardown reads as "in no list". It also clears the
	// control pointer, so the control record must be attached after this call.
	memset(context, 0, sizeof(*context));
	context->is_private = is_private;
	context->type = type;

	if (pthread_mutex_init(&context->old_names_mutex, nullptr) != 0)
		return false;
	context->signals = signal_handler_create();
	if (!context->signals)
		return false;
	context->procs = proc_handler_create();
	if (!context->procs)
		return false;

	// Only the length of a given UUID is checked. Kinds other than sources and canvases are left
	// with a null one if none fits.
	if (uuid && strlen(uuid) == 36)
		context->uuid = bstrdup(uuid);
	else if (type == VUK_OBJ_TYPE_SOURCE || type == VUK_OBJ_TYPE_CANVAS)
		context->uuid = os_generate_uuid();

	context->name = name_for(name, is_private);

	// The settings are shared by reference, not copied, so the caller keeps its own reference and
	// later changes show on both sides.
	if (settings)
		vuk_data_addref(settings);
	context->settings = settings ? settings : vuk_data_create();
	if (hotkey_data)
		vuk_data_addref(hotkey_data);
	context->hotkey_data = hotkey_data ? hotkey_data : vuk_data_create();
	return true;
}

void vuk_context_init_control(vuk_context_data *context, void *object, void (*destroy)(void *))
{
	vuk_weak_ref *control = static_cast<vuk_weak_ref *>(bmalloc(sizeof(vuk_weak_ref)));
	// Counts are stored minus one, so the zeroed record stands for one strong and one weak
	// reference.
	new (control) vuk_weak_ref{};
	control->object = object;
	context->control = control;
	context->destroy = destroy;
}

void vuk_context_data_free(vuk_context_data *context)
{
	vuk_context_data_free_hotkeys(context);
	da_free(context->hotkeys);
	da_free(context->hotkey_pairs);
	vuk_data_release(context->hotkey_data);

	signal_handler_destroy(context->signals);
	proc_handler_destroy(context->procs);
	vuk_data_release(context->settings);

	// prev_next is the address of whichever pointer leads here, the list head or the previous
	// entry's next, so both cases unlink alike.
	if (context->prev_next) {
		mutex_lock lock(context->list_mutex);
		*context->prev_next = context->next;
		if (context->next)
			context->next->prev_next = context->prev_next;
	}

	pthread_mutex_destroy(&context->old_names_mutex);
	bfree(context->name);
	bfree(context->uuid);
	for (size_t i = 0; i < context->old_names.num; i++)
		bfree(context->old_names.array[i]);
	da_free(context->old_names);
	memset(context, 0, sizeof(*context));
}

// Puts the context at the head, so the list runs newest first.
void vuk_context_data_insert(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_data **first)
{
	context->list_mutex = mutex;
	mutex_lock lock(mutex);
	context->prev_next = first;
	context->next = *first;
	*first = context;
	if (context->next)
		context->next->prev_next = &context->next;
}

void vuk_context_data_insert_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table)
{
	context->list_mutex = mutex;
	mutex_lock lock(mutex);
	// The check and the insertion share one lock, so no other thread can take the name in between.
	if (table_find(*table, context->name)) {
		char *name = unique_name(*table, context->name);
		blog(LOG_WARNING,
		     "Attempted to insert context with duplicate name \"%s\"! Name has been changed to \"%s\"",
		     context->name, name);
		bfree(context->name);
		context->name = name;
	}
	add_to_name_table(context, table);
}

void vuk_context_data_insert_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table)
{
	context->list_mutex = mutex;
	mutex_lock lock(mutex);
	// The key is the 36 characters without the terminator, so the context must already hold a UUID
	// of that length.
	vuk_context_data *found = nullptr;
	HASH_FIND(uuid_link, *table, context->uuid, 36, found);
	if (found) {
		blog(LOG_WARNING, "Attempted to insert context with duplicate UUID \"%s\"!", context->uuid);
		bfree(context->uuid);
		context->uuid = os_generate_uuid();
	}
	HASH_ADD_KEYPTR(uuid_link, *table, context->uuid, 36, context);
}

void vuk_context_data_remove_name(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table)
{
	if (!context)
		return;
	mutex_lock lock(mutex);
	HASH_DELETE(name_link, *table, context);
}

void vuk_context_data_remove_uuid(vuk_context_data *context, pthread_mutex_t *mutex, vuk_context_table *table)
{
	if (!context || !context->uuid || !*table)
		return;
	mutex_lock lock(mutex);
	HASH_DELETE(uuid_link, *table, context);
}

// For contexts outside a name table, since no table entry is moved. The old name is kept until
// teardown, so pointers to it handed out earlier stay readable.
void vuk_context_data_setname(vuk_context_data *context, const char *name)
{
	mutex_lock lock(&context->old_names_mutex);
	if (context->name)
		da_push_back(context->old_names, &context->name);
	context->name = name_for(name, context->is_private);
}

void vuk_context_data_setname_ht(vuk_context_data *context, const char *name, vuk_context_table *table)
{
	// The table lock comes before the names lock; other code taking both must keep that order to
	// avoid a deadlock.
	mutex_lock table_lock(context->list_mutex);
	mutex_lock names_lock(&context->old_names_mutex);
	// The entry goes before the name changes, because its key is the old string. It also lets a
	// context be renamed to its own name without gaining a number.
	HASH_DELETE(name_link, *table, context);
	if (context->name)
		da_push_back(context->old_names, &context->name);
	if (name && table_find(*table, name)) {
		context->name = unique_name(*table, name);
		blog(LOG_WARNING,
		     "Attempted to rename context to duplicate name \"%s\"! New name has been changed to \"%s\"", name,
		     context->name);
	} else {
		context->name = name_for(name, context->is_private);
	}
	add_to_name_table(context, table);
}
