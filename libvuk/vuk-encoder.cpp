// The generic part of encoders: creation from the type record for video or one audio mix, the
// core's encoder list, release and destroy.
#include "vuk-typed-object-internal.hpp"

namespace {

// Video and audio creation share create_encoder, which allocates the record, sets up its common
// part through init_typed_object and enters it in the encoder list last. Release goes through
// vuk_release_reference; destroy_from_release, handed over at creation, leads to
// vuk_encoder_destroy, which frees the common part before the record.
typed_object_kind encoder_kind(void)
{
	return {VUK_OBJ_TYPE_ENCODER, "encoder", "Encoder ID '%s' not found", &vuk->data.encoders_mutex,
		&vuk->data.first_encoder};
}

void destroy_from_release(void *object)
{
	vuk_encoder_destroy(static_cast<vuk_encoder *>(object));
}

void free_encoder_record(void *object)
{
	vuk_encoder *encoder = static_cast<vuk_encoder *>(object);
	pthread_mutex_destroy(&encoder->init_mutex);
	vuk_delete(encoder);
}

vuk_encoder *create_encoder(const char *id, const char *name, vuk_data *settings, size_t mixer_idx,
			    vuk_data *hotkey_data)
{
	// This has to come first, because encoder_kind takes addresses inside vuk.
	if (!vuk || !id)
		return nullptr;
	vuk_encoder *encoder = vuk_new<vuk_encoder>();
	const typed_object_kind kind = encoder_kind();
	// Done before anything can fail, since free_encoder_record destroys this mutex on the failure
	// path as well.
	mutex_init_recursive(&encoder->init_mutex);
	if (!init_typed_object(encoder, kind, find_encoder_type(id), id, name, settings, hotkey_data, false,
			       destroy_from_release)) {
		free_typed_object(encoder, kind);
		free_encoder_record(encoder);
		return nullptr;
	}
	// The id and type getters read orig_info, so a later change to info does not alter their
	// answers.
	encoder->orig_info = encoder->info;
	encoder->mixer_idx = mixer_idx;
	encoder->frame_rate_divisor = 1;
	// The type's instance is made when the encoder first starts, with its media known.
	enter_typed_list(encoder, kind);
	return encoder;
}

} // namespace

vuk_encoder *vuk_video_encoder_create(const char *id, const char *name, vuk_data *settings, vuk_data *hotkey_data)
{
	return create_encoder(id, name, settings, 0, hotkey_data);
}

vuk_encoder *vuk_audio_encoder_create(const char *id, const char *name, vuk_data *settings, size_t mixer_idx,
				      vuk_data *hotkey_data)
{
	return create_encoder(id, name, settings, mixer_idx, hotkey_data);
}

void vuk_encoder_destroy(vuk_encoder *encoder)
{
	free_typed_object(encoder, encoder_kind());
	vuk_free_record(free_encoder_record, encoder);
}

void vuk_encoder_release(vuk_encoder *encoder)
{
	vuk_release_reference(encoder, "Tried to release an encoder when the VUK core is shut down!");
}

const char *vuk_encoder_get_name(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_name", "encoder") ? encoder->context.name : nullptr;
}

const char *vuk_encoder_get_id(const vuk_encoder *encoder)
{
	return vuk_ptr_valid(encoder, "vuk_encoder_get_id", "encoder") ? encoder->orig_info.id : nullptr;
}

enum vuk_encoder_type vuk_encoder_get_type(const vuk_encoder *encoder)
{
	// An encoder that fails the check reads as audio, so this result alone does not prove that a
	// usable audio encoder was passed.
	return vuk_ptr_valid(encoder, "vuk_encoder_get_type", "encoder") ? encoder->orig_info.type : VUK_ENCODER_AUDIO;
}
