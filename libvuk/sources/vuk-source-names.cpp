// A source's identity and marks: names and renames, ids and kind, flags, the enabled and hidden
// states, the version stamp and the canvas it belongs to.
#include "core/vuk-rename-pack-internal.hpp"
#include "video/vuk-canvas-internal.hpp"
#include "vuk-source-internal.hpp"

#include "util/bmem.h"

#include <cstring>

// Most getters here pass the pointer through vuk_source_valid and answer null, zero or false when
// it fails, so a caller needs no check of its own. The strings they return are the source's own,
// not copies, so they must not be freed or kept past a rename or the source's end. Setters store
// the new value first and signal afterwards, so a handler that reads the source back sees the new
// state. The default flags and the hidden state change without a signal.
const char *vuk_source_get_name(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_name") ? source->context.name : nullptr;
}

const char *vuk_source_get_uuid(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_uuid") ? source->context.uuid : nullptr;
}

const char *vuk_source_get_id(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_id") ? source->info.id : nullptr;
}

const char *vuk_source_get_unversioned_id(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_unversioned_id") ? source->info.unversioned_id : nullptr;
}

// An invalid source reads as an input, so this result alone cannot tell a failed call from a real
// input source.
enum vuk_source_type vuk_source_get_type(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_type") ? source->info.type : VUK_SOURCE_TYPE_INPUT;
}

uint32_t vuk_source_get_output_flags(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_output_flags") ? source->info.output_flags : 0;
}

// Tests the pointer directly instead of calling vuk_source_valid, so null simply reads as not
// private.
bool vuk_source_is_private(const vuk_source *source)
{
	return source && source->context.is_private;
}

uint32_t vuk_source_get_last_vuk_version(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_last_vuk_version") ? source->last_vuk_ver : 0;
}

void vuk_source_set_name(vuk_source *source, const char *name)
{
	if (!vuk_source_valid(source, "vuk_source_set_name"))
		return;
	// An empty name always renames: it becomes a generated one.
	if (name && *name && source->context.name && strcmp(name, source->context.name) == 0)
		return;
	// Sources that require a canvas are renamed by the canvas code, which takes over the whole
	// job: nothing below runs for them.
	if (source->info.output_flags & VUK_SOURCE_REQUIRES_CANVAS) {
		vuk_canvas_rename_source(source, name);
		return;
	}

	// Copied before the rename, because the signals carry both names and the context's own name is
	// replaced below.
	char *previous = bstrdup(source->context.name);
	if (source->context.is_private)
		vuk_context_data_setname(&source->context, name);
	else
		vuk_context_data_setname_ht(&source->context, name, &vuk->data.public_sources);

	// Reads the new name back from the context rather than from the argument, since an empty
	// argument ends up as a generated name.
	vuk_rename_pack rename("source", source, source->context.name, previous);
	if (!source->context.is_private)
		signal_handler_signal(vuk->signals, "source_rename", &rename.pack.data);
	signal_handler_signal(source->context.signals, "rename", &rename.pack.data);
	bfree(previous);
}

void vuk_source_set_flags(vuk_source *source, uint32_t flags)
{
	// Setting the flags a source already has is silent. This also stops a handler of update_flags
	// from looping when it sets the same value again.
	if (!vuk_source_valid(source, "vuk_source_set_flags") || flags == source->flags)
		return;
	source->flags = flags;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("flags", sizeof(long long)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_int(&pack.data, "flags", flags);
	signal_handler_signal(source->context.signals, "update_flags", &pack.data);
}

uint32_t vuk_source_get_flags(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_flags") ? source->flags : 0;
}

void vuk_source_set_default_flags(vuk_source *source, uint32_t flags)
{
	if (vuk_source_valid(source, "vuk_source_set_default_flags"))
		source->default_flags = flags;
}

void vuk_source_set_enabled(vuk_source *source, bool enabled)
{
	if (!vuk_source_valid(source, "vuk_source_set_enabled"))
		return;
	// Stored and signalled even when the state does not change, unlike the flags above, so
	// handlers may see the same value twice in a row.
	source->enabled = enabled;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("enabled", sizeof(bool)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_bool(&pack.data, "enabled", enabled);
	signal_handler_signal(source->context.signals, "enable", &pack.data);
}

bool vuk_source_enabled(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_enabled") && source->enabled;
}

void vuk_source_set_hidden(vuk_source *source, bool hidden)
{
	if (vuk_source_valid(source, "vuk_source_set_hidden"))
		source->hidden = hidden;
}

bool vuk_source_is_hidden(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_is_hidden") && source->hidden;
}

vuk_canvas *vuk_source_get_canvas(const vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_canvas"))
		return nullptr;
	// Takes a strong reference that the caller must give back with vuk_canvas_release, as
	// vuk_save_source does. The result is null when no strong reference can be had.
	return static_cast<vuk_canvas *>(vuk_ref_get_strong(source->canvas));
}
