// A source's audio settings: the sync offset and the balance, each stored as its signal's
// handlers leave it, the mixer mask, the audio-active flag, the pause callbacks and the type's
// own data.
#include "vuk-source-internal.hpp"

// Sync offset, balance and mixer mask follow one pattern: pack the requested value, signal the
// source's handlers, then store what the pack holds afterwards. The input path reads the offset
// when it dates a block and the balance when it scales one, while the render path uses the mask to
// choose buses. The audio-active flag is an atomic whose signals go out after the change. Pause
// callbacks have no list of their own here; they are connected to two of the source's media
// signals.
void vuk_source_set_sync_offset(vuk_source *source, int64_t offset)
{
	if (!vuk_source_valid(source, "vuk_source_set_sync_offset"))
		return;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("offset", sizeof(long long)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_int(&pack.data, "offset", offset);
	signal_handler_signal(source->context.signals, "audio_sync", &pack.data);
	// The signal has to come first: a request of 50000000 ns that a handler lowers to 20000000 is
	// stored as 20 ms. source_place_audio picks the new offset up with the next block it dates.
	source->sync_offset = calldata_int(&pack.data, "offset");
}

int64_t vuk_source_get_sync_offset(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_sync_offset") ? source->sync_offset : 0;
}

void vuk_source_set_balance_value(vuk_source *source, float balance)
{
	if (!vuk_source_valid(source, "vuk_source_set_balance_value"))
		return;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("balance", sizeof(double)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_float(&pack.data, "balance", balance);
	signal_handler_signal(source->context.signals, "audio_balance", &pack.data);
	// The pack carries a double, so the result is narrowed back to float.
	source->balance = static_cast<float>(calldata_float(&pack.data, "balance"));
}

float vuk_source_get_balance_value(const vuk_source *source)
{
	// The fallback of 0.5 is the centre, which apply_balance leaves untouched.
	return vuk_source_valid(source, "vuk_source_get_balance_value") ? source->balance : 0.5f;
}

speaker_layout vuk_source_get_speaker_layout(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_get_speaker_layout"))
		return SPEAKERS_UNKNOWN;
	// Written by the plug-in's audio thread with each new format.
	return __atomic_load_n(&source->sample_info.speakers, __ATOMIC_RELAXED);
}

namespace {

// Sources kept with an unregistered id may still have had audio when they were saved.
bool carries_audio(const vuk_source *source)
{
	return (source->info.output_flags & VUK_SOURCE_AUDIO) || source->owns_info_id;
}

} // namespace

void vuk_source_set_audio_mixers(vuk_source *source, uint32_t mixers)
{
	// An unchanged mask returns before the signal, so handlers hear about real requests for change
	// only.
	if (!vuk_source_valid(source, "vuk_source_set_audio_mixers") || !carries_audio(source) ||
	    source->audio_mixers == mixers)
		return;
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)) +
			     calldata_entry_size("mixers", sizeof(long long)));
	calldata_set_ptr(&pack.data, "source", source);
	calldata_set_int(&pack.data, "mixers", mixers);
	signal_handler_signal(source->context.signals, "audio_mixers", &pack.data);
	// Bit n routes the source to bus n: a mask of 0x5 selects buses 0 and 2.
	source->audio_mixers = static_cast<uint32_t>(calldata_int(&pack.data, "mixers"));
}

uint32_t vuk_source_get_audio_mixers(const vuk_source *source)
{
	// A source that carries no audio reports an empty mask whatever is stored in the field.
	if (!vuk_source_valid(source, "vuk_source_get_audio_mixers") || !carries_audio(source))
		return 0;
	return source->audio_mixers;
}

void vuk_source_set_audio_active(vuk_source *source, bool active)
{
	if (!vuk_source_valid(source, "vuk_source_set_audio_active"))
		return;
	// The exchange sets the flag and yields the old value in one step, so when two threads
	// activate the source together, one of them sees false and signals and the other returns.
	if (source->audio_active.exchange(active) == active)
		return;
	if (active)
		emit_source_signal(source, "source_audio_activate", "audio_activate");
	else
		emit_source_signal(source, "source_audio_deactivate", "audio_deactivate");
}

bool vuk_source_audio_active(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_audio_active") && source->audio_active.load();
}

void vuk_source_add_audio_pause_callback(vuk_source *source, signal_callback_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_add_audio_pause_callback"))
		return;
	// The same callback serves pausing and stopping, and it can tell them apart only by what the
	// signal's data gives it.
	signal_handler_connect(source->context.signals, "media_pause", callback, param);
	signal_handler_connect(source->context.signals, "media_stopped", callback, param);
}

void vuk_source_remove_audio_pause_callback(vuk_source *source, signal_callback_t callback, void *param)
{
	if (!vuk_source_valid(source, "vuk_source_remove_audio_pause_callback"))
		return;
	// Needs the same callback and param that were passed when adding; both connections are undone
	// together.
	signal_handler_disconnect(source->context.signals, "media_pause", callback, param);
	signal_handler_disconnect(source->context.signals, "media_stopped", callback, param);
}

void *vuk_source_get_type_data(vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_type_data") ? source->info.type_data : nullptr;
}
