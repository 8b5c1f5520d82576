// The main window's hotkeys: key texts and routing handed to the core, and the window's own hotkeys
// and pairs with their bindings from the profile.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/util/profiler.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/window/hotkey-translations.hpp"
#include "ui_VUKBasic.h"
#include "vuk-frontend-api.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace {

// Runs inside the core's walk of the bindings, on its hotkey thread or on the UI thread for a key
// a window injected: it only queues the call, so every callback runs on the UI thread, after the walk.
void route_hotkey_to_window(void *data, vuk_hotkey_id id, bool pressed)
{
	// The slot is looked up by its name at run time and the arguments are copied into an event, so
	// ProcessHotkey must stay invokable under this name and Qt must know both argument types by
	// the names given here.
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "ProcessHotkey", Qt::QueuedConnection,
				  Q_ARG(vuk_hotkey_id, id), Q_ARG(bool, pressed));
}

// The "bindings" array of the profile's value for the hotkey; null when missing or unparsable.
vuk_data_array *profile_bindings(config_t *config, const char *name)
{
	// An unset value and an empty one both count as no bindings, so the JSON parser is not called
	// for either.
	const char *text = config_get_string(config, "Hotkeys", name);
	if (!text || !*text)
		return nullptr;
	// The parsed object is released on return, while the array is handed to the caller, who holds
	// it in a VUKDataArrayAutoRelease.
	VUKDataAutoRelease data = vuk_data_create_from_json(text);
	return data ? vuk_data_get_array(data, "bindings") : nullptr;
}

// The data pointer given to the core at registration is the window's own this, so the cast returns
// it to the type it started as.
VUKBasic &window_of(void *data)
{
	return *static_cast<VUKBasic *>(data);
}

// A callback acts on a press whose condition holds and tells the core whether it did. The action
// runs once the core's callback has returned: the core holds its hotkey lock over the callback, and
// an action may open a box whose event loop would keep every hotkey, and every thread that
// registers one, waiting on that lock until the box is answered.
bool act_on_press(void *data, bool pressed, bool condition, const char *line, std::function<void(VUKBasic &)> action)
{
	// For a pair with one key on both halves, the conditions choose the half. With previewEnabled
	// false, the enable half passes and the disable half returns false. As the action is only
	// queued, previewEnabled is still false if the second half is tested in the same dispatch, so
	// the press does not undo itself.
	if (!pressed || !condition)
		return false;
	// A null line means the press is not logged; the force stop, split and chapter hotkeys pass
	// one.
	if (line)
		blog(LOG_INFO, "%s", line);
	// The window may be destroyed between the press and the queued call. The QPointer then reads
	// as null, and the action is dropped instead of running on a dead object.
	QPointer<VUKBasic> window(&window_of(data));
	QMetaObject::invokeMethod(
		window.data(),
		[window, action = std::move(action)] {
			// Only the window's existence is tested again here. The condition was judged at the
			// press, so an action may find that the state has moved on since.
			if (window)
				action(*window);
		},
		Qt::QueuedConnection);
	// True means that the press was taken and its action queued, not that the action has run or
	// succeeded.
	return true;
}

// Queues one of the window's slots by name, outside the core's hotkey dispatch.
void queue_slot(void *data, const char *slot)
{
	// The slot's name is a plain string that the compiler does not check. After a rename the call
	// would still build but find no slot, and the result of the lookup is ignored here.
	QMetaObject::invokeMethod(static_cast<QObject *>(data), slot, Qt::QueuedConnection);
}

// Shows or hides the context bar as the hotkey pair asks, remembering the choice.
void set_context_bar_shown(VUKBasic &w, bool shown)
{
	if (shown)
		w.ShowContextBar();
	else
		w.HideContextBar();
}

} // namespace

// Hands over texts and routing but registers no hotkey; CreateHotkeys does that.
// applicationShutdown takes the routing function away again, because the core keeps this window's
// pointer with it.
void VUKBasic::InitHotkeys()
{
	profile_start("VUKBasic::InitHotkeys");
	const hotkeys_translations translations = MakeHotkeysTranslations();
	vuk_hotkeys_set_translations_s(&translations, sizeof(translations));
	vuk_hotkeys_set_audio_hotkeys_translations(LocaleText("Mute"), LocaleText("Unmute"), LocaleText("Push-to-mute"),
						   LocaleText("Push-to-talk"));
	vuk_hotkeys_set_sceneitem_hotkeys_translations(LocaleText("SceneItemShow"), LocaleText("SceneItemHide"));
	// These two calls belong together: with rerouting on, a triggered hotkey is passed to
	// route_hotkey_to_window with this window as its data, and its callback runs later from
	// ProcessHotkey.
	vuk_hotkey_enable_callback_rerouting(true);
	vuk_hotkey_set_callback_routing_func(route_hotkey_to_window, this);
	profile_end("VUKBasic::InitHotkeys");
}

// Registers the hotkeys and then loads their bindings from the profile's configuration through the
// four local helpers. The registered name is also the key in the "Hotkeys" section, so changing
// one would leave a user's saved binding unread. The callbacks capture nothing, as they must
// convert to plain function pointers, and reach the window through data. Each id is kept in a
// member for ClearHotkeys.
void VUKBasic::CreateHotkeys()
{
	profile_start("VUKBasic::CreateHotkeys");
	config_t *config = Config();

	// The load is called even when the profile has no bindings, with a null array then. The array
	// is held only until the load returns.
	auto load_hotkey = [&](vuk_hotkey_id id, const char *name) {
		VUKDataArrayAutoRelease bindings = profile_bindings(config, name);
		vuk_hotkey_load(id, bindings);
	};
	// Loads both halves of a pair. With oldName given, a value saved under that single key is
	// first copied to both new keys, so that one old toggle key goes on working as the key of both
	// halves.
	auto load_pair = [&](vuk_hotkey_pair_id id, const char *name0, const char *name1,
			     const char *oldName = nullptr) {
		// Only a value the user has set starts the move. Since the old key is removed afterwards,
		// the move happens once, and later starts skip it without overwriting the new keys.
		if (oldName && config_has_user_value(config, "Hotkeys", oldName)) {
			// Copied into a string of its own, since the pointer belongs to the configuration,
			// which the writes and the removal below change.
			const std::string value = config_get_string(config, "Hotkeys", oldName);
			config_set_string(config, "Hotkeys", name0, value.c_str());
			config_set_string(config, "Hotkeys", name1, value.c_str());
			config_remove_value(config, "Hotkeys", oldName);
			// Written out at once, so the moved bindings do not depend on a later save.
			config_save_safe(config, "tmp", nullptr);
		}
		VUKDataArrayAutoRelease bindings0 = profile_bindings(config, name0);
		VUKDataArrayAutoRelease bindings1 = profile_bindings(config, name1);
		vuk_hotkey_pair_load(id, bindings0, bindings1);
	};
	// The names go to the core as they stand, while the descriptions are locale keys that are
	// translated here. Swapping the two would change the profile keys.
	auto register_pair = [&](const char *name0, const char *description0, const char *name1,
				 const char *description1, vuk_hotkey_active_func func0, vuk_hotkey_active_func func1,
				 const char *oldName = nullptr) {
		// Registration comes first because loading the bindings needs the id it returns. Both
		// halves get this window as their data.
		const vuk_hotkey_pair_id id = vuk_hotkey_pair_register_frontend(
			name0, LocaleText(description0), name1, LocaleText(description1), func0, func1, this, this);
		load_pair(id, name0, name1, oldName);
		return id;
	};
	auto register_hotkey = [&](const char *name, const char *description, vuk_hotkey_func func) {
		const vuk_hotkey_id id = vuk_hotkey_register_frontend(name, LocaleText(description), func, this);
		load_hotkey(id, name);
		return id;
	};

	// Neither half acts while streamingStarting is set. With StreamingActive() false and
	// streamingStarting true, start fails on the second test and stop on the first, so repeated
	// presses during start-up queue nothing.
	streamingHotkeys = register_pair(
		"VUKBasic.StartStreaming", "Basic.Main.StartStreaming", "VUKBasic.StopStreaming",
		"Basic.Main.StopStreaming",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.StreamingActive() && !w.streamingStarting,
					    "Starting stream due to hotkey", [](VUKBasic &w) { w.StartStreaming(); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.StreamingActive() && !w.streamingStarting,
					    "Stopping stream due to hotkey", [](VUKBasic &w) { w.StopStreaming(); });
		});

	// Asks only for StreamingActive(), so it also acts where the stop half above refuses, with the
	// stream active and streamingStarting still set.
	forceStreamingStopHotkey = register_hotkey("VUKBasic.ForceStopStreaming", "Basic.Main.ForceStopStreaming",
						   [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
							   VUKBasic &w = window_of(data);
							   // The result is dropped because a single hotkey's callback returns
							   // nothing; only the halves of a pair report whether they acted.
							   act_on_press(data, pressed, w.StreamingActive(), nullptr,
									[](VUKBasic &w) { w.ForceStopStreaming(); });
						   });

	// The two states must agree before a half acts: both false to start, both true to stop. While
	// RecordingActive() is true and recordingRunning still false, a press does nothing.
	recordingHotkeys = register_pair(
		"VUKBasic.StartRecording", "Basic.Main.StartRecording", "VUKBasic.StopRecording",
		"Basic.Main.StopRecording",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.RecordingActive() && !w.recordingRunning,
					    "Starting recording due to hotkey",
					    [](VUKBasic &w) { w.StartRecording(); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.RecordingActive() && w.recordingRunning,
					    "Stopping recording due to hotkey", [](VUKBasic &w) { w.StopRecording(); });
		});

	// recordingPausable is needed by both halves, and recordingPaused then picks one. With
	// recordingPausable false a press does nothing, whatever recordingPaused says.
	pauseHotkeys = register_pair(
		"VUKBasic.PauseRecording", "Basic.Main.PauseRecording", "VUKBasic.UnpauseRecording",
		"Basic.Main.UnpauseRecording",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.recordingPausable && !w.recordingPaused,
					    "Pausing recording due to hotkey", [](VUKBasic &w) { w.PauseRecording(); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.recordingPausable && w.recordingPaused,
					    "Unpausing recording due to hotkey",
					    [](VUKBasic &w) { w.UnpauseRecording(); });
		});

	// The condition is plain true: no recording state is looked at here, and each press queues the
	// call.
	splitFileHotkey = register_hotkey("VUKBasic.SplitFile", "Basic.Main.SplitFile",
					  [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
						  act_on_press(data, pressed, true, nullptr,
							       [](VUKBasic &) { vuk_frontend_recording_split_file(); });
					  });

	addChapterHotkey = register_hotkey("VUKBasic.AddChapterMarker", "Basic.Main.AddChapterMarker",
					   [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
						   // Works like the split hotkey, but passes null in place of a chapter
						   // name.
						   act_on_press(data, pressed, true, nullptr, [](VUKBasic &) {
							   vuk_frontend_recording_add_chapter(nullptr);
						   });
					   });

	// The two conditions are exact opposites, so in a given state just one half can act.
	replayBufHotkeys = register_pair(
		"VUKBasic.StartReplayBuffer", "Basic.Main.StartReplayBuffer", "VUKBasic.StopReplayBuffer",
		"Basic.Main.StopReplayBuffer",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.ReplayBufferActive(),
					    "Starting replay buffer due to hotkey",
					    [](VUKBasic &w) { w.StartReplayBuffer(); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.ReplayBufferActive(),
					    "Stopping replay buffer due to hotkey",
					    [](VUKBasic &w) { w.StopReplayBuffer(); });
		});

	// Set before the test, because ClearHotkeys unregisters this id without asking whether the
	// pair was made. With vcamEnabled false it must hold the invalid id and not an undefined or
	// earlier one.
	vcamHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	if (vcamEnabled)
		vcamHotkeys = register_pair(
			"VUKBasic.StartVirtualCam", "Basic.Main.StartVirtualCam", "VUKBasic.StopVirtualCam",
			"Basic.Main.StopVirtualCam",
			[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
				VUKBasic &w = window_of(data);
				return act_on_press(data, pressed, !w.VirtualCamActive(),
						    "Starting virtual camera due to hotkey",
						    [](VUKBasic &w) { w.StartVirtualCam(); });
			},
			[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
				VUKBasic &w = window_of(data);
				return act_on_press(data, pressed, w.VirtualCamActive(),
						    "Stopping virtual camera due to hotkey",
						    [](VUKBasic &w) { w.StopVirtualCam(); });
			});

	// previewEnabled is the user's choice, not whether the display is drawing now: hiding or
	// minimising the window stops the display but leaves this flag alone.
	togglePreviewHotkeys = register_pair(
		"VUKBasic.EnablePreview", "Basic.Main.PreviewConextMenu.Enable", "VUKBasic.DisablePreview",
		"Basic.Main.Preview.Disable",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.previewEnabled, "Enabling preview due to hotkey",
					    [](VUKBasic &w) { w.EnablePreview(); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.previewEnabled, "Disabling preview due to hotkey",
					    [](VUKBasic &w) { w.DisablePreview(); });
		});

	// The one pair with an old name. A profile holding a value under VUKBasic.TogglePreviewProgram
	// ends up with that value under both names here and without the old key.
	togglePreviewProgramHotkeys = register_pair(
		"VUKBasic.EnablePreviewProgram", "Basic.EnablePreviewProgramMode", "VUKBasic.DisablePreviewProgram",
		"Basic.DisablePreviewProgramMode",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.previewProgramMode,
					    "Enabling preview program due to hotkey",
					    [](VUKBasic &w) { w.SetPreviewProgramMode(true); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.previewProgramMode,
					    "Disabling preview program due to hotkey",
					    [](VUKBasic &w) { w.SetPreviewProgramMode(false); });
		},
		"VUKBasic.TogglePreviewProgram");

	// The conditions read the widget and not the saved setting. isVisible() is also false while
	// the main window itself is hidden, so at such a time the show half is the one that acts.
	contextBarHotkeys = register_pair(
		"VUKBasic.ShowContextBar", "Basic.Main.ShowContextBar", "VUKBasic.HideContextBar",
		"Basic.Main.HideContextBar",
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, !w.ui->contextContainer->isVisible(),
					    "Showing Context Bar due to hotkey",
					    [](VUKBasic &w) { set_context_bar_shown(w, true); });
		},
		[](void *data, vuk_hotkey_pair_id, vuk_hotkey_t *, bool pressed) {
			VUKBasic &w = window_of(data);
			return act_on_press(data, pressed, w.ui->contextContainer->isVisible(),
					    "Hiding Context Bar due to hotkey",
					    [](VUKBasic &w) { set_context_bar_shown(w, false); });
		});

	// This hotkey and the three after it have no condition and write no log line, so they queue a
	// slot by name instead of going through act_on_press. Releases are still ignored.
	transitionHotkey = register_hotkey("VUKBasic.Transition", "Transition",
					   [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
						   if (pressed)
							   queue_slot(data, "TransitionClicked");
					   });
	statsHotkey = register_hotkey("VUKBasic.ResetStats", "Basic.Stats.ResetStats",
				      [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
					      if (pressed)
						      queue_slot(data, "ResetStatsHotkey");
				      });
	// The slot is queued without arguments, so Screenshot must stay callable with none.
	screenshotHotkey = register_hotkey("VUKBasic.Screenshot", "Screenshot",
					   [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
						   if (pressed)
							   queue_slot(data, "Screenshot");
					   });
	sourceScreenshotHotkey = register_hotkey("VUKBasic.SelectedSourceScreenshot", "Screenshot.SourceHotkey",
						 [](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
							 if (pressed)
								 queue_slot(data, "ScreenshotSelectedSource");
						 });
	profile_end("VUKBasic::CreateHotkeys");
}

// Gives back the ids that CreateHotkeys stored. A hotkey added there needs its line here too, or
// the core would keep a callback whose data is a destroyed window. applicationShutdown calls this
// after it has taken the routing function away.
void VUKBasic::ClearHotkeys()
{
	vuk_hotkey_pair_unregister(streamingHotkeys);
	vuk_hotkey_pair_unregister(recordingHotkeys);
	vuk_hotkey_pair_unregister(pauseHotkeys);
	vuk_hotkey_pair_unregister(replayBufHotkeys);
	// Holds the invalid id when the pair was not registered.
	vuk_hotkey_pair_unregister(vcamHotkeys);
	vuk_hotkey_pair_unregister(togglePreviewHotkeys);
	vuk_hotkey_pair_unregister(contextBarHotkeys);
	vuk_hotkey_pair_unregister(togglePreviewProgramHotkeys);
	vuk_hotkey_unregister(splitFileHotkey);
	vuk_hotkey_unregister(addChapterHotkey);
	vuk_hotkey_unregister(forceStreamingStopHotkey);
	vuk_hotkey_unregister(transitionHotkey);
	vuk_hotkey_unregister(statsHotkey);
	vuk_hotkey_unregister(screenshotHotkey);
	vuk_hotkey_unregister(sourceScreenshotHotkey);
	// Back to the value that stands for no pair, the same one CreateHotkeys starts from.
	vcamHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
}
