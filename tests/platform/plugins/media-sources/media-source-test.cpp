// The media source through the real module loader: files made at test time played to the
// programme, the media controls and signals, looping, activation, sound, inputs it cannot open,
// and streams from a loopback server that go down and come back.
#include "platform/plugins/plugins-fixture.hpp"
#include "platform/plugins/media-sources/loopback-stream.hpp"
#include "platform/plugins/media-sources/test-media.hpp"
#include "platform/plugins/stream-outputs/rtmp-receiver.hpp"
#include "support/signal-recorder.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-missing-files.h"
#include "libvuk/vuk-properties.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using plugin_test::rgba_pixel;

// Red and blue get a margin of 24, since pictures that pass through a YUV format or a lossy codec
// come back slightly changed; black gets 8. The ranges do not overlap, so a pixel matches one of
// the three at most.
bool is_red(const rgba_pixel &p)
{
	return plugin_test::near_color(p, 255, 0, 0, 24);
}
bool is_blue(const rgba_pixel &p)
{
	return plugin_test::near_color(p, 0, 0, 255, 24);
}
bool is_black(const rgba_pixel &p)
{
	return plugin_test::near_color(p, 0, 0, 0, 8);
}

// One second of red, then one of blue, with two seconds of a sine.
test_media red_then_blue()
{
	// Ten pictures of each colour make up the two seconds. The tests count on this: the clip turns
	// blue at 1000 ms and lasts 2000 ms.
	test_media media;
	media.runs = {{255, 0, 0, 10}, {0, 0, 255, 10}};
	media.audio_seconds = 2.0;
	return media;
}

// Each test makes its media in a temporary folder, creates sources on it and watches three things:
// the programme's pixels through frames(), the media signals through the recorder and the log. The
// helpers wait for a condition instead of sleeping, because decoding and mixing run on threads of
// their own.
class media_source : public plugin_test::plugin_core {
      protected:
	void SetUp() override
	{
		plugin_core::SetUp();
		// A 64 by 64 canvas, the same size in and out, so pixel 32, 32 is in the middle of the
		// picture.
		ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
		reader.emplace();
		// The first pictures of a fresh core can take seconds under the sanitizers.
		frames().next_pixel(0, 0);
	}

	void TearDown() override
	{
		// The reader takes frames from the core, so it has to go before the base class shuts the
		// core down.
		reader.reset();
		plugin_core::TearDown();
	}

	// Returns the path even when writing failed, which is recorded as a failure without ending the
	// test. Files made in one test need different names, or the later one takes the place of the
	// earlier.
	std::string make_file(const test_media &media, const std::string &name = "clip.mkv")
	{
		const std::string path = folder.file(name);
		EXPECT_TRUE(write_test_media(path, media));
		return path;
	}

	// One colour as MPEG-TS, the bytes a live server would send.
	std::string make_stream(const colour_run &run, const std::string &name)
	{
		// The stream is written as an ordinary file and read back whole. At 25 pictures a second,
		// a run of 100 lasts 4 seconds and a run of 750 lasts 30.
		test_media media;
		media.container = "mpegts";
		media.video_codec = "mpeg2video";
		media.fps = 25;
		media.runs = {run};
		std::ifstream file(make_file(media, name), std::ios::binary);
		return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	}

	// Settings are "local_file" plus the named booleans.
	vuk_source *play(const std::string &path, std::initializer_list<std::pair<const char *, bool>> flags = {})
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "local_file", path.c_str());
		return create_media("Media", settings, flags);
	}

	// A network input that waits `delay_sec` to reconnect and is not opened again when shown.
	vuk_source *play_stream(const std::string &name, const std::string &url, int delay_sec,
				std::initializer_list<std::pair<const char *, bool>> flags = {})
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_bool(settings, "is_local_file", false);
		vuk_data_set_string(settings, "input", url.c_str());
		vuk_data_set_int(settings, "reconnect_delay_sec", delay_sec);
		vuk_data_set_bool(settings, "restart_on_activate", false);
		return create_media(name.c_str(), settings, flags);
	}

	// Takes over the caller's reference to the settings and releases it, so callers must not use
	// them afterwards. The flags are set last and so override a value the caller has already put
	// there. The result may be null, which each test checks.
	vuk_source *create_media(const char *name, vuk_data *settings,
				 std::initializer_list<std::pair<const char *, bool>> flags)
	{
		for (const auto &[flag, value] : flags)
			vuk_data_set_bool(settings, flag, value);
		vuk_source *source = create_source("ffmpeg_source", name, settings);
		vuk_data_release(settings);
		if (source)
			recorder.listen(vuk_source_get_signal_handler(source), "media",
					{"media_started", "media_ended"});
		return source;
	}

	// Before the test ends, so that a source left trying does not reach a later case's server.
	void remove(vuk_source *source)
	{
		// The output lets go of the source first, then the fixture's list, then this last
		// reference, so the list never holds a released source. The source must still be in the
		// list: erasing the end iterator is undefined, so a source can be removed only once.
		vuk_set_output_source(0, nullptr);
		sources.erase(std::find(sources.begin(), sources.end(), source));
		vuk_source_release(source);
	}

	// The text must equal a whole log line. Where the end of a message is not known, use
	// warnings_starting or a prefix check instead.
	bool wait_for_log(int level, const std::string &text)
	{
		return vuk_test::wait_until([&] {
			const std::vector<std::string> lines = log.texts(level);
			return std::find(lines.begin(), lines.end(), text) != lines.end();
		});
	}

	size_t warnings_starting(const std::string &prefix)
	{
		const std::vector<std::string> lines = log.warnings_and_errors();
		// rfind with position 0 can match only at the start of the line, so this is a prefix test.
		return size_t(std::count_if(lines.begin(), lines.end(),
					    [&](const std::string &line) { return line.rfind(prefix, 0) == 0; }));
	}

	bool wait_for_state(vuk_source *source, vuk_media_state state)
	{
		return vuk_test::wait_until([&] { return vuk_source_media_get_state(source) == state; });
	}

	// The red-then-blue clip, looping, shown and seen playing: after the restart that showing it
	// brings, so that no later command is undone by that restart.
	vuk_source *show_looping_clip()
	{
		vuk_source *source = play(make_file(red_then_blue()), {{"looping", true}});
		if (!source)
			return nullptr;
		vuk_set_output_source(0, source);
		// The picture's result is not checked here. A caller learns only whether the source
		// exists, and sees a clip that never turned red in its own later checks.
		frames().wait_for_pixel(32, 32, is_red);
		return source;
	}

	// Waits for the state, since the command may take effect after the call returns. A position or
	// picture read before that could still move.
	bool pause(vuk_source *source)
	{
		vuk_source_media_play_pause(source, true);
		return wait_for_state(source, VUK_MEDIA_STATE_PAUSED);
	}

	size_t count(const std::string &signal)
	{
		// The recorder puts the name given to listen before each signal, so callers pass
		// "media_ended" and the list holds "media:media_ended". Signals of all the sources in a
		// test are counted together until recorder.clear().
		const std::vector<std::string> names = recorder.names();
		return size_t(std::count(names.begin(), names.end(), "media:" + signal));
	}

	plugin_test::temporary_folder folder;
	vuk_test::signal_recorder recorder;
	// The core's raw frames, read from its start to its shutdown.
	std::optional<plugin_test::frame_reader> reader;
	plugin_test::frame_reader &frames() { return *reader; }
};

TEST_F(media_source, RegistersAControllableMediaTypeWithTheSettingsTheFrontEndReads)
{
	const uint32_t flags = vuk_get_source_output_flags("ffmpeg_source");
	// Compares against the whole constant, so that every bit of it must be set; a plain truth test
	// would pass on one bit alone.
	EXPECT_EQ(flags & VUK_SOURCE_ASYNC_VIDEO, uint32_t(VUK_SOURCE_ASYNC_VIDEO));
	EXPECT_TRUE(flags & VUK_SOURCE_AUDIO);
	EXPECT_TRUE(flags & VUK_SOURCE_CONTROLLABLE_MEDIA);
	EXPECT_STREQ(vuk_source_get_display_name("ffmpeg_source"), "Media Source");

	// A dropped file sets only "local_file": it must count as a local file.
	vuk_data *defaults = vuk_get_source_defaults("ffmpeg_source");
	EXPECT_TRUE(vuk_data_get_bool(defaults, "is_local_file"));
	EXPECT_TRUE(vuk_data_get_bool(defaults, "restart_on_activate"));
	EXPECT_TRUE(vuk_data_get_bool(defaults, "clear_on_media_end"));
	EXPECT_FALSE(vuk_data_get_bool(defaults, "looping"));
	EXPECT_FALSE(vuk_data_get_bool(defaults, "close_when_inactive"));
	EXPECT_EQ(vuk_data_get_int(defaults, "speed_percent"), 100);
	EXPECT_EQ(vuk_data_get_int(defaults, "reconnect_delay_sec"), 10);

	struct visibility_case {
		bool local;
		bool file_shown;
	};
	// Local and network inputs show opposite sets of fields: the file and looping for one, the
	// address, format and reconnect delay for the other. The properties are built anew for each
	// case, so the second does not inherit visibility from the first.
	for (const visibility_case c : {visibility_case{true, true}, visibility_case{false, false}}) {
		vuk_properties *props = vuk_get_source_properties("ffmpeg_source");
		// The defaults object now serves as the settings under test, so the checks of the default
		// values have to come before this loop.
		vuk_data_set_bool(defaults, "is_local_file", c.local);
		// Changing the setting alone leaves the visibility as it was. This call runs the
		// property's modified handler, which works it out again.
		vuk_property_modified(vuk_properties_get(props, "is_local_file"), defaults);
		for (const char *name : {"local_file", "looping"})
			EXPECT_EQ(vuk_property_visible(vuk_properties_get(props, name)), c.file_shown) << name;
		for (const char *name : {"input", "input_format", "reconnect_delay_sec"})
			EXPECT_EQ(vuk_property_visible(vuk_properties_get(props, name)), !c.file_shown) << name;
		for (const char *name :
		     {"restart_on_activate", "close_when_inactive", "clear_on_media_end", "hw_decode", "speed_percent"})
			EXPECT_NE(vuk_properties_get(props, name), nullptr) << name;
		EXPECT_EQ(vuk_property_get_type(vuk_properties_get(props, "local_file")), VUK_PROPERTY_PATH);
		vuk_properties_destroy(props);
	}
	vuk_data_release(defaults);
}

TEST_F(media_source, PlaysEveryPixelFormatInOrderAndEndsWhenLoopingStops)
{
	struct format_case {
		const char *container, *codec, *pixels;
	};
	// Formats the core reads directly, and one converted first.
	const format_case cases[] = {{"matroska", "ffv1", "yuv420p"},
				     {"matroska", "ffv1", "yuv444p"},
				     {"nut", "rawvideo", "bgra"},
				     {"nut", "rawvideo", "rgb24"}};
	for (const format_case &c : cases) {
		SCOPED_TRACE(c.pixels);
		test_media media = red_then_blue();
		media.container = c.container;
		media.video_codec = c.codec;
		media.pixel_format = c.pixels;
		const std::string path = make_file(media, std::string(c.pixels) + ".media");
		// The signals are counted per format, so those of the case before are dropped.
		recorder.clear();
		// Looping, so that a slow machine sees each run in a later pass if it misses one.
		vuk_source *source = play(path, {{"looping", true}});
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);

		EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
		// The margin of 120 ms is a little more than one picture at ten a second.
		EXPECT_NEAR(double(vuk_source_media_get_duration(source)), 2000.0, 120.0);
		EXPECT_TRUE(is_blue(frames().wait_for_pixel(32, 32, is_blue)));
		EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_source_media_get_time(source) >= 1000; }));
		// Red again after blue shows that the clip went round, and the next check that going round
		// sends no media_ended.
		EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
		EXPECT_EQ(count("media_ended"), 0u);

		// The settings come as a reference of the caller's own, so each get is paired with a
		// release.
		vuk_data *settings = vuk_source_get_settings(source);
		vuk_data_set_bool(settings, "looping", false);
		vuk_source_update(source, settings);
		vuk_data_release(settings);
		ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ENDED));
		EXPECT_TRUE(is_black(frames().wait_for_pixel(32, 32, is_black)));
		// The end is told exactly once, and no other media signal follows it.
		EXPECT_EQ(count("media_ended"), 1u);
		EXPECT_EQ(recorder.names().back(), "media:media_ended");
		vuk_set_output_source(0, nullptr);
	}
}

TEST_F(media_source, KeepsTheLastPictureAtTheEndUnlessToldToClear)
{
	test_media media;
	// Three blue pictures, about 0.3 seconds, so the end comes quickly.
	media.runs = {{0, 0, 255, 3}};
	const std::string path = make_file(media);
	vuk_source *source = play(path, {{"clear_on_media_end", false}});
	ASSERT_NE(source, nullptr);
	vuk_set_output_source(0, source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ENDED));
	EXPECT_TRUE(is_blue(frames().wait_for_pixel(32, 32, is_blue)));
	// The wait above is satisfied by a single blue frame, which could date from before the end was
	// drawn. Five more frames in a row show that the picture really stays.
	for (int frame = 0; frame < 5; frame++)
		EXPECT_TRUE(is_blue(frames().next_pixel(32, 32)));
}

TEST_F(media_source, PauseHoldsThePictureAndPositionUntilPlayResumes)
{
	vuk_source *source = show_looping_clip();
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(pause(source));

	const int64_t paused_at = vuk_source_media_get_time(source);
	// The pause can land in either half of the clip, so the held colour is taken as found and the
	// last check waits for the other one.
	const rgba_pixel held = frames().next_pixel(32, 32);
	EXPECT_TRUE(is_red(held) || is_blue(held));
	// Longer than a colour's run at 30 programme frames a second.
	for (int frame = 0; frame < 40; frame++) {
		const rgba_pixel pixel = frames().next_pixel(32, 32);
		// A margin of 0: the frame has to be the very same picture, not just one of the same
		// colour.
		ASSERT_TRUE(plugin_test::near_color(pixel, held.r, held.g, held.b, 0)) << frame;
	}
	EXPECT_EQ(vuk_source_media_get_time(source), paused_at);

	vuk_source_media_play_pause(source, false);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_PLAYING));
	EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_source_media_get_time(source) != paused_at; }));
	EXPECT_TRUE(is_red(held) ? is_blue(frames().wait_for_pixel(32, 32, is_blue))
				 : is_red(frames().wait_for_pixel(32, 32, is_red)));
}

TEST_F(media_source, SeekingWhilePausedShowsThePictureAtTheNewTime)
{
	vuk_source *source = show_looping_clip();
	ASSERT_NE(source, nullptr);
	ASSERT_TRUE(pause(source));

	struct seek_case {
		int64_t ms;
		bool (*colour)(const rgba_pixel &);
	};
	// The targets alternate between the blue half (1500 and 1900 ms) and the red half (200 ms).
	// Each seek after the first thus has to change the colour, so a picture left from the seek
	// before cannot satisfy the wait.
	for (const seek_case c : {seek_case{1500, is_blue}, seek_case{200, is_red}, seek_case{1900, is_blue}}) {
		SCOPED_TRACE(c.ms);
		vuk_source_media_set_time(source, c.ms);
		EXPECT_TRUE(c.colour(frames().wait_for_pixel(32, 32, c.colour)));
		EXPECT_TRUE(vuk_test::wait_until([&] {
			const int64_t time = vuk_source_media_get_time(source);
			// The position may be that of the picture shown, not exactly the time asked for. At
			// ten pictures a second the next one is at most 100 ms on, so 1500 accepts 1500 to
			// 1599.
			return time >= c.ms && time < c.ms + 100;
		})) << vuk_source_media_get_time(source);
		// A new picture was decoded, yet the source must not have started to play.
		EXPECT_EQ(vuk_source_media_get_state(source), VUK_MEDIA_STATE_PAUSED);
	}

	// A seek while playing plays on from the new time.
	vuk_source_media_play_pause(source, false);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_PLAYING));
	vuk_source_media_set_time(source, 0);
	EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
}

TEST_F(media_source, StopClearsThePictureAndRestartPlaysFromTheStart)
{
	vuk_source *source = show_looping_clip();
	ASSERT_NE(source, nullptr);

	vuk_source_media_stop(source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_STOPPED));
	EXPECT_TRUE(is_black(frames().wait_for_pixel(32, 32, is_black)));
	// A stopped source reports no position and no length. The length is checked again after the
	// restart, when the file is known once more.
	EXPECT_EQ(vuk_source_media_get_time(source), 0);
	EXPECT_EQ(vuk_source_media_get_duration(source), 0);

	// Showing the clip has already sent at least one media_started, so the restart is measured
	// against the count at this point.
	const size_t started = count("media_started");
	vuk_source_media_restart(source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_PLAYING));
	EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
	EXPECT_EQ(count("media_started"), started + 1);
	EXPECT_NEAR(double(vuk_source_media_get_duration(source)), 2000.0, 120.0);
}

TEST_F(media_source, OpensOnlyWhileShownWhenItClosesWhenInactive)
{
	const std::string path = make_file(red_then_blue());
	vuk_source *source = play(path, {{"close_when_inactive", true}, {"looping", true}});
	ASSERT_NE(source, nullptr);
	// Five frames give the source time to open the file wrongly before the state is checked.
	for (int frame = 0; frame < 5; frame++)
		frames().next_pixel(0, 0);
	// NONE is the state of a source that has never opened its input. After it has played and been
	// hidden, the same closed source reports STOPPED instead.
	EXPECT_EQ(vuk_source_media_get_state(source), VUK_MEDIA_STATE_NONE);
	EXPECT_EQ(count("media_started"), 0u);

	vuk_set_output_source(0, source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_PLAYING));
	EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
	vuk_set_output_source(0, nullptr);
	EXPECT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_STOPPED));
}

TEST_F(media_source, PlaysAgainFromTheStartWhenShownAgain)
{
	test_media media;
	media.runs = {{255, 0, 0, 3}};
	const std::string path = make_file(media);
	vuk_source *source = play(path);
	ASSERT_NE(source, nullptr);
	// Adds the source's own deactivate signal to the recorder, under the same "media" prefix, so
	// that count() finds it too.
	recorder.listen(vuk_source_get_signal_handler(source), "media", {"deactivate"});
	vuk_set_output_source(0, source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ENDED));
	vuk_set_output_source(0, nullptr);
	// The core's tick must see it hidden, or showing it again is no new activation.
	ASSERT_TRUE(vuk_test::wait_until([&] { return count("deactivate") == 1; }));
	// Taken while the source is hidden, so that only what the second showing brings raises the
	// counts.
	const size_t started = count("media_started");
	const size_t ended = count("media_ended");

	vuk_set_output_source(0, source);
	EXPECT_TRUE(vuk_test::wait_until([&] { return count("media_ended") > ended; }));
	EXPECT_GT(count("media_started"), started);
}

// The pitch of the mix's first channel: sign changes per second in 100 ms windows, from the
// first loud sample on.
class mix_pitch {
      public:
	// Hands the core a pointer to this object, so it must stay where it is until the destructor
	// has removed the callback. The same function and pointer are needed to remove it.
	mix_pitch() { vuk_add_raw_audio_callback(0, nullptr, receive, this); }
	~mix_pitch() { vuk_remove_raw_audio_callback(0, receive, this); }

	bool heard()
	{
		std::lock_guard lock(mutex);
		return loud;
	}

	// The median of the next nine windows, so that a block the loaded machine mixed late does
	// not move it.
	double measure_hz()
	{
		// Remembers how many windows there are already, so that sound from before the call is left
		// out. The inner block frees the mutex before the wait, because the audio callback needs
		// it to add new windows.
		size_t first;
		{
			std::lock_guard lock(mutex);
			first = windows.size();
		}
		vuk_test::wait_until([&] {
			std::lock_guard lock(mutex);
			return windows.size() >= first + 9;
		});
		std::lock_guard lock(mutex);
		// When the sound stops or never comes, the result is 0, which no expected pitch accepts.
		if (windows.size() < first + 9)
			return 0.0;
		std::vector<double> measured(windows.begin() + long(first), windows.begin() + long(first) + 9);
		std::sort(measured.begin(), measured.end());
		// Index 4 is the middle of nine sorted values, so up to four windows may be wrong without
		// taking the result out of the range of the good ones.
		return measured[4];
	}

      private:
	// 100 ms at the 48000 samples a second that receive() reckons with.
	static constexpr uint32_t window_frames = 4800;

	// Called by the core with each block of mixed sound. Windows run on across blocks, so the
	// sample count, the crossings and the last sign are kept in the object.
	static void receive(void *param, size_t, audio_data *data)
	{
		auto *self = static_cast<mix_pitch *>(param);
		const auto *samples = reinterpret_cast<const float *>(data->data[0]);
		std::lock_guard lock(self->mutex);
		for (uint32_t i = 0; i < data->frames; i++) {
			// Skips the silence before the sound begins. Once loud is set, quiet samples count
			// too, since a sine passes through zero twice in each period.
			if (!self->loud && std::fabs(samples[i]) < 0.1f)
				continue;
			self->loud = true;
			const bool positive = samples[i] >= 0.0f;
			if (positive != self->positive)
				self->crossings++;
			self->positive = positive;
			if (++self->frames == window_frames) {
				// A sine changes sign twice in each period, hence the division by 2. At 440 Hz a
				// window holds 88 changes: 88 / 2 * 48000 / 4800 = 440. One change more or less
				// moves the result by 5 Hz, which the 3 percent margin of the test covers.
				self->windows.push_back(double(self->crossings) / 2.0 * 48000.0 / window_frames);
				self->frames = 0;
				self->crossings = 0;
			}
		}
	}

	std::mutex mutex;
	bool loud = false;
	bool positive = false;
	uint32_t frames = 0;
	uint32_t crossings = 0;
	std::vector<double> windows;
};

TEST_F(media_source, SoundPlaysAtThePitchOfItsSpeed)
{
	struct speed_case {
		int percent;
		double hz;
	};
	for (const speed_case c : {speed_case{100, 440.0}, speed_case{200, 880.0}}) {
		SCOPED_TRACE(c.percent);
		test_media media;
		// At double speed the 30 seconds pass in 15, which still leaves ample time for the nine
		// windows of 100 ms that are measured.
		media.audio_seconds = 30.0;
		const std::string path = make_file(media, "tone-" + std::to_string(c.percent) + ".mkv");
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "local_file", path.c_str());
		vuk_data_set_int(settings, "speed_percent", c.percent);
		vuk_source *source = create_source("ffmpeg_source", "Tone", settings);
		vuk_data_release(settings);
		ASSERT_NE(source, nullptr);
		// A new one for each speed, so that neither the loud flag nor old windows carry over. It
		// is registered before the source is shown and so hears the tone from its start.
		mix_pitch mix;
		vuk_set_output_source(1, source);
		ASSERT_TRUE(vuk_test::wait_until([&] { return mix.heard(); }));
		// The length is that of the file and does not shrink to 15 seconds when the speed doubles.
		EXPECT_NEAR(vuk_source_media_get_duration(source), 30000, 100);
		// The margin is 13.2 Hz at normal speed and 26.4 Hz at double speed, far too little for
		// one pitch to pass as the other.
		EXPECT_NEAR(mix.measure_hz(), c.hz, c.hz * 0.03);
		// Takes this tone out of the mix, where it would otherwise sound together with that of the
		// next case.
		vuk_set_output_source(1, nullptr);
	}
}

TEST_F(media_source, AnInputItCannotOpenIsAWarningAndAnError)
{
	const std::string garbage = folder.file("garbage.mp4");
	// The stream is a temporary, closed at the end of the statement, so the text is on disk before
	// the source opens the file.
	std::ofstream(garbage) << "this is no media file at all";
	for (const std::string &path : {folder.file("missing.mkv"), garbage}) {
		SCOPED_TRACE(path);
		vuk_source *source = play(path);
		// A source whose input cannot be opened is still created; the failure shows only in its
		// state and in the log.
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
		EXPECT_EQ(vuk_source_media_get_duration(source), 0);
		const std::string prefix = "[media-sources] Cannot open '" + path + "': ";
		EXPECT_TRUE(vuk_test::wait_until([&] {
			for (const std::string &line : log.warnings_and_errors())
				if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size())
					return true;
			return false;
		}));
		EXPECT_TRUE(is_black(frames().next_pixel(32, 32)));
		vuk_set_output_source(0, nullptr);
	}
}

TEST_F(media_source, AFileMadeAfterAFailedOpenPlaysOnTheNextUpdate)
{
	const std::string path = folder.file("later.mkv");
	vuk_source *source = play(path, {{"clear_on_media_end", false}});
	ASSERT_NE(source, nullptr);
	vuk_set_output_source(0, source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));

	test_media media;
	media.runs = {{0, 0, 255, 3}};
	ASSERT_TRUE(write_test_media(path, media));
	// The settings go back unchanged: the update itself must make the source try the file again.
	// Since clear_on_media_end is off, the blue picture stays to be seen even if the short clip
	// has already ended.
	vuk_data *settings = vuk_source_get_settings(source);
	vuk_source_update(source, settings);
	vuk_data_release(settings);
	EXPECT_TRUE(is_blue(frames().wait_for_pixel(32, 32, is_blue)));
	EXPECT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ENDED));
}

TEST_F(media_source, AMissingLocalFileIsListedAndItsReplacementPlays)
{
	const std::string gone = folder.file("gone.mkv");
	vuk_source *source = play(gone);
	ASSERT_NE(source, nullptr);
	vuk_missing_files_t *files = vuk_source_get_missing_files(source);
	ASSERT_EQ(vuk_missing_files_count(files), 1u);
	// The entry belongs to the list, so it is used only before the list is destroyed. The list
	// itself is the caller's to destroy.
	vuk_missing_file_t *file = vuk_missing_files_get_file(files, 0);
	EXPECT_STREQ(vuk_missing_file_get_path(file), gone.c_str());
	EXPECT_STREQ(vuk_missing_file_get_source_name(file), "Media");

	const std::string found = make_file(red_then_blue(), "found.mkv");
	// Does what choosing a replacement does: the callback writes the new path into the source's
	// settings, as checked below.
	vuk_missing_file_issue_callback(file, found.c_str());
	vuk_missing_files_destroy(files);
	vuk_data *settings = vuk_source_get_settings(source);
	EXPECT_STREQ(vuk_data_get_string(settings, "local_file"), found.c_str());
	vuk_data_release(settings);
	// The core hands the new settings to the source on its next tick.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		// A list does not follow later changes, so each try asks for a new one and destroys it.
		vuk_missing_files_t *left = vuk_source_get_missing_files(source);
		const size_t count = vuk_missing_files_count(left);
		vuk_missing_files_destroy(left);
		return count == 0;
	}));

	// A stream address is never a missing file.
	vuk_data *stream = vuk_data_create();
	vuk_data_set_bool(stream, "is_local_file", false);
	vuk_data_set_string(stream, "input", "rtmp://127.0.0.1:1/none");
	vuk_source *network = create_source("ffmpeg_source", "Stream", stream);
	vuk_data_release(stream);
	ASSERT_NE(network, nullptr);
	files = vuk_source_get_missing_files(network);
	EXPECT_EQ(vuk_missing_files_count(files), 0u);
	vuk_missing_files_destroy(files);
}

TEST_F(media_source, AStreamThatIsLostPlaysAgainWhenItComesBack)
{
	struct drop_case {
		stream_drop drop;
		bool clear_on_media_end;
		const char *reason;
	};
	// Each way of losing the stream has its own reason in the log. The case that clears the
	// picture is the clean end; the two others keep the last picture.
	const drop_case cases[] = {{stream_drop::close, false, "Input/output error"},
				   {stream_drop::end_cleanly, true, "the stream ended"},
				   {stream_drop::go_silent, false, "no data for 10 s"}};
	const std::string red = make_stream({255, 0, 0, 100}, "red.ts");
	// Long, so that a slow machine still sees it before it stalls at its end.
	const std::string blue = make_stream({0, 0, 255, 750}, "blue.ts");
	for (const drop_case &c : cases) {
		SCOPED_TRACE(c.reason);
		// The log is not cleared between the cases. Their messages are told apart by the server's
		// address, which carries the port the system gave it.
		loopback_stream_server server;
		server.serve_next(red, c.drop);
		recorder.clear();
		vuk_source *source =
			play_stream("Stream", server.url(), 1, {{"clear_on_media_end", c.clear_on_media_end}});
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		// A cleared picture could go before this thread looks: the loss below proves it played.
		if (!c.clear_on_media_end) {
			EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
		}
		EXPECT_TRUE(wait_for_log(LOG_WARNING, "[media-sources] Lost the stream '" + server.url() + "' (" +
							      c.reason + "): reconnecting in 1 s"));

		// The server refuses it twice: each is a retry, told once in the log and shown in the properties.
		ASSERT_TRUE(vuk_test::wait_until([&] { return server.connections() >= 3; }));
		EXPECT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
		const std::string refused = "Server returned 5XX Server Error reply";
		// However many attempts are refused, this warning must appear once, so that a server that
		// stays down does not fill the log.
		EXPECT_EQ(warnings_starting("[media-sources] Cannot open '" + server.url() + "': " + refused +
					    "; trying again in 1 s"),
			  1u);
		// The properties are built at the moment of asking, so the error is looked for in a fresh
		// set now and in another one after the reconnection.
		vuk_properties *props = vuk_source_properties(source);
		plugin_test::expect_warning_text(
			props, "playback_error",
			("Cannot play this input: " + refused + ". Trying again after the reconnect delay.").c_str());
		vuk_properties_destroy(props);
		if (c.clear_on_media_end) {
			EXPECT_TRUE(is_black(frames().wait_for_pixel(32, 32, is_black)));
		} else {
			// The frame is taken after the retries, so the red picture has outlived both the loss
			// and the refused attempts.
			EXPECT_TRUE(is_red(frames().next_pixel(32, 32)));
		}
		// Refused attempts are not told as a new start.
		EXPECT_EQ(count("media_started"), 1u);

		// Going silent after the blue bytes keeps the connection open, so no second loss comes
		// right behind the last picture.
		server.serve_next(blue, stream_drop::go_silent);
		EXPECT_TRUE(is_blue(frames().wait_for_pixel(32, 32, is_blue)));
		EXPECT_EQ(vuk_source_media_get_state(source), VUK_MEDIA_STATE_PLAYING);
		EXPECT_EQ(count("media_started"), 2u);
		// Losing a stream is not its end: media_ended is never sent, not even when the server
		// closed the stream properly.
		EXPECT_EQ(count("media_ended"), 0u);
		EXPECT_TRUE(wait_for_log(LOG_INFO, "[media-sources] Reconnected to '" + server.url() + "'"));
		props = vuk_source_properties(source);
		EXPECT_EQ(vuk_properties_get(props, "playback_error"), nullptr);
		vuk_properties_destroy(props);
		// The source goes before the server at the end of this pass, so it makes no further
		// attempts at an address nobody serves.
		remove(source);
	}
}

// Each waits an hour to reconnect: only a wait that gives way at once lets these finish.
// A login or passphrase in a stream's address stays out of the log.
TEST_F(media_source, TheLogNamesAStreamWithoutItsLoginOrQuery)
{
	loopback_stream_server server;
	const std::string plain = server.url();
	// Puts a login after the scheme and a query at the end, while the server stays the same one.
	// It was given nothing to serve and answers 503, which brings about the warning that must
	// carry the plain address.
	const std::string address =
		"http://viewer:hunter2@" + plain.substr(std::string("http://").size()) + "?passphrase=hunter2";
	vuk_source *source = play_stream("Stream", address, 1, {});
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(vuk_test::wait_until(
		[&] { return warnings_starting("[media-sources] Cannot open '" + plain + "': ") > 0; }));
	for (const std::string &line : log.warnings_and_errors())
		EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

// Whether something takes connections on the loopback port.
bool accepts_on(uint16_t port)
{
	const int fd = plugin_test::loopback_connection(port);
	if (fd >= 0)
		close(fd);
	return fd >= 0;
}

// A shared collection's input reads no other file through a protocol that wraps one.
TEST_F(media_source, ANetworkInputRefusesTheProtocolsThatReadLocalFiles)
{
	const std::string clip = make_file(red_then_blue());
	// The clip behind each address exists and can be played, so an error can only come from
	// refusing the protocol, not from a file that is missing or broken.
	const std::string inputs[] = {"concat:" + clip + "|" + clip, "file:" + clip, "subfile,,0,0,:" + clip};
	for (const std::string &input : inputs) {
		SCOPED_TRACE(input);
		// The delay of 3600 seconds means that no second attempt falls within the test.
		vuk_source *source = play_stream("Refused", input, 3600);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
		// The recorder is not cleared between the inputs, so none of them may have started.
		EXPECT_EQ(count("media_started"), 0u);
		remove(source);
	}
}

TEST_F(media_source, ALocalFileIsARegularFileThatExists)
{
	const std::string clip = make_file(red_then_blue());
	struct refused_case {
		std::string path;
		const char *error;
	};
	// The first path names files that exist, but only if read as a protocol; as a local file it is
	// one odd name that does not exist. The second exists but is a folder.
	const refused_case cases[] = {
		{"concat:" + clip + "|" + clip, "the file does not exist"},
		{folder.path(), "it is not a regular file"},
	};
	for (const refused_case &c : cases) {
		SCOPED_TRACE(c.path);
		vuk_source *source = play(c.path);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
		EXPECT_TRUE(wait_for_log(LOG_WARNING, "[media-sources] Cannot open '" + c.path + "': " + c.error));
		remove(source);
	}
}

// A listening address opens a port on this computer: never from a loaded collection, only once the
// user has entered it.
TEST_F(media_source, AListeningAddressOpensOnlyOnceEnteredInTheProperties)
{
	const uint16_t loaded_port = plugin_test::free_loopback_port();
	const std::string loaded = "tcp://127.0.0.1:" + std::to_string(loaded_port) + "?listen=1";
	vuk_source *source = play_stream("Listening", loaded, 3600);
	ASSERT_NE(source, nullptr);
	vuk_set_output_source(0, source);
	ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
	EXPECT_EQ(warnings_starting("[media-sources] Cannot open '" + loaded +
				    "': an address that waits for callers opens a port on this computer"),
		  0u)
		<< "the log leaves the query out";
	// The same message with the query cut off must be there exactly once. Together with the check
	// above, this shows both that the address was refused and that its query was left out.
	EXPECT_EQ(warnings_starting("[media-sources] Cannot open 'tcp://127.0.0.1:" + std::to_string(loaded_port) +
				    "': an address that waits for callers opens a port on this computer"),
		  1u);
	// The error state alone would not prove that the port stayed closed, so a connection is tried.
	EXPECT_FALSE(accepts_on(loaded_port));

	const uint16_t entered_port = plugin_test::free_loopback_port();
	vuk_data *entered = vuk_data_create();
	// Only the address is given. The update has to keep the other settings, above all
	// is_local_file, which is true by default and would make the source ignore this input.
	vuk_data_set_string(entered, "input",
			    ("tcp://127.0.0.1:" + std::to_string(entered_port) + "?listen=1").c_str());
	vuk_source_update(source, entered);
	vuk_data_release(entered);
	EXPECT_TRUE(vuk_test::wait_until([&] { return accepts_on(entered_port); }));
	remove(source);
}

TEST_F(media_source, StopsWaitingToReconnectWhenDestroyedHiddenOrChanged)
{
	enum class interruption { destroy, destroy_while_opening, hide, change_input, change_delay };
	const std::string clip = make_file(red_then_blue());
	const interruption cases[] = {interruption::destroy, interruption::destroy_while_opening, interruption::hide,
				      interruption::change_input, interruption::change_delay};
	for (const interruption how : cases) {
		// The number makes the name unique to each case. The log keeps lines from the cases
		// before, and the wait for the "destroyed" line must not find one of those.
		const std::string name = "Waiting " + std::to_string(int(how));
		SCOPED_TRACE(name);
		loopback_stream_server server;
		// Has to come before the source exists: whether a connection is answered is fixed when it
		// is accepted. The source is then stuck inside its first request instead of waiting for
		// the next attempt.
		if (how == interruption::destroy_while_opening)
			server.answer_nothing();
		vuk_source *source =
			play_stream(name, server.url(), 3600, {{"close_when_inactive", how == interruption::hide}});
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
		ASSERT_TRUE(vuk_test::wait_until([&] { return server.connections() >= 1; }));
		// A request that gets no answer has not failed yet, so that case never reaches the error
		// state and only the connection is waited for.
		if (how != interruption::destroy_while_opening) {
			ASSERT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_ERROR));
		}

		// This reference outlives the source in the cases that destroy it and is released after
		// the switch in all of them.
		vuk_data *settings = vuk_source_get_settings(source);
		switch (how) {
		case interruption::destroy:
		case interruption::destroy_while_opening:
			remove(source);
			EXPECT_TRUE(wait_for_log(LOG_DEBUG, "source '" + name + "' destroyed"));
			break;
		case interruption::hide:
			vuk_set_output_source(0, nullptr);
			EXPECT_TRUE(wait_for_state(source, VUK_MEDIA_STATE_STOPPED));
			break;
		case interruption::change_input:
			// The reconnect wait must give way to the new input: red appears although the delay is
			// still 3600 seconds.
			vuk_data_set_bool(settings, "is_local_file", true);
			vuk_data_set_string(settings, "local_file", clip.c_str());
			vuk_source_update(source, settings);
			EXPECT_TRUE(is_red(frames().wait_for_pixel(32, 32, is_red)));
			EXPECT_EQ(vuk_source_media_get_state(source), VUK_MEDIA_STATE_PLAYING);
			break;
		case interruption::change_delay:
			vuk_data_set_int(settings, "reconnect_delay_sec", 1);
			vuk_source_update(source, settings);
			// Three connections mean that two more attempts followed the first, so the new delay
			// of one second replaced the hour already being waited for.
			EXPECT_TRUE(vuk_test::wait_until([&] { return server.connections() >= 3; }));
			break;
		}
		vuk_data_release(settings);
		// The two destroying cases have removed their source already, and remove() works only on
		// one that is still in the list.
		if (how != interruption::destroy && how != interruption::destroy_while_opening)
			remove(source);
	}
}

} // namespace
