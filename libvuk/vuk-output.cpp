// The generic part of outputs: creation from the type record, the core's output list, release
// and destroy.
#include "vuk-typed-object-internal.hpp"

namespace {

// Reads through vuk without a check, so the core must exist at each call. The mutex and the list
// head go out by address, so the record refers to the core's own.
typed_object_kind output_kind(void)
{
	return {VUK_OBJ_TYPE_OUTPUT, "output", "Output ID '%s' not found", &vuk->data.outputs_mutex,
		&vuk->data.first_output};
}

// The void pointer form of destroy that vuk_output_create hands to init_typed_object.
void destroy_from_release(void *object)
{
	vuk_output_destroy(static_cast<vuk_output *>(object));
}

void free_output_record(void *object)
{
	vuk_delete(static_cast<vuk_output *>(object));
}

} // namespace

vuk_output *vuk_output_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	if (!vuk || !id)
		return nullptr;
	vuk_output *output = vuk_new<vuk_output>();
	const typed_object_kind kind = output_kind();
	if (!init_typed_object(output, kind, find_output_type(id), id, name, settings, hotkey_data, false,
			       destroy_from_release)) {
		blog(LOG_ERROR, "vuk_output_create: Failed to create output '%s'!", name ? name : "");
		// enter_typed_list has not run yet, so the half-built output is freed directly here
		// instead of through vuk_output_destroy.
		free_typed_object(output, kind);
		vuk_delete(output);
		return nullptr;
	}
	if (output->info.create)
		output->context.data = output->info.create(output->context.settings, output);
	// Null type data, from a type without create or a create that fails, is only logged: the
	// caller still gets an output.
	if (!output->context.data)
		blog(LOG_ERROR, "Failed to create output '%s'!", output->context.name ? output->context.name : "");
	// Comes last, so the type's create has already run when the output joins the list.
	enter_typed_list(output, kind);
	return output;
}

void vuk_output_destroy(vuk_output *output)
{
	free_typed_object(output, output_kind());
	vuk_free_record(free_output_record, output);
}

void vuk_output_release(vuk_output *output)
{
	vuk_release_reference(output, "Tried to release an output when the VUK core is shut down!");
}

const char *vuk_output_get_name(const vuk_output *output)
{
	return vuk_ptr_valid(output, "vuk_output_get_name", "output") ? output->context.name : nullptr;
}

const char *vuk_output_get_id(const vuk_output *output)
{
	return vuk_ptr_valid(output, "vuk_output_get_id", "output") ? output->info.id : nullptr;
}

signal_handler *vuk_output_get_signal_handler(const vuk_output *output)
{
	return vuk_ptr_valid(output, "vuk_output_get_signal_handler", "output") ? output->context.signals : nullptr;
}
