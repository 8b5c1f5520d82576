// The media controls against controllable media of the tests' own: transport commands run on a
// core thread's video tick, and the media signals bring the shown state back to the UI thread.
#include "toolbar-fixture.hpp"

#include "common/absolute-slider.hpp"
#include "main-window/toolbars/media-controls.hpp"
#include "support/wait-until.hpp"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Tests follow one pattern: use a control, tick the media so that the queued action runs, then
// read the media's data directly or wait for the widgets to follow.
class MediaControlsTest : public ToolbarTest {
      protected:
	// Looked up on each call, because a new selection or a forced update replaces the controls and
	// would leave a stored pointer dangling.
	MediaControls *Controls() const { return BarToolbarAs<MediaControls>(); }
	// The object name and the widget type must both match, or findChild() returns null.
	template <typename T> T *Child(const char *name) const { return Controls()->findChild<T *>(name); }
	QString Elapsed() const { return Child<QLabel>("timerLabel")->text(); }
	QString Right() const { return Child<QLabel>("durationLabel")->text(); }
	QPushButton *PlayButton() const { return Child<QPushButton>("playPauseButton"); }
	AbsoluteSlider *Slider() const { return Child<AbsoluteSlider>("slider"); }

	// Runs the queued media actions on a thread of their own, as the graphics thread would.
	static void Tick(vuk_source *media)
	{
		// Joined before returning, so the actions have run and the test can read the media's data
		// without a race. The widgets may still lag behind until events are delivered.
		std::thread([media] { vuk_source_video_tick(media, 0.0f); }).join();
	}
	// Signals raised on the tick's thread reach the widgets when this thread handles its events,
	// so events are delivered before each look at the condition. The result is false if the wait
	// gives up.
	static bool DeliveredUntil(const std::function<bool()> &condition)
	{
		return vuk_test::wait_until([&] {
			Deliver();
			return condition();
		});
	}
	// The play button's tooltip names its next action, so it serves as the state the controls
	// show: "Pause Media" means they take the media to be playing.
	bool ShowsTip(const char *tip) const
	{
		return DeliveredUntil([&] { return PlayButton()->toolTip() == tip; });
	}
	// Fires the action bound to the shortcut without sending a key event, so the test needs no
	// keyboard focus. The first match ends the search; no match fails the test without stopping
	// it.
	void Trigger(const QKeySequence &keys)
	{
		for (QAction *action : Controls()->actions())
			if (action->shortcut() == keys)
				return action->trigger();
		ADD_FAILURE() << "no action for " << keys.toString().toStdString();
	}

	// Times are in milliseconds. The state, time and duration are set before the selection,
	// because the controls read them as they attach and a plain write to the data sends no signal.
	vuk_source *AddMedia(const char *id, const char *name, vuk_media_state state, int64_t time, int64_t duration,
			     const char *settings = nullptr)
	{
		vuk_source *media = AddSource(id, name, settings);
		ToolbarTestSource &data = DataOf(media);
		data.state = state;
		data.time = time;
		data.duration = duration;
		Select(vuk_scene_add(scene, media));
		return media;
	}
};

} // namespace

TEST_F(MediaControlsTest, AMediaFileHasNoPlaylistStepsAndAPlaylistHas)
{
	AddMedia("ffmpeg_source", "Clip", VUK_MEDIA_STATE_STOPPED, 0, 1000, R"({"is_local_file": true})");
	EXPECT_TRUE(Child<QPushButton>("previousButton")->isHidden());
	EXPECT_TRUE(Child<QPushButton>("nextButton")->isHidden());
	EXPECT_FALSE(Slider()->isHidden());

	AddMedia("media_playlist", "Playlist", VUK_MEDIA_STATE_STOPPED, 0, 1000);
	EXPECT_FALSE(Child<QPushButton>("previousButton")->isHidden());
	EXPECT_FALSE(Child<QPushButton>("nextButton")->isHidden());
	EXPECT_EQ(PlayButton()->property("class").toString(), "icon-media-restart");
	EXPECT_EQ(PlayButton()->toolTip(), "Restart Media");
	EXPECT_FALSE(Slider()->isEnabled());
	// Attaching to stopped media gives position 0 and 1000 ms left, while a stop that happens
	// under attached controls blanks the labels, as the play and pause test shows.
	EXPECT_EQ(Elapsed(), "00:00:00") << "attaching shows the position even when finished";
	EXPECT_EQ(Right(), "-00:00:01");
}

TEST_F(MediaControlsTest, ASlideshowCountsItsSlidesInsteadOfTheSlider)
{
	vuk_source *slides = AddSource("slideshow", "Slides");
	Select(vuk_scene_add(scene, slides));
	EXPECT_TRUE(Slider()->isHidden());
	EXPECT_FALSE(Child<QFrame>("emptySpaceAgain")->isHidden());
	EXPECT_FALSE(Child<QPushButton>("nextButton")->isHidden());
	EXPECT_EQ(Elapsed(), "-") << "no files";
	EXPECT_EQ(Right(), "-");

	// The index counts from 0: the next button moves it from 1 to 2, which the label shows as 3 of
	// 5.
	DataOf(slides).total = 5;
	DataOf(slides).index = 1;
	DataOf(slides).state = VUK_MEDIA_STATE_PLAYING;
	Child<QPushButton>("nextButton")->click();
	Tick(slides);
	EXPECT_TRUE(DeliveredUntil([&] { return Elapsed() == "3"; })) << Elapsed().toStdString();
	EXPECT_EQ(Right(), "5");
}

TEST_F(MediaControlsTest, PlayPauseFollowsTheStateTheMediaReportsBack)
{
	vuk_source *clip = AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PLAYING, 0, 60000);
	EXPECT_EQ(PlayButton()->toolTip(), "Pause Media");
	EXPECT_EQ(PlayButton()->property("class").toString(), "icon-media-pause");

	PlayButton()->click();
	// The click alone must leave the media untouched, since the command waits for the video tick.
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PLAYING) << "queued for the next tick";
	Tick(clip);
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PAUSED);
	// The media's state is already right after the tick, but the button changes once the signal is
	// delivered, hence the wait.
	EXPECT_TRUE(ShowsTip("Play Media"));
	EXPECT_EQ(PlayButton()->property("class").toString(), "icon-media-play");

	PlayButton()->click();
	Tick(clip);
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PLAYING);
	EXPECT_TRUE(ShowsTip("Pause Media"));

	Child<QPushButton>("stopButton")->click();
	Tick(clip);
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_STOPPED);
	EXPECT_TRUE(ShowsTip("Restart Media"));
	EXPECT_EQ(Elapsed(), "--:--:--");
}

TEST_F(MediaControlsTest, EndedMediaRestartsFromThePlayButtonAndFromSpace)
{
	vuk_source *clip = AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_ENDED, 60000, 60000);
	PlayButton()->click();
	Tick(clip);
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PLAYING);
	EXPECT_EQ(DataOf(clip).time, 0);
	EXPECT_TRUE(ShowsTip("Pause Media"));

	// Written straight to the data, so no signal tells the controls and the button still offers to
	// pause. Space has to go by the media's real state to restart it.
	DataOf(clip).state = VUK_MEDIA_STATE_ENDED;
	DataOf(clip).time = 60000;
	Trigger(QKeySequence(Qt::Key_Space));
	Tick(clip);
	EXPECT_EQ(DataOf(clip).time, 0);
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PLAYING);
}

TEST_F(MediaControlsTest, TheTimeLabelsShowElapsedAndRemainingOrTotalTime)
{
	AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PAUSED, 1024000, 4096000);
	// 1024000 of 4096000 ms is a quarter, and a quarter of the slider's 1024 steps is 256.
	EXPECT_EQ(Slider()->value(), 256);
	// 1024 s is 17 min 4 s, and the 3072 s left are 51 min 12 s. The total of 4096 s, shown after
	// the flip, is 1 h 8 min 16 s.
	EXPECT_EQ(Elapsed(), "00:17:04");
	EXPECT_EQ(Right(), "-00:51:12");

	// Emits the label's clicked signal by name, since plain QLabel does not declare one.
	QMetaObject::invokeMethod(Child<QLabel>("durationLabel"), "clicked");
	EXPECT_EQ(Right(), "01:08:16") << "paused media shows the flip at once";
	EXPECT_FALSE(config_get_bool(App()->GetUserConfig(), "BasicWindow", "MediaControlsCountdownTimer"));

	// The forced update builds new controls, so the total shown next can come only from the stored
	// choice.
	window->UpdateContextBar(true);
	EXPECT_EQ(Right(), "01:08:16") << "the next controls read the choice back";
}

TEST_F(MediaControlsTest, ZeroDurationKeepsTheSliderAtTheStart)
{
	// A position of 5000 ms in a duration of 0 has no fraction to show, so the slider and both
	// labels stay at zero.
	AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PAUSED, 5000, 0);
	EXPECT_EQ(Slider()->value(), 0);
	EXPECT_EQ(Elapsed(), "00:00:00");
	EXPECT_EQ(Right(), "-00:00:00");
}

// A missing or unreadable file, or none chosen: no time at all, rather than a zero countdown.
TEST_F(MediaControlsTest, MediaWithNoFileOpenShowsNoTime)
{
	for (const vuk_media_state state : {VUK_MEDIA_STATE_ERROR, VUK_MEDIA_STATE_NONE}) {
		for (const bool remaining : {true, false}) {
			// Set before the media is added, because new controls read the choice when they are
			// built.
			config_set_bool(App()->GetUserConfig(), "BasicWindow", "MediaControlsCountdownTimer",
					remaining);
			const std::string name = "Missing " + std::to_string(state) + (remaining ? " remaining" : "");
			AddMedia("ffmpeg_source", name.c_str(), state, 0, 0, R"({"is_local_file": true})");
			EXPECT_EQ(Elapsed(), "--:--:--") << "state " << state << ", remaining " << remaining;
			EXPECT_EQ(Right(), "--:--:--") << "state " << state << ", remaining " << remaining;
			EXPECT_FALSE(Slider()->isEnabled());
			EXPECT_EQ(Slider()->value(), 0);
		}
	}
}

// One scrub over 102400 ms, where each of the 1024 slider steps is 100 ms: step 512 is 51200 ms.
// Labels drop the fraction, so step 256, at 25.6 s, reads 25 and not 26.
struct ScrubCase {
	vuk_media_state before;
	int position;
	const char *elapsed;
	int64_t time;
};

TEST_F(MediaControlsTest, AScrubPausesPlayingMediaSeeksAndResumesOnlyWhatWasPlaying)
{
	const ScrubCase cases[] = {
		{VUK_MEDIA_STATE_PLAYING, 512, "00:00:51", 51200},
		{VUK_MEDIA_STATE_PAUSED, 256, "00:00:25", 25600},
	};
	for (const ScrubCase &c : cases) {
		const std::string name = "Clip " + std::to_string(c.position);
		vuk_source *clip = AddMedia("media_playlist", name.c_str(), c.before, 0, 102400);
		// Pressing pauses playing media on the next tick; media that was already paused stays so.
		Slider()->setSliderDown(true);
		Tick(clip);
		EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PAUSED) << "held from " << c.before;

		// While the slider is down, this emits sliderMoved just as a drag does.
		Slider()->setSliderPosition(c.position);
		EXPECT_EQ(Elapsed(), c.elapsed) << "the labels follow the held slider";
		Slider()->setSliderDown(false);
		// This one tick runs both the seek and, for media that was playing, the resume.
		Tick(clip);
		EXPECT_EQ(DataOf(clip).time, c.time);
		EXPECT_EQ(DataOf(clip).state, c.before) << "released from " << c.before;
	}
}

TEST_F(MediaControlsTest, TheScrubTimerSeeksOnlyWhenTheSliderMoved)
{
	vuk_source *clip = AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PAUSED, 0, 102400);
	Slider()->setSliderDown(true);
	Slider()->setSliderPosition(128);
	// Invoked by name instead of waiting for the timer; step 128 at 100 ms each gives 12800.
	QMetaObject::invokeMethod(Controls(), "SeekTimerCallback");
	Tick(clip);
	EXPECT_EQ(DataOf(clip).time, 12800);

	// 7 is a marker no slider step can produce. A repeated seek, from the timer or from the
	// release, would overwrite it with 12800.
	DataOf(clip).time = 7;
	QMetaObject::invokeMethod(Controls(), "SeekTimerCallback");
	Slider()->setSliderDown(false);
	Tick(clip);
	EXPECT_EQ(DataOf(clip).time, 7) << "no move since the last seek, so no seek";
}

TEST_F(MediaControlsTest, TheArrowKeysSeekFiveSeconds)
{
	vuk_source *clip = AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PAUSED, 20000, 60000);
	Trigger(QKeySequence(Qt::Key_Right));
	// Each key gets its own tick, so the next seek starts where the last one ended: 20000, 25000,
	// 20000, 15000.
	Tick(clip);
	EXPECT_EQ(DataOf(clip).time, 25000);
	Trigger(QKeySequence(Qt::Key_Left));
	Tick(clip);
	Trigger(QKeySequence(Qt::Key_Left));
	Tick(clip);
	EXPECT_EQ(DataOf(clip).time, 15000);
}

TEST_F(MediaControlsTest, ControlsGoneBeforeTheirMediaHearNoMoreOfIt)
{
	vuk_source *clip = AddMedia("media_playlist", "Clip", VUK_MEDIA_STATE_PLAYING, 0, 60000);
	PlayButton()->click();
	// The controls go while their pause command is still queued. The media must still carry it
	// out, and its signals must not reach the destroyed widgets.
	window->ClearContextBar();
	Tick(clip);
	Deliver();
	EXPECT_EQ(DataOf(clip).state, VUK_MEDIA_STATE_PAUSED);
}

TEST_F(MediaControlsTest, ControlsWithoutControllableMediaHideThemselves)
{
	// Built outside the bar, which gives a colour source its own toolbar and not the media
	// controls.
	MediaControls controls;
	vuk_source *plate = AddSource("color_source", "Plate");
	controls.AttachSource(VUKSource(plate));
	EXPECT_TRUE(controls.isHidden());
	EXPECT_FALSE(controls.isEnabled());
}
