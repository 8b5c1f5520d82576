// The main window's hotkeys: the key texts, the registrations and their order, bindings from the
// profile and the old studio-mode name's migration, the callbacks' conditions and log lines, and
// the routing of every activation to the UI thread.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/window/hotkey-translations.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/wait-until.hpp"
#include "ui_VUKBasic.h"

#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lines logged while it lives.
class HotkeyLogLines {
      public:
	// The log handler is one for the whole process. The previous one is kept for the destructor
	// and receives nothing in the meantime, so objects of this class must end in the reverse order
	// of their creation.
	HotkeyLogLines()
	{
		base_get_log_handler(&previous, &previousParam);
		base_set_log_handler(&HotkeyLogLines::Record, this);
	}
	~HotkeyLogLines() { base_set_log_handler(previous, previousParam); }

	// The lines that end in "due to hotkey".
	std::vector<std::string> HotkeyLines()
	{
		// Lines may be logged by other threads, so reading takes the same lock as Record.
		std::lock_guard<std::mutex> guard(mutex);
		std::vector<std::string> found;
		for (const std::string &line : lines)
			if (line.find("due to hotkey") != std::string::npos)
				found.push_back(line);
		return found;
	}
	void Clear()
	{
		std::lock_guard<std::mutex> guard(mutex);
		lines.clear();
	}

      private:
	// Static, because the core takes a plain function pointer; the object comes back through
	// param. A line longer than 4095 characters is cut. Formatting happens before the lock, which
	// then covers only the append.
	static void Record(int, const char *format, va_list args, void *param)
	{
		auto *self = static_cast<HotkeyLogLines *>(param);
		char text[4096];
		vsnprintf(text, sizeof(text), format, args);
		std::lock_guard<std::mutex> guard(self->mutex);
		self->lines.emplace_back(text);
	}

	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
	std::mutex mutex;
	std::vector<std::string> lines;
};

// Outputs whose activity the test sets.
class HotkeyTestOutputs final : public StubOutputHandler {
      public:
	using StubOutputHandler::StubOutputHandler;
	// The force argument of each stop request, in order.
	std::vector<bool> replayStops;

	bool ReplayBufferActive() const override { return replayBufferActive; }
	bool VirtualCamActive() const override { return virtualCamActive; }
	bool HasReplayBuffer() const override { return true; }
	bool HasVirtualCam() const override { return true; }
	// Only notes the request: replayBufferActive stays as the test set it.
	void StopReplayBuffer(bool force) override { replayStops.push_back(force); }
	void UpdateVirtualCamOutputSource() override {}
	// Back to nothing active and nothing recorded, so the cases of a table do not affect each
	// other.
	void Reset()
	{
		streamingActive = recordingActive = replayBufferActive = virtualCamActive = false;
		replayStops.clear();
	}
};

// A copy of one registration, so it stays readable after the hotkey itself is unregistered.
struct FrontendHotkey {
	vuk_hotkey_id id;
	std::string name;
};

// Lists what the front end registered, in the core's order, leaving out hotkeys of other
// registerers such as sources. The callback has no captures, so the vector travels through data,
// and returning true keeps the walk going.
std::vector<FrontendHotkey> frontend_hotkeys()
{
	std::vector<FrontendHotkey> found;
	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id id, vuk_hotkey_t *key) {
			if (vuk_hotkey_get_registerer_type(key) == VUK_HOTKEY_REGISTERER_FRONTEND)
				static_cast<std::vector<FrontendHotkey> *>(data)->push_back(
					{id, vuk_hotkey_get_name(key)});
			return true;
		},
		&found);
	return found;
}

// Bindings as the profile stores them, in JSON. The two use different keys, so a test can tell
// which setting was loaded.
const char binding_f5[] = R"({"bindings":[{"key":"VUK_KEY_F5","shift":true}]})";
const char binding_f6[] = R"({"bindings":[{"key":"VUK_KEY_F6","control":true}]})";

// Fixture that runs the window's hotkeys against the core from MainWindowCoreTest. SetUp prepares
// the window, but CreateHotkeys is left to each test, because registering reads the profile and
// some tests write bindings there first. A press goes through Tap or Route into the window's slot,
// the action it causes waits in the event queue, and RunQueued carries it out.
class MainWindowHotkeys : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		profilePath = (root / "basic.ini").string();
		window = std::make_unique<VUKBasic>();
		window->profileConfig.reset(config_create(profilePath.c_str()));
		// outputHandler takes ownership; outputs is a borrowed pointer that lets the tests set the
		// flags.
		outputs = new HotkeyTestOutputs(window.get());
		window->outputHandler.reset(outputs);
		window->InitHotkeys();
	}
	void TearDown() override
	{
		// The order matters: first the registrations go, then the routing function, and only then
		// the window. Otherwise the core could still hand an activation to a destroyed window.
		window->ClearHotkeys();
		vuk_hotkey_set_callback_routing_func(nullptr, nullptr);
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	// An unknown name fails the test without ending it, since a fatal check cannot be used in a
	// function that returns a value. The caller goes on with the invalid id.
	vuk_hotkey_id IdOf(const std::string &name)
	{
		for (const FrontendHotkey &hotkey : frontend_hotkeys())
			if (hotkey.name == name)
				return hotkey.id;
		ADD_FAILURE() << "no hotkey " << name;
		return VUK_INVALID_HOTKEY_ID;
	}
	// A press and its release, through the window's slot as the routing delivers them.
	void Tap(const std::string &name)
	{
		const vuk_hotkey_id id = IdOf(name);
		Route(id, true);
		Route(id, false);
	}
	// Runs the actions the callbacks queued.
	static void RunQueued() { QCoreApplication::processEvents(); }
	// Calls the slot directly, without the core's key handling, so the callback has run by the
	// time this returns. What the callback queued has not.
	void Route(vuk_hotkey_id id, bool pressed)
	{
		QMetaObject::invokeMethod(window.get(), "ProcessHotkey", Qt::DirectConnection, Q_ARG(vuk_hotkey_id, id),
					  Q_ARG(bool, pressed));
	}
	// Asks the core for the bindings it holds now, not the profile. Only the key of the first
	// binding is returned, without its modifiers; an empty text means there is none.
	std::string SavedBindingKey(const std::string &name)
	{
		VUKDataArrayAutoRelease saved = vuk_hotkey_save(IdOf(name));
		if (!saved || vuk_data_array_count(saved) == 0)
			return "";
		VUKDataAutoRelease binding = vuk_data_array_item(saved, 0);
		return vuk_data_get_string(binding, "key");
	}

	std::string profilePath;
	std::unique_ptr<VUKBasic> window;
	HotkeyTestOutputs *outputs = nullptr;
};

} // namespace

TEST_F(MainWindowHotkeys, TheKeyTextsRecordLeavesTheModifiersToTheCore)
{
	const hotkeys_translations texts = MakeHotkeysTranslations();
	// 304 bytes are 38 pointers of 8 bytes, which is what allows the record to be read as an array
	// below. Another field or a different pointer size stops the build here instead of shifting
	// the indexes.
	static_assert(sizeof(texts) == 304);
	const char *const *entries = reinterpret_cast<const char *const *>(&texts);
	EXPECT_STREQ(entries[0], "Insert");
	EXPECT_STREQ(texts.numpad_num, "Numpad %1");
	EXPECT_STREQ(texts.mouse_num, "Mouse %1");
	EXPECT_STREQ(entries[37], "Escape");
	for (int i = 0; i < 38; i++) {
		// Entries 17 to 19 must be null and all the others set, so a text that slips by one place
		// is caught at either edge.
		if (i >= 17 && i <= 19)
			EXPECT_EQ(entries[i], nullptr) << "entry " << i;
		else
			EXPECT_NE(entries[i], nullptr) << "entry " << i;
	}
}

TEST_F(MainWindowHotkeys, RegistersItsHotkeysInOrderAndClearsThem)
{
	const std::vector<std::string> withoutCamera = {
		"VUKBasic.StartStreaming",
		"VUKBasic.StopStreaming",
		"VUKBasic.ForceStopStreaming",
		"VUKBasic.StartRecording",
		"VUKBasic.StopRecording",
		"VUKBasic.PauseRecording",
		"VUKBasic.UnpauseRecording",
		"VUKBasic.SplitFile",
		"VUKBasic.AddChapterMarker",
		"VUKBasic.StartReplayBuffer",
		"VUKBasic.StopReplayBuffer",
		"VUKBasic.EnablePreview",
		"VUKBasic.DisablePreview",
		"VUKBasic.EnablePreviewProgram",
		"VUKBasic.DisablePreviewProgram",
		"VUKBasic.ShowContextBar",
		"VUKBasic.HideContextBar",
		"VUKBasic.Transition",
		"VUKBasic.ResetStats",
		"VUKBasic.Screenshot",
		"VUKBasic.SelectedSourceScreenshot",
	};
	std::vector<std::string> withCamera = withoutCamera;
	// Index 11 is right behind StopReplayBuffer at index 10, so the camera pair comes before
	// EnablePreview.
	withCamera.insert(withCamera.begin() + 11, {"VUKBasic.StartVirtualCam", "VUKBasic.StopVirtualCam"});

	// Both rounds use the same window, so the second also shows that clearing left nothing to be
	// registered twice.
	for (const bool camera : {false, true}) {
		window->vcamEnabled = camera;
		window->CreateHotkeys();
		std::vector<std::string> names;
		for (const FrontendHotkey &hotkey : frontend_hotkeys())
			names.push_back(hotkey.name);
		EXPECT_EQ(names, camera ? withCamera : withoutCamera) << "camera " << camera;
		// The pair id is valid exactly when the camera is enabled.
		EXPECT_EQ(window->vcamHotkeys == VUK_INVALID_HOTKEY_PAIR_ID, !camera);

		window->ClearHotkeys();
		EXPECT_TRUE(frontend_hotkeys().empty());
		EXPECT_EQ(window->vcamHotkeys, VUK_INVALID_HOTKEY_PAIR_ID);
	}
	// Registering and clearing must not leave a setting in the profile for a hotkey that had no
	// binding.
	EXPECT_FALSE(config_has_user_value(window->Config(), "Hotkeys", "VUKBasic.StartVirtualCam"));
}

TEST_F(MainWindowHotkeys, BindingsComeFromTheProfile)
{
	config_t *profile = window->Config();
	// Written before CreateHotkeys, which loads the bindings as it registers. Each half of a pair
	// has its own setting, so StopStreaming gets a key and StartStreaming none.
	config_set_string(profile, "Hotkeys", "VUKBasic.StopStreaming", binding_f5);
	config_set_string(profile, "Hotkeys", "VUKBasic.Screenshot", binding_f6);
	config_set_string(profile, "Hotkeys", "VUKBasic.Transition", "{not json");
	window->CreateHotkeys();
	EXPECT_EQ(SavedBindingKey("VUKBasic.StopStreaming"), "VUK_KEY_F5");
	EXPECT_EQ(SavedBindingKey("VUKBasic.StartStreaming"), "") << "the pair's other half has none";
	EXPECT_EQ(SavedBindingKey("VUKBasic.Screenshot"), "VUK_KEY_F6");
	EXPECT_EQ(SavedBindingKey("VUKBasic.Transition"), "") << "an unparsable value gives no binding";
}

TEST_F(MainWindowHotkeys, TheOldStudioModeNameMovesToBothNewNames)
{
	// The profile knows only the old name. Registering has to copy its value to both new names and
	// then remove it, so that the same key turns studio mode on and off.
	config_set_string(window->Config(), "Hotkeys", "VUKBasic.TogglePreviewProgram", binding_f5);
	window->CreateHotkeys();

	config_t *profile = window->Config();
	EXPECT_STREQ(config_get_string(profile, "Hotkeys", "VUKBasic.EnablePreviewProgram"), binding_f5);
	EXPECT_STREQ(config_get_string(profile, "Hotkeys", "VUKBasic.DisablePreviewProgram"), binding_f5);
	EXPECT_FALSE(config_has_user_value(profile, "Hotkeys", "VUKBasic.TogglePreviewProgram"));
	EXPECT_EQ(SavedBindingKey("VUKBasic.EnablePreviewProgram"), "VUK_KEY_F5");
	EXPECT_EQ(SavedBindingKey("VUKBasic.DisablePreviewProgram"), "VUK_KEY_F5");

	// Read back from disk, because the checks above would also pass if the move had been made only
	// in memory.
	const std::string saved = ReadFile(profilePath);
	EXPECT_NE(saved.find("VUKBasic.EnablePreviewProgram="), std::string::npos);
	EXPECT_NE(saved.find("VUKBasic.DisablePreviewProgram="), std::string::npos);
	// Neither new name contains this text, so any match would be the old setting.
	EXPECT_EQ(saved.find("TogglePreviewProgram"), std::string::npos);
	// A temporary file still present would mean that the last step of the save did not take place.
	EXPECT_FALSE(std::filesystem::exists(profilePath + ".tmp")) << "saved through the temporary file";
}

TEST_F(MainWindowHotkeys, CallbacksActOnlyWhenTheirConditionHolds)
{
	// One press under one window state. state starts from the neutral state the loop sets, so it
	// names only what differs.
	struct ConditionCase {
		const char *hotkey;
		std::function<void(VUKBasic &, HotkeyTestOutputs &)> state;
		const char *line; // "" when nothing is logged
	};
	const auto none = [](VUKBasic &, HotkeyTestOutputs &) {};
	const ConditionCase cases[] = {
		{"VUKBasic.StartStreaming", none, "Starting stream due to hotkey"},
		{"VUKBasic.StartStreaming", [](VUKBasic &w, HotkeyTestOutputs &) { w.streamingStarting = true; }, ""},
		{"VUKBasic.StartStreaming", [](VUKBasic &, HotkeyTestOutputs &o) { o.streamingActive = true; }, ""},
		{"VUKBasic.StopStreaming", [](VUKBasic &, HotkeyTestOutputs &o) { o.streamingActive = true; },
		 "Stopping stream due to hotkey"},
		{"VUKBasic.StopStreaming",
		 [](VUKBasic &w, HotkeyTestOutputs &o) {
			 // A stream can count as active while it is still starting, and then the ordinary stop
			 // does nothing.
			 o.streamingActive = true;
			 w.streamingStarting = true;
		 },
		 ""},
		{"VUKBasic.ForceStopStreaming", [](VUKBasic &, HotkeyTestOutputs &o) { o.streamingActive = true; }, ""},
		{"VUKBasic.StartRecording", none, "Starting recording due to hotkey"},
		{"VUKBasic.StartRecording", [](VUKBasic &w, HotkeyTestOutputs &) { w.recordingRunning = true; }, ""},
		{"VUKBasic.StopRecording",
		 [](VUKBasic &w, HotkeyTestOutputs &o) {
			 // The output being active is not enough: the next case sets only that and expects no
			 // line.
			 o.recordingActive = true;
			 w.recordingRunning = true;
		 },
		 "Stopping recording due to hotkey"},
		{"VUKBasic.StopRecording", [](VUKBasic &, HotkeyTestOutputs &o) { o.recordingActive = true; }, ""},
		{"VUKBasic.PauseRecording", [](VUKBasic &w, HotkeyTestOutputs &) { w.recordingPausable = true; },
		 "Pausing recording due to hotkey"},
		{"VUKBasic.PauseRecording", none, ""},
		{"VUKBasic.UnpauseRecording",
		 [](VUKBasic &w, HotkeyTestOutputs &) {
			 // Pausing needs only a pausable recording, but unpausing also needs one that is
			 // paused, as the case after this one shows.
			 w.recordingPausable = true;
			 w.recordingPaused = true;
		 },
		 "Unpausing recording due to hotkey"},
		{"VUKBasic.UnpauseRecording", [](VUKBasic &w, HotkeyTestOutputs &) { w.recordingPausable = true; }, ""},
		{"VUKBasic.StartReplayBuffer", none, "Starting replay buffer due to hotkey"},
		{"VUKBasic.StopReplayBuffer", [](VUKBasic &, HotkeyTestOutputs &o) { o.replayBufferActive = true; },
		 "Stopping replay buffer due to hotkey"},
		{"VUKBasic.StopReplayBuffer", none, ""},
		{"VUKBasic.StartVirtualCam", none, "Starting virtual camera due to hotkey"},
		{"VUKBasic.StopVirtualCam", [](VUKBasic &, HotkeyTestOutputs &o) { o.virtualCamActive = true; },
		 "Stopping virtual camera due to hotkey"},
		{"VUKBasic.StopVirtualCam", none, ""},
		{"VUKBasic.EnablePreview", [](VUKBasic &w, HotkeyTestOutputs &) { w.previewEnabled = false; },
		 "Enabling preview due to hotkey"},
		{"VUKBasic.EnablePreview", none, ""},
		{"VUKBasic.DisablePreview", none, "Disabling preview due to hotkey"},
		{"VUKBasic.EnablePreviewProgram", none, "Enabling preview program due to hotkey"},
		{"VUKBasic.DisablePreviewProgram",
		 [](VUKBasic &w, HotkeyTestOutputs &) { w.previewProgramMode = true; },
		 "Disabling preview program due to hotkey"},
		{"VUKBasic.DisablePreviewProgram", none, ""},
		{"VUKBasic.ShowContextBar", none, "Showing Context Bar due to hotkey"},
		{"VUKBasic.HideContextBar", none, ""},
		{"VUKBasic.HideContextBar", [](VUKBasic &w, HotkeyTestOutputs &) { w.ui->contextContainer->show(); },
		 "Hiding Context Bar due to hotkey"},
		{"VUKBasic.SplitFile", none, ""},
		{"VUKBasic.AddChapterMarker", none, ""},
	};
	// Must be set before CreateHotkeys, or the camera hotkeys are not registered and IdOf fails on
	// them.
	window->vcamEnabled = true;
	// A child of a window that is not shown never counts as visible, so the window is on the
	// screen before the context bar cases.
	window->show();
	window->CreateHotkeys();
	HotkeyLogLines log;
	for (const ConditionCase &c : cases) {
		// Every flag returns to neutral before each case. The preview is the exception that starts
		// enabled, so DisablePreview acts without any preparation.
		window->streamingStarting = window->recordingRunning = window->recordingPaused = false;
		window->recordingPausable = window->previewProgramMode = false;
		window->previewEnabled = true;
		window->ui->contextContainer->hide();
		outputs->Reset();
		c.state(*window, *outputs);
		// Cleared after the state is set up, so only lines caused by the tap remain.
		log.Clear();
		Tap(c.hotkey);
		// The queued action has to run within its own case, or it would act on the state of the
		// next one.
		RunQueued();
		// An empty text means no line at all and not one empty line. Comparing the lists also
		// shows that the release after the press logged nothing.
		const std::vector<std::string> expected =
			*c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
		EXPECT_EQ(log.HotkeyLines(), expected) << c.hotkey;
	}
}

TEST_F(MainWindowHotkeys, ActionsChangeTheWindowAndReleasesNeverAct)
{
	window->show();
	window->CreateHotkeys();
	HotkeyLogLines log;

	window->previewEnabled = true;
	// A release without a press must do nothing, although the preview is enabled and a press would
	// act.
	Route(IdOf("VUKBasic.DisablePreview"), false);
	EXPECT_TRUE(window->previewEnabled) << "a release alone";
	Tap("VUKBasic.DisablePreview");
	EXPECT_TRUE(window->previewEnabled) << "the action is queued";
	RunQueued();
	EXPECT_FALSE(window->previewEnabled);

	window->ui->contextContainer->hide();
	Tap("VUKBasic.ShowContextBar");
	RunQueued();
	EXPECT_TRUE(window->ui->contextContainer->isVisible());
	EXPECT_TRUE(window->ui->toggleContextBar->isChecked());
	// The bar, its menu entry and the saved setting have to agree after each hotkey, so all three
	// are checked in both directions.
	EXPECT_TRUE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));
	Tap("VUKBasic.HideContextBar");
	RunQueued();
	EXPECT_FALSE(window->ui->contextContainer->isVisible());
	EXPECT_FALSE(window->ui->toggleContextBar->isChecked());
	EXPECT_FALSE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars"));

	outputs->replayBufferActive = true;
	Tap("VUKBasic.StopReplayBuffer");
	RunQueued();
	// Exactly one request, and an unforced one.
	EXPECT_EQ(outputs->replayStops, std::vector<bool>{false});

	// A reset restarts the refresh, which a hidden panel otherwise leaves stopped.
	auto *stats = new VUKBasicStats(window.get());
	// The panel keeps its timer to itself, so it is found by object name. The pointer is borrowed,
	// and the panel belongs to the window.
	const QTimer *refresh = stats->findChild<QTimer *>("refreshTimer");
	ASSERT_NE(refresh, nullptr);
	Route(IdOf("VUKBasic.ResetStats"), false);
	EXPECT_FALSE(refresh->isActive()) << "a release alone";
	Tap("VUKBasic.ResetStats");
	EXPECT_FALSE(refresh->isActive()) << "the reset is queued";
	QCoreApplication::processEvents();
	EXPECT_TRUE(refresh->isActive());

	log.Clear();
	for (const char *name : {"VUKBasic.StartStreaming", "VUKBasic.StartRecording", "VUKBasic.EnablePreview"}) {
		// With the preview off, a press of any of these three hotkeys would act, so the silence
		// comes from the release alone.
		window->previewEnabled = false;
		Route(IdOf(name), false);
	}
	EXPECT_TRUE(log.HotkeyLines().empty());
}

TEST_F(MainWindowHotkeys, APreviewPressInStudioModeStillTakesThePair)
{
	window->CreateHotkeys();
	HotkeyLogLines log;
	// The preview is off, so the hotkey's condition holds and its line is logged, but studio mode
	// keeps the action from turning the preview on.
	window->previewProgramMode = true;
	window->previewEnabled = false;
	Route(IdOf("VUKBasic.EnablePreview"), true);
	RunQueued();
	EXPECT_FALSE(window->previewEnabled) << "studio mode keeps the preview as it is";
	// The pair's first half is held now, so the core lets the second half through only after it.
	window->previewEnabled = true;
	// The first half of the pair is still held, so the core does not pass this press on. The log
	// keeps its single line and gains none about disabling.
	Route(IdOf("VUKBasic.DisablePreview"), true);
	EXPECT_EQ(log.HotkeyLines(), std::vector<std::string>{"Enabling preview due to hotkey"});
	// Ends the held press, so the pair is not left taken.
	Route(IdOf("VUKBasic.EnablePreview"), false);
}

TEST_F(MainWindowHotkeys, ABoxAnActionOpensComesUpAfterTheCoresCallbackReturned)
{
	window->CreateHotkeys();
	// No recording folder in the profile: the start asks for one in a box.
	bool routing = false;
	bool boxDuringRouting = false;
	bool lockFreeDuringBox = false;
	// Another thread that needs the core's hotkey lock, as the hotkey thread does every pass; joined
	// once the box is gone, since a lock held over the box keeps it waiting until then.
	std::atomic<bool> taken{false};
	std::thread other;
	// Runs while the box is up, which is the only moment when a lock held across it could be
	// noticed. It refers to locals of this test, so no box may open after the test has ended.
	dialogs->whileBoxShows = [&](const RecordedBox &) {
		boxDuringRouting = routing;
		other = std::thread([&] {
			vuk_hotkey_enable_background_press(true);
			taken = true;
		});
		// If this thread held the core's lock, the other one could not finish and the wait would
		// end with false instead of hanging the test.
		lockFreeDuringBox = vuk_test::wait_until([&] { return taken.load(); });
	};
	const vuk_hotkey_id start = IdOf("VUKBasic.StartRecording");
	// Marks just the direct call. A box opened inside it would see the flag set, while one opened
	// from the queue sees it cleared.
	routing = true;
	Route(start, true);
	routing = false;
	EXPECT_TRUE(dialogs->boxes.empty()) << "the start is queued";
	RunQueued();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_FALSE(boxDuringRouting);
	EXPECT_TRUE(lockFreeDuringBox);
	// The thread exists only if a box appeared. Destroying a std::thread that is still joinable
	// ends the program, so it is joined here.
	if (other.joinable())
		other.join();
	Route(start, false);
}

TEST_F(MainWindowHotkeys, ActivationsFromAnotherThreadRunOnTheUIThread)
{
	// A default id stands for no thread, so it also serves as the sign that the callback has not
	// run.
	std::thread::id callbackThread;
	// Registered by the test itself, so the check covers the routing for every front-end hotkey
	// and not only the window's own. The callback notes only the press; the later release must not
	// overwrite the result.
	const vuk_hotkey_id id = vuk_hotkey_register_frontend(
		"Test.RoutedHotkey", "routed",
		[](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
			if (pressed)
				*static_cast<std::thread::id *>(data) = std::this_thread::get_id();
		},
		&callbackThread);
	vuk_key_combination_t combination = {};
	combination.key = VUK_KEY_F9;
	vuk_hotkey_load_bindings(id, &combination, 1);

	std::thread presser([&] { vuk_hotkey_inject_event(combination, true); });
	// Joined before the result is read, so the press is fully delivered and the two threads never
	// touch callbackThread at the same time.
	presser.join();
	EXPECT_EQ(callbackThread, std::thread::id()) << "queued until the UI thread runs its events";
	// This loop is what lets the queued activation run, since the test has no event loop of its
	// own.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return callbackThread != std::thread::id();
	}));
	EXPECT_EQ(callbackThread, std::this_thread::get_id());
	vuk_hotkey_inject_event(combination, false);

	// The hotkey points at a local variable, so it has to be gone before the test returns.
	vuk_hotkey_unregister(id);
}

TEST_F(MainWindowHotkeys, AKeyInjectedOnTheUIThreadRunsItsCallbackAfterTheCoresWalk)
{
	bool called = false;
	const vuk_hotkey_id id = vuk_hotkey_register_frontend(
		"Test.InjectedHotkey", "injected",
		[](void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed) {
			if (pressed)
				*static_cast<bool *>(data) = true;
		},
		&called);
	vuk_key_combination_t combination = {};
	combination.key = VUK_KEY_F10;
	vuk_hotkey_load_bindings(id, &combination, 1);
	// As a window's key filter does: the callback must not run inside the core's walk of the bindings.
	vuk_hotkey_inject_event(combination, true);
	// Being on the UI thread already is no shortcut: the activation is queued here too, so nothing
	// has been called yet.
	EXPECT_FALSE(called);
	EXPECT_TRUE(vuk_test::wait_until([&] {
		RunQueued();
		return called;
	}));
	// The key is released before the hotkey goes, so the core is not left with it pressed.
	vuk_hotkey_inject_event(combination, false);
	vuk_hotkey_unregister(id);
}
