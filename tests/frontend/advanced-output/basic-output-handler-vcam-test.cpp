// The virtual camera of the output handler: frames read back through the filter's queue reader,
// what the view shows for each choice, and the main window's signals.
#include "advanced-output-fixture.hpp"
#include "app/vuk-app.hpp"
#include "main-window/outputs/advanced-output.hpp"
#include "support/wait-until.hpp"
#include "video-queue-layout.h"
#include "video-queue.h"

#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The window owns the output handler, as in the running program, and the tests reach it through a
// borrowed pointer. They choose what to show in the window's vcamConfig, start the camera, and
// read the result back from the queue with CameraShows.
class HandlerCamera : public AdvancedOutputTest {
      protected:
	void SetUp() override
	{
		AdvancedOutputTest::SetUp();
		LoadProfile("[Output]\nMode=Advanced\n[AdvOut]\nAudioEncoder=ffmpeg_aac\nRecAudioEncoder=ffmpeg_aac\n");
		black = MakeColor("black", 0xff000000);
		white = MakeColor("white", 0xffffffff);
		// Black is the program picture, so a white frame can only have come from the scene or
		// source a test has chosen.
		vuk_set_output_source(0, black);
		window->vcamEnabled = true;
		window->outputHandler = std::make_unique<AdvancedOutput>(window.get());
		handler = window->outputHandler.get();
	}

	void TearDown() override
	{
		// Stopping finishes later, through events, so the camera is waited for while the handler
		// still exists. This also covers tests that end with the camera running.
		if (handler->VirtualCamActive()) {
			handler->StopVirtualCam();
			WaitWithEvents([&] { return !handler->VirtualCamActive(); });
		}
		// From here on the borrowed handler pointer dangles. The handler goes before the sources
		// and the window that it works with.
		window->outputHandler.reset();
		vuk_set_output_source(0, nullptr);
		vuk_source_release(black);
		vuk_source_release(white);
		AdvancedOutputTest::TearDown();
	}

	// The caller owns the returned reference; TearDown releases both colours.
	static vuk_source *MakeColor(const char *name, uint32_t color)
	{
		VUKDataAutoRelease settings = vuk_data_create();
		vuk_data_set_int(settings, "color", color);
		return vuk_source_create("color_source", name, settings, nullptr);
	}

	// The luma at the middle of the newest frame the reader sees, once it settles near the value.
	bool CameraShows(int luma)
	{
		video_queue *queue = nullptr;
		// Stays at -1 when no frame was ever read, which tells a silent queue from a wrong picture
		// in the failure message.
		int seen = -1;
		const bool found = vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			// The queue may not exist yet just after a start, so opening is retried on each poll
			// until it succeeds, and the same reader is then kept.
			if (!queue)
				queue = video_queue_open_reader();
			if (!queue || video_queue_state(queue) != VIDEO_QUEUE_READY)
				return false;
			const video_queue_info info = video_queue_get_info(queue);
			bool closeNow = false;
			const uint8_t *frame = video_queue_read(queue, &closeNow);
			if (!frame)
				return false;
			// The luma plane comes first, one byte per pixel. For 320x180 the index is 90 * 320 +
			// 160 = 28960.
			seen = frame[(info.height / 2) * info.width + info.width / 2];
			// The margin of 6 accepts 229 to 241 for white and 10 to 22 for black, so the two
			// cannot be confused. Older frames still in the queue after a switch merely cause
			// another poll.
			return std::abs(seen - luma) <= 6;
		});
		if (queue) {
			const video_queue_info info = video_queue_get_info(queue);
			EXPECT_EQ(info.width, 320u);
			EXPECT_EQ(info.height, 180u);
			// One second is 10,000,000 units of 100 ns, and a thirtieth of that is 333333 after
			// rounding down.
			EXPECT_EQ(info.frame_interval, 333333u) << "30 frames a second in 100 ns units";
		}
		video_queue_close(queue);
		// The failure is recorded here, so tests can call this without checking the returned
		// value.
		EXPECT_TRUE(found) << "last luma seen " << seen;
		return found;
	}

	// White and black in limited-range 8-bit video, where luma runs from 16 to 235 rather than
	// from 0 to 255.
	static constexpr int whiteLuma = 235;
	static constexpr int blackLuma = 16;
	vuk_source *black = nullptr;
	vuk_source *white = nullptr;
	BasicOutputHandler *handler = nullptr;
};

} // namespace

TEST_F(HandlerCamera, TheProgramReachesTheQueueAndTheWindowHearsStartAndStop)
{
	int started = 0;
	int stopped = 0;
	// The counters are locals captured by reference, so the stop signal is awaited below, before
	// they go out of scope.
	QObject::connect(window.get(), &VUKBasic::VirtualCamStarted, [&] { started++; });
	QObject::connect(window.get(), &VUKBasic::VirtualCamStopped, [&] { stopped++; });
	window->vcamConfig.type = VCamOutputKind::Program;
	video_t *mainVideo = vuk_get_video();

	ASSERT_TRUE(handler->StartVirtualCam());
	// The program choice feeds the camera from the main video itself. Stopping must therefore only
	// forget this pointer, which the last check confirms by comparing the main video again.
	EXPECT_EQ(handler->virtualCamVideo, mainVideo);
	EXPECT_EQ(handler->virtualCamView, nullptr) << "the program needs no view";
	EXPECT_TRUE(WaitWithEvents([&] { return started == 1; }));
	EXPECT_TRUE(handler->VirtualCamActive());
	CameraShows(blackLuma);
	const std::vector<std::string> lines = log->texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Starting Virtual Camera output to Program"), lines.end());

	handler->StopVirtualCam();
	// The signal and the inactive state are awaited together, as both come about while events are
	// processed.
	EXPECT_TRUE(WaitWithEvents([&] { return stopped == 1 && !handler->VirtualCamActive(); }));
	EXPECT_EQ(started, 1);
	EXPECT_EQ(handler->virtualCamVideo, nullptr);
	EXPECT_EQ(vuk_get_video(), mainVideo) << "the main video stays as it was";
}

TEST_F(HandlerCamera, ASceneIsShownThroughAView)
{
	VUKSceneAutoRelease scene = vuk_scene_create("Camera Scene");
	vuk_scene_add(scene, white);
	window->vcamConfig = {VCamOutputKind::Scene, "Camera Scene", ""};
	ASSERT_TRUE(handler->StartVirtualCam());
	ASSERT_NE(handler->virtualCamView, nullptr);
	CameraShows(whiteLuma);

	// Another scene while running: the view is pointed at once.
	VUKSceneAutoRelease empty = vuk_scene_create("Empty Scene");
	window->vcamConfig.scene = "Empty Scene";
	handler->UpdateVirtualCamOutputSource();
	// The view hands out a new reference, so it is held in an auto-releasing wrapper; the
	// comparison itself is by pointer.
	VUKSourceAutoRelease shown = vuk_view_get_source(handler->virtualCamView, 0);
	EXPECT_EQ(shown.Get(), vuk_scene_get_source(empty));

	// A scene that does not exist empties channel 0.
	window->vcamConfig.scene = "No Such Scene";
	handler->UpdateVirtualCamOutputSource();
	EXPECT_EQ(VUKSourceAutoRelease(vuk_view_get_source(handler->virtualCamView, 0)).Get(), nullptr);

	handler->StopVirtualCam();
	// The view outlives the call to StopVirtualCam and goes away only once the output has
	// deactivated, hence the wait.
	EXPECT_TRUE(WaitWithEvents([&] { return handler->virtualCamView == nullptr; })) << "torn down on deactivate";
}

TEST_F(HandlerCamera, OneSourceIsFittedIntoThePrivateScene)
{
	window->vcamConfig = {VCamOutputKind::Source, "", "white"};
	ASSERT_TRUE(handler->StartVirtualCam());
	ASSERT_NE(handler->vCamSourceScene, nullptr);
	ASSERT_NE(handler->vCamSourceSceneItem, nullptr);
	EXPECT_STREQ(vuk_source_get_name(vuk_scene_get_source(handler->vCamSourceScene)), "vcam_source");
	EXPECT_EQ(vuk_sceneitem_get_source(handler->vCamSourceSceneItem), white);
	// Scaling to the inner bounds keeps the aspect ratio and fits the whole source into the
	// 320x180 canvas.
	EXPECT_EQ(vuk_sceneitem_get_bounds_type(handler->vCamSourceSceneItem), VUK_BOUNDS_SCALE_INNER);
	vec2 bounds = {};
	vuk_sceneitem_get_bounds(handler->vCamSourceSceneItem, &bounds);
	EXPECT_EQ(bounds.x, 320.0f);
	EXPECT_EQ(bounds.y, 180.0f);
	CameraShows(whiteLuma);

	// Kept only to compare addresses: an update with an unchanged source must not rebuild the
	// item.
	vuk_sceneitem *item = handler->vCamSourceSceneItem;
	handler->UpdateVirtualCamOutputSource();
	EXPECT_EQ(handler->vCamSourceSceneItem, item) << "the same source keeps its item";

	window->vcamConfig.source = "black";
	handler->UpdateVirtualCamOutputSource();
	ASSERT_NE(handler->vCamSourceSceneItem, nullptr);
	EXPECT_EQ(vuk_sceneitem_get_source(handler->vCamSourceSceneItem), black);
	CameraShows(blackLuma);

	// "white" is a colour source and not a scene, so only the release of the private scene is
	// checked here, not the picture.
	window->vcamConfig = {VCamOutputKind::Scene, "white", ""};
	handler->UpdateVirtualCamOutputSource();
	EXPECT_EQ(handler->vCamSourceScene, nullptr) << "a scene choice releases the private scene";
	EXPECT_EQ(handler->vCamSourceSceneItem, nullptr);
}

TEST_F(HandlerCamera, ThePreviewIsTheWindowsCurrentScene)
{
	VUKSceneAutoRelease scene = vuk_scene_create("Preview Scene");
	vuk_scene_add(scene, white);
	// The window gets a plain pointer without a reference of its own. It is cleared at the end,
	// before the scene is released on leaving the test.
	window->currentScene = scene.Get();
	window->vcamConfig = {VCamOutputKind::Preview, "", ""};
	ASSERT_TRUE(handler->StartVirtualCam());
	CameraShows(whiteLuma);
	window->currentScene = nullptr;
}

TEST_F(HandlerCamera, AFailedStartIsShownAndStillLogged)
{
	// A slash in the object namespace makes the queue's shared memory impossible to create.
	setenv("VUK_OBJECT_NAMESPACE", "no/such/namespace", 1);
	window->vcamConfig = {VCamOutputKind::Preview, "", ""};
	EXPECT_FALSE(handler->StartVirtualCam());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, "Failed to start the virtual camera");
	EXPECT_EQ(dialogs->boxes[0].text, "Starting the output failed. Please check the log for details.");
	// The view is set up before the output starts, so a failed start has to undo it.
	EXPECT_EQ(handler->virtualCamView, nullptr) << "the view is torn down";
	const std::vector<std::string> lines = log->texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Starting Virtual Camera output to Preview"), lines.end());
}

TEST_F(HandlerCamera, WithoutTheCameraNothingStarts)
{
	// Switched off after SetUp built the handler with the camera enabled, so the refusal comes at
	// start, and without a message box.
	window->vcamEnabled = false;
	EXPECT_FALSE(handler->StartVirtualCam());
	EXPECT_FALSE(handler->VirtualCamActive());
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(HandlerCamera, TheWebcamDeviceChosenForThisMachineReachesTheOutputAtStart)
{
	// The device is stored in the user's configuration and not in the profile, and is copied into
	// the output's settings when the camera starts.
	config_t *user = App()->GetUserConfig();
	config_set_string(user, "VirtualCam", "LoopbackDevice", "/dev/vuk-no-such-loopback");
	config_set_string(user, "VirtualCam", "LoopbackFormat", "NV12");
	window->vcamConfig.type = VCamOutputKind::Program;
	// A device that cannot be opened must not fail the start, because the queue works without it.
	ASSERT_TRUE(handler->StartVirtualCam());
	VUKDataAutoRelease settings = vuk_output_get_settings(handler->virtualCam);
	EXPECT_STREQ(vuk_data_get_string(settings, "device"), "/dev/vuk-no-such-loopback");
	EXPECT_STREQ(vuk_data_get_string(settings, "format"), "NV12");
	// The queue still serves the filter; the log says why other programs get no webcam.
	CameraShows(blackLuma);
	const std::vector<std::string> lines = log->texts(LOG_INFO);
	// The end of the line is the system's own text for a missing file, ENOENT.
	EXPECT_NE(std::find(lines.begin(), lines.end(),
			    "Virtual camera: other programs get no webcam: /dev/vuk-no-such-loopback cannot be opened: "
			    "No such file or directory"),
		  lines.end());
}
