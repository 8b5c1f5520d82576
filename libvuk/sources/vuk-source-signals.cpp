// The signals every source declares, and the one routine that emits a source event to the core's
// handler (public sources only) and then to the source's own.
#include "vuk-source-internal.hpp"

namespace {

// Each string declares one signal with its parameters, and add_source_signals registers them all
// on a source's own handler. emit_source_signal serves the events that carry nothing but the
// source; those with more parameters, such as "enable" or "update_flags", need a pack built by
// their sender, with entries named as declared here. A new event on a source's handler therefore
// starts with a line in this table.
const char *const source_signals[] = {
	"void destroy(ptr source)",
	"void remove(ptr source)",
	"void update(ptr source)",
	"void save(ptr source)",
	"void load(ptr source)",
	"void activate(ptr source)",
	"void deactivate(ptr source)",
	"void show(ptr source)",
	"void hide(ptr source)",
	"void mute(ptr source, bool muted)",
	"void push_to_mute_changed(ptr source, bool enabled)",
	"void push_to_mute_delay(ptr source, int delay)",
	"void push_to_talk_changed(ptr source, bool enabled)",
	"void push_to_talk_delay(ptr source, int delay)",
	"void enable(ptr source, bool enabled)",
	"void rename(ptr source, string new_name, string prev_name)",
	"void volume(ptr source, in out float volume)",
	"void update_properties(ptr source)",
	"void update_flags(ptr source, int flags)",
	"void audio_sync(ptr source, int out int offset)",
	"void audio_balance(ptr source, in out float balance)",
	"void audio_mixers(ptr source, in out int mixers)",
	"void audio_monitoring(ptr source, int type)",
	"void audio_activate(ptr source)",
	"void audio_deactivate(ptr source)",
	"void filter_add(ptr source, ptr filter)",
	"void filter_remove(ptr source, ptr filter)",
	"void reorder_filters(ptr source)",
	"void transition_start(ptr source)",
	"void transition_video_stop(ptr source)",
	"void transition_stop(ptr source)",
	"void media_play(ptr source)",
	"void media_pause(ptr source)",
	"void media_restart(ptr source)",
	"void media_stopped(ptr source)",
	"void media_next(ptr source)",
	"void media_previous(ptr source)",
	"void media_started(ptr source)",
	"void media_ended(ptr source)",
};

} // namespace

bool add_source_signals(vuk_source *source)
{
	// Every declaration is tried, so the log names each one that failed.
	bool success = true;
	// The call stands left of the &&, so it runs even after an earlier failure; the other way
	// round, the first failure would skip all remaining declarations.
	for (const char *decl : source_signals)
		success = signal_handler_add(source->context.signals, decl) && success;
	return success;
}

void emit_source_signal(vuk_source *source, const char *core_signal, const char *source_signal)
{
	// Sized for the single pointer entry and used for both signals. It ends with this function, so
	// a handler must not keep the calldata.
	vuk_signal_pack pack(calldata_entry_size("source", sizeof(void *)));
	calldata_set_ptr(&pack.data, "source", source);
	// A null name skips that handler, so a caller can address only one of the two. Private sources
	// never reach the core's handler, whatever name is passed.
	if (core_signal && !source->context.is_private && vuk)
		signal_handler_signal(vuk->signals, core_signal, &pack.data);
	if (source_signal)
		signal_handler_signal(source->context.signals, source_signal, &pack.data);
}

signal_handler *vuk_source_get_signal_handler(const vuk_source *source)
{
	// The handler still belongs to the source: no reference is added, so it must not be used after
	// the source is gone.
	return vuk_source_valid(source, "vuk_source_get_signal_handler") ? source->context.signals : nullptr;
}

// Lent on the same terms as the signal handler, with null for an invalid source.
proc_handler *vuk_source_get_proc_handler(const vuk_source *source)
{
	return vuk_source_valid(source, "vuk_source_get_proc_handler") ? source->context.procs : nullptr;
}
