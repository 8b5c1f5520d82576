// The main window's virtual camera: start and stop, the choice taken while running or idle, and
// the restart that a change to or from the program needs.
#include "advanced-output-fixture.hpp"
#include "main-window/outputs/advanced-output.hpp"

#include "libvuk/vuk.h"

#include <QAction>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the main window with an AdvancedOutput as its output handler and watches the camera
// through the window's started and stopped signals, the captured log and the view that holds the
// shown source. A test starts or changes the camera by a direct call or by slot name, then
// processes events until the counters show the change, since starts and stops are announced later
// than the call. The profile and the vcamEnabled flag have to be in place before the handler is
// built, and the camera has to be idle before the handler and the scenes are released.
class WindowCamera : public AdvancedOutputTest {
      protected:
	void SetUp() override
	{
		AdvancedOutputTest::SetUp();
		LoadProfile("[Output]\nMode=Advanced\n[AdvOut]\nAudioEncoder=ffmpeg_aac\nRecAudioEncoder=ffmpeg_aac\n");
		scene = vuk_scene_create("Camera Scene");
		otherScene = vuk_scene_create("Other Scene");
		window->vcamEnabled = true;
		window->outputHandler = std::make_unique<AdvancedOutput>(window.get());
		// Without a context object these connections last as long as the window, and they write to
		// this fixture's counters.
		QObject::connect(window.get(), &VUKBasic::VirtualCamStarted, [this] { started++; });
		QObject::connect(window.get(), &VUKBasic::VirtualCamStopped, [this] { stopped++; });
	}

	void TearDown() override
	{
		// Stopping is not finished when the call returns, so events are processed until the camera
		// is idle; otherwise the handler would be destroyed under a running output.
		window->StopVirtualCam();
		WaitWithEvents([&] { return !window->VirtualCamActive(); });
		window->outputHandler.reset();
		vuk_scene_release(scene);
		vuk_scene_release(otherScene);
		AdvancedOutputTest::TearDown();
	}

	bool Logged(const std::string &line) const
	{
		const std::vector<std::string> lines = log->texts(LOG_INFO);
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	// The slots as the controls and the dialog reach them: by name.
	void Call(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)); }
	void Call(const char *slot, const VCamConfig &config)
	{
		// Invoking by name fails at run time, not at build time, when no slot takes these
		// arguments. The assertion leaves just this helper, so the test itself goes on.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot, Q_ARG(VCamConfig, config)));
	}

	vuk_source *ViewSource() const
	{
		// The reference is dropped before the function returns, so the pointer is borrowed: it is
		// fit for comparing with a scene the fixture still holds.
		return VUKSourceAutoRelease(vuk_view_get_source(window->outputHandler->virtualCamView, 0)).Get();
	}

	vuk_scene *scene = nullptr;
	vuk_scene *otherScene = nullptr;
	int started = 0;
	int stopped = 0;
};

} // namespace

TEST_F(WindowCamera, StartAndStopAreAnnouncedInTheTrayAndTheLog)
{
	auto *tray = new QAction(window.get());
	window->sysTrayVirtualCam = tray;
	window->StartVirtualCam();
	ASSERT_TRUE(WaitWithEvents([&] { return started == 1; }));
	EXPECT_TRUE(window->VirtualCamActive());
	EXPECT_EQ(tray->text(), "Stop Virtual Camera");
	// Events are processed after the second start so that a wrongly repeated announcement would
	// reach the counter.
	window->StartVirtualCam();
	QCoreApplication::processEvents();
	EXPECT_EQ(started, 1) << "a running camera is not started again";

	Call("VirtualCamActionTriggered");
	// The stop is announced before the output's capture has wholly ended.
	ASSERT_TRUE(WaitWithEvents([&] { return stopped == 1 && !window->VirtualCamActive(); }));
	EXPECT_EQ(tray->text(), "Start Virtual Camera");
	EXPECT_TRUE(Logged("==== Virtual Camera Start =========================================="));
	EXPECT_TRUE(Logged("==== Virtual Camera Stop ==========================================="));
}

TEST_F(WindowCamera, ChangingFromTheProgramToASceneRestartsTheCamera)
{
	window->StartVirtualCam();
	ASSERT_TRUE(WaitWithEvents([&] { return started == 1; }));
	log->lines.clear();
	Call("RestartVirtualCam", {VCamOutputKind::Scene, "Camera Scene", ""});
	// The flag is set as soon as the slot returns. The new start follows the old camera's stop,
	// which needs the events processed below.
	EXPECT_TRUE(window->vcamRestartPending);
	ASSERT_TRUE(WaitWithEvents([&] { return stopped == 1 && started == 2; }));
	EXPECT_FALSE(window->vcamRestartPending);
	EXPECT_TRUE(window->VirtualCamActive());
	EXPECT_TRUE(Logged("Starting Virtual Camera output to Scene : Camera Scene"));
	EXPECT_EQ(ViewSource(), vuk_scene_get_source(scene));
}

TEST_F(WindowCamera, ChangingFromOneSceneToAnotherNeedsNoRestart)
{
	// Starting on a scene makes the change one between two scenes, which swaps the view's source
	// in place.
	window->vcamConfig = {VCamOutputKind::Scene, "Camera Scene", ""};
	window->StartVirtualCam();
	ASSERT_TRUE(WaitWithEvents([&] { return started == 1; }));
	Call("UpdateVirtualCamConfig", {VCamOutputKind::Scene, "Other Scene", ""});
	EXPECT_TRUE(Logged("Changing Virtual Camera output to Scene : Other Scene"));
	EXPECT_EQ(ViewSource(), vuk_scene_get_source(otherScene));
	EXPECT_EQ(stopped, 0);
	EXPECT_EQ(window->vcamConfig.scene, "Other Scene");
}

TEST_F(WindowCamera, AChoiceMadeWhileIdleIsOnlyStored)
{
	Call("UpdateVirtualCamConfig", {VCamOutputKind::Source, "", "Some Source"});
	EXPECT_EQ(window->vcamConfig.type, VCamOutputKind::Source);
	EXPECT_EQ(window->vcamConfig.source, "Some Source");
	EXPECT_TRUE(Logged("Changing Virtual Camera output to Source : Some Source"));
	EXPECT_FALSE(window->VirtualCamActive());
	EXPECT_EQ(window->outputHandler->virtualCamView, nullptr);
}

TEST_F(WindowCamera, NothingStartsWhileOutputsAreDisabledOrWithoutTheCamera)
{
	window->EnableOutputs(false);
	window->StartVirtualCam();
	EXPECT_FALSE(window->VirtualCamActive());
	window->EnableOutputs(true);

	window->vcamEnabled = false;
	// A handler built while the flag is off has no camera, so both the start and the stop callback
	// must cope with its absence.
	window->outputHandler = std::make_unique<AdvancedOutput>(window.get());
	window->StartVirtualCam();
	window->OnVirtualCamStop(0);
	EXPECT_FALSE(window->VirtualCamActive());
	EXPECT_EQ(started + stopped, 0);
}

TEST_F(WindowCamera, TheConfigurationDialogRunsOverACopy)
{
	Call("OpenVirtualCamConfig");
	EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"VUKBasicVCamConfig"});
	EXPECT_EQ(window->vcamConfig.type, VCamOutputKind::Program) << "a rejected dialog changes nothing";
}
