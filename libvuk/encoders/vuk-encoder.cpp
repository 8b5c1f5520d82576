// The encoder object: creation from its type record for video or one audio mix, the core's encoder
// list, the type's queries by id, names, settings, the last error, release and destroy.
#include "core/vuk-typed-object-internal.hpp"
#include "outputs/vuk-output-internal.hpp"
#include "vuk-encoder-internal.hpp"
#include "modules/vuk-modules-internal.hpp"

namespace {

// Builds encoders on the core's shared typed-object helpers, with encoder_kind naming the list,
// lock and messages they use. Creation looks up the type by id, initialises the record, merges the
// type's defaults and only then enters the list. Release drops a reference, and destruction
// detaches outputs and group, shuts the encoder down and frees its parts before the record.
// Queries by id read the registered type, while those on an encoder read its own info or
// orig_info, a copy taken at creation.
typed_object_kind encoder_kind(void)
{
	return {VUK_OBJ_TYPE_ENCODER, "encoder", "Encoder ID '%s' not found", &vuk->data.encoders_mutex,
		&vuk->data.first_encoder};
}

void encoder_destroy_from_release(void *object)
{
	vuk_encoder_destroy(static_cast<vuk_encoder *>(object));
}

// The record's last step, used both after a failed creation and by destroy; init_mutex must
// already be initialised.
void free_encoder_record(void *object)
{
	vuk_encoder *encoder = static_cast<vuk_encoder *>(object);
	pthread_mutex_destroy(&encoder->init_mutex);
	vuk_delete(encoder);
}

// A type may supply either hook or both; when both exist, the one taking type_data runs second.
void apply_type_defaults(const vuk_encoder_info &info, vuk_data *settings)
{
	if (info.get_defaults)
		info.get_defaults(settings);
	if (info.get_defaults2)
		info.get_defaults2(settings, info.type_data);
}

// An unknown id is not refused here: info stays null and is passed on to init_typed_object. A
// known id of the other type is refused before anything is allocated.
vuk_encoder *create_encoder(const char *id, enum vuk_encoder_type type, const char *name, vuk_data *settings,
			    size_t mixer_idx, vuk_data *hotkey_data)
{
	if (!vuk || !id || !name)
		return nullptr;
	const vuk_encoder_info *info = find_encoder_type(id);
	if (info && info->type != type)
		return nullptr;
	vuk_encoder *encoder = vuk_new<vuk_encoder>();
	const typed_object_kind kind = encoder_kind();
	// Has to come before init_typed_object, because the failure path destroys this mutex in
	// free_encoder_record.
	mutex_init_recursive(&encoder->init_mutex);
	encoder->mixer_idx = mixer_idx;
	if (!init_typed_object(encoder, kind, info, id, name, settings, hotkey_data, false,
			       encoder_destroy_from_release)) {
		blog(LOG_ERROR, "creating encoder '%s' (%s) failed", name, id);
		free_typed_object(encoder, kind);
		free_encoder_record(encoder);
		return nullptr;
	}
	// With no type record nothing else tells video from audio, so the requested type is set by
	// hand, before orig_info copies it.
	if (!info)
		encoder->info.type = type;
	encoder->orig_info = encoder->info;
	apply_type_defaults(encoder->orig_info, encoder->context.settings);
	if (type == VUK_ENCODER_VIDEO)
		encoder->frame_rate_divisor = 1;
	// Done last, so that a walk of the encoder list does not meet one without its defaults or
	// divisor.
	enter_typed_list(encoder, kind);
	if (info && (info->caps & VUK_ENCODER_CAP_DEPRECATED))
		blog(LOG_WARNING, "Encoder ID '%s' is deprecated and may be removed in a future version.", id);
	return encoder;
}

// The caller owns the returned settings and must release them.
vuk_data *defaults_of(const vuk_encoder_info &info)
{
	vuk_data *settings = vuk_data_create();
	apply_type_defaults(info, settings);
	return settings;
}

} // namespace

vuk_encoder *vuk_video_encoder_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	// Video uses no audio mix, so the index is simply 0.
	return create_encoder(id, VUK_ENCODER_VIDEO, name, settings, 0, hotkey_data);
}

vuk_encoder *vuk_audio_encoder_create(const char *id, const char *name, vuk_data *settings, size_t mixer_idx,
				      vuk_data *hotkey_data)
{
	return create_encoder(id, VUK_ENCODER_AUDIO, name, settings, mixer_idx, hotkey_data);
}

void vuk_encoder_destroy(vuk_encoder *encoder)
{
	{
		// Outputs drop their pointer to this encoder first, before anything they could reach
		// through it is freed.
		mutex_lock lock(&encoder->outputs_mutex);
		for (vuk_output *output : encoder->outputs)
			vuk_output_remove_encoder_internal(output, encoder);
		encoder->outputs.clear();
	}
	vuk_encoder_set_group(encoder, nullptr);
	free_encoder_audio_buffers(encoder);
	// Also gives back a mix of its own, which would otherwise live until video is freed.
	encoder_shutdown(encoder);
	free_typed_object(encoder, encoder_kind());
	bfree(encoder->last_error);
	encoder->last_error = nullptr;
	bfree(encoder->divided_video);
	encoder->divided_video = nullptr;
	// The record itself goes last, since the steps above still use its fields.
	vuk_free_record(free_encoder_record, encoder);
}

void vuk_encoder_release(vuk_encoder *encoder)
{
	vuk_release_reference(encoder, "Tried to release an encoder when the VUK core is shut down!");
}

const char *vuk_encoder_get_display_name(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	return info ? info->get_name(info->type_data) : nullptr;
}

const char *vuk_get_encoder_codec(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	return info ? info->codec : nullptr;
}

// An unknown id also reports audio, so the result alone does not show that the type exists.
enum vuk_encoder_type vuk_get_encoder_type(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	return info ? info->type : VUK_ENCODER_AUDIO;
}

uint32_t vuk_get_encoder_caps(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	return info ? info->caps : 0;
}

vuk_data *vuk_encoder_defaults(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	return info ? defaults_of(*info) : nullptr;
}

// Describes a type without an encoder, so the hook gets null in place of an instance and the
// type's defaults stand in for settings.
vuk_properties *vuk_get_encoder_properties(const char *id)
{
	const vuk_encoder_info *info = find_encoder_type(id);
	if (!info || (!info->get_properties && !info->get_properties2))
		return nullptr;
	vuk_data *defaults = defaults_of(*info);
	// The variant with type_data is preferred when a type has both.
	vuk_properties *props =
		info->get_properties2 ? info->get_properties2(nullptr, info->type_data) : info->get_properties(nullptr);
	vuk_properties_apply_settings(props, defaults);
	// The defaults were only needed to adjust the properties, and this function owns them.
	vuk_data_release(defaults);
	return props;
}

vuk_module *vuk_encoder_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::encoders, id);
}

// An id that no module provides reports disabled as well.
enum vuk_module_load_state vuk_encoder_load_state(const char *id)
{
	vuk_module *module = vuk_encoder_get_module(id);
	return module ? module->load_state : VUK_MODULE_LOAD_STATE_DISABLED;
}

const char *vuk_encoder_get_name(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_name", "encoder") ? encoder->context.name : nullptr;
}

void vuk_encoder_set_name(vuk_encoder *encoder, const char *name)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_set_name", "encoder"))
		return;
	// Null, empty and unchanged names are ignored, so the context's rename runs only for a real
	// change.
	if (name && *name && (!encoder->context.name || strcmp(name, encoder->context.name) != 0))
		vuk_context_data_setname(&encoder->context, name);
}

const char *vuk_encoder_get_id(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_id", "encoder") ? encoder->orig_info.id : nullptr;
}

const char *vuk_encoder_get_codec(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_codec", "encoder") ? encoder->info.codec : nullptr;
}

enum vuk_encoder_type vuk_encoder_get_type(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_type", "encoder") ? encoder->info.type : VUK_ENCODER_AUDIO;
}

uint32_t vuk_encoder_get_caps(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_caps", "encoder") ? encoder->orig_info.caps : 0;
}

void *vuk_encoder_get_type_data(vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_type_data", "encoder") ? encoder->orig_info.type_data : nullptr;
}

vuk_data *vuk_encoder_get_settings(const vuk_encoder *encoder)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_get_settings", "encoder"))
		return nullptr;
	// Adds a reference for the caller, who must release it; the object is the live settings, not a
	// copy.
	vuk_data_addref(encoder->context.settings);
	return encoder->context.settings;
}

vuk_data *vuk_encoder_get_defaults(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_defaults", "encoder") ? defaults_of(encoder->info) : nullptr;
}

// Unlike the query by id, this passes the instance and applies its current settings. It returns
// null when the type has neither hook.
vuk_properties *vuk_encoder_properties(const vuk_encoder *encoder)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_properties", "encoder"))
		return nullptr;
	const vuk_encoder_info &info = encoder->orig_info;
	vuk_properties *props = nullptr;
	if (info.get_properties2)
		props = info.get_properties2(encoder->context.data, info.type_data);
	else if (info.get_properties)
		props = info.get_properties(encoder->context.data);
	if (props)
		vuk_properties_apply_settings(props, encoder->context.settings);
	return props;
}

void vuk_encoder_update(vuk_encoder *encoder, vuk_data *settings)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_update", "encoder"))
		return;
	// Passing the encoder's own settings skips the merge but still triggers the update below,
	// which is useful after editing them in place.
	if (settings && settings != encoder->context.settings)
		vuk_data_apply(encoder->context.settings, settings);
	// The settings are already merged by now, so an encoder without an instance keeps them
	// although no hook runs.
	if (!encoder->context.data || !encoder->info.update)
		return;
	// A running encoder takes new settings between two frames, on its encoding thread.
	if (encoder->active)
		encoder->reconfigure_requested = true;
	else
		encoder->info.update(encoder->context.data, encoder->context.settings);
}

bool vuk_encoder_get_extra_data(const vuk_encoder *encoder, uint8_t **extra_data, size_t *size)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_get_extra_data", "encoder"))
		return false;
	// Returns false when the type has no such hook or the encoder has no instance, leaving both
	// out parameters untouched.
	return encoder->info.get_extra_data && encoder->context.data &&
	       encoder->info.get_extra_data(encoder->context.data, extra_data, size);
}

uint32_t vuk_encoder_get_priming_samples(const vuk_encoder *encoder)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_get_priming_samples", "encoder"))
		return 0;
	return encoder->info.get_priming_samples ? encoder->info.get_priming_samples(encoder->context.data) : 0;
}

// The string still belongs to the encoder and lasts until the next error is set or the encoder is
// destroyed.
const char *vuk_encoder_get_last_error(vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_last_error", "encoder") ? encoder->last_error : nullptr;
}

void vuk_encoder_set_last_error(vuk_encoder *encoder, const char *message)
{
	if (!vuk_ptr_valid(encoder, "vuk_encoder_set_last_error", "encoder"))
		return;
	bfree(encoder->last_error);
	// Keeps its own copy, so the caller may free the message; null clears the error.
	encoder->last_error = message ? bstrdup(message) : nullptr;
}

bool vuk_encoder_active(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_active", "encoder") && encoder->active;
}

bool vuk_encoder_paused(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_paused", "encoder") && encoder->paused;
}
