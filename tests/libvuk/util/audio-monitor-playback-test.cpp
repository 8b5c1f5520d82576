// A monitor's device side against a scripted device: one line per failed opening step, silent
// resets after failed device calls, recovery, volume and mute, and channel masks.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/util/audio-monitor-playback-internal.hpp"
#include "libvuk/util/audio-monitoring.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace libvuk::audio;

// A scripted backend stands in for the sound system, so that any step of opening or playing can be
// made to fail on demand. The fakes ask the global script whether their step fails, and record
// there what reached the device. Tests set the script, send blocks through audio_monitor_play,
// then check the log, the playback state and the recorded samples. The fixture resets the script
// and installs the factory before each test and removes the factory afterwards.
enum step {
	enumerator,
	get_device,
	activate,
	mix,
	initialize,
	buffer_size,
	render_client,
	start,
	queued,
	get_buffer,
	release,
	no_step
};

struct Script {
	// One step fails at a time; no_step is not asked for by any fake, so with it everything
	// succeeds.
	step failing = no_step;
	int error = ENODEV;
	mix_format format = {48000, 2, front_left | front_right};
	// Counts attempts, including those that fail at get_device.
	int opens = 0;
	// Interleaved samples from releases not marked silent; one stereo block of 1024 frames adds
	// 2048.
	std::vector<float> played;
	// One flag for each successful release, in order.
	std::vector<bool> silent;
	std::vector<float> buffer;

	int at(step s) const { return failing == s ? error : 0; }
};

// Global because the factory is a plain function and the monitor creates the devices itself, which
// leaves no other way to hand them the script.
Script script;

class ScriptedDevice final : public playback_device {
      public:
	// The step needs its qualifier here, since inside the class the bare name means the method.
	int activate() override { return script.at(step::activate); }
	int get_mix_format(mix_format &format) override
	{
		format = script.format;
		return script.at(mix);
	}
	int initialize(uint64_t, const mix_format &) override { return script.at(step::initialize); }
	int get_buffer_size(uint32_t &frames) override
	{
		frames = 48000;
		return script.at(buffer_size);
	}
	int get_render_client() override { return script.at(render_client); }
	int start() override { return script.at(step::start); }
	int stop() override { return 0; }
	int get_queued_frames(uint32_t &frames) override
	{
		// An empty queue leaves the whole 48000-frame buffer free for the next block.
		frames = 0;
		return script.at(queued);
	}
	int get_buffer(uint32_t frames, float *&data) override
	{
		// The filler -9 lies outside the samples the tests send, so a slot the monitor failed to
		// write would stand out. The storage belongs to the script and stays valid until the next
		// get_buffer.
		script.buffer.assign(size_t(frames) * script.format.channels, -9.0f);
		data = script.buffer.data();
		return script.at(step::get_buffer);
	}
	int release_buffer(uint32_t frames, bool silent) override
	{
		// Failing before anything is recorded means that a block whose release fails does not
		// count as played.
		if (int error = script.at(release))
			return error;
		script.silent.push_back(silent);
		if (!silent)
			script.played.insert(script.played.end(), script.buffer.begin(),
					     script.buffer.begin() + frames * script.format.channels);
		return 0;
	}
};

class ScriptedBackend final : public device_backend {
      public:
	int open(const std::string &id, std::unique_ptr<playback_device> &device) override
	{
		script.opens++;
		if (int error = script.at(get_device))
			return error;
		// An unknown id gives ENOENT, which the log shows as 00000002, distinct from the scripted
		// ENODEV.
		if (id != "default" && id != "speakers")
			return ENOENT;
		device = std::make_unique<ScriptedDevice>();
		return 0;
	}
	int enumerate(std::vector<device_entry> &devices) override
	{
		devices = {{"Speakers", "speakers"}};
		return 0;
	}
	int default_id(std::string &id) override
	{
		id = "speakers";
		return 0;
	}
};

int scripted_factory(std::unique_ptr<device_backend> &backend)
{
	if (int error = script.at(enumerator))
		return error;
	backend = std::make_unique<ScriptedBackend>();
	return 0;
}

class MonitorPlayback : public ::testing::Test {
      protected:
	void SetUp() override
	{
		script = Script{};
		set_device_backend_factory(scripted_factory);
	}
	void TearDown() override { set_device_backend_factory(nullptr); }

	monitor_facts facts(const char *device = "default") const
	{
		return {"Mic", device, {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO}, 1.0f, false, false, 0,
			0,     0};
	}

	// A stereo block of 1024 frames: left 0.5, right -0.25.
	void play(monitor_playback &playback, const monitor_facts &f, bool muted = false)
	{
		// The samples are members because the block holds bare pointers to them, which must stay
		// valid during the call.
		left.assign(1024, 0.5f);
		right.assign(1024, -0.25f);
		audio_data block = {};
		block.data[0] = reinterpret_cast<uint8_t *>(left.data());
		block.data[1] = reinterpret_cast<uint8_t *>(right.data());
		block.frames = 1024;
		block.timestamp = 1000;
		audio_monitor_play(playback, f, block, muted);
	}

	log_capture log;
	std::vector<float> left, right;
};

TEST_F(MonitorPlayback, LogsTheFailedOpeningStepOncePerAttempt)
{
	// Codes are logged as eight hexadecimal digits: EACCES is 13 and reads 0000000D, EPIPE is 32
	// and reads 00000020.
	const struct {
		step failing;
		int error;
		const char *line;
	} cases[] = {
		{enumerator, EIO, "Failed to create device enumerator: 00000005"},
		{get_device, ENODEV, "Failed to get device: 00000013"},
		{activate, EACCES, "Failed to activate device: 0000000D"},
		{mix, EINVAL, "Failed to get mix format: 00000016"},
		{initialize, EBUSY, "Failed to initialize: 00000010"},
		{buffer_size, EIO, "Failed to get buffer size: 00000005"},
		{render_client, ENOMEM, "Failed to get render client: 0000000C"},
		{start, EPIPE, "Failed to start audio: 00000020"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		script = Script{};
		script.failing = c.failing;
		script.error = c.error;
		log.lines.clear();
		monitor_playback playback;
		play(playback, facts());
		// The second block shows that a failed opening is tried again with the next block, and
		// logged again.
		play(playback, facts());
		const std::string line = std::string("[audio monitoring: 'Mic'] audio_monitor_init_device: ") + c.line;
		EXPECT_EQ(log.texts(LOG_WARNING), (std::vector<std::string>{line, line}));
		EXPECT_EQ(playback.client, nullptr);
		EXPECT_TRUE(script.played.empty());

		// Once the device answers again the next block plays.
		script.failing = no_step;
		play(playback, facts());
		EXPECT_EQ(log.lines.size(), 2u);
		EXPECT_NE(playback.client, nullptr);
		// 1024 frames of two channels make 2048 samples, so just the third block was played; the
		// two that met a failure are lost, not kept for later.
		EXPECT_EQ(script.played.size(), 2048u);
	}
}

TEST_F(MonitorPlayback, OpensAnotherDeviceByIdAndRefusesAnUnknownOne)
{
	monitor_playback playback;
	ASSERT_TRUE(audio_monitor_init_device(playback, facts("speakers")));
	monitor_playback other;
	EXPECT_FALSE(audio_monitor_init_device(other, facts("headphones")));
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{
			  "[audio monitoring: 'Mic'] audio_monitor_init_device: Failed to get device: 00000002"});
}

TEST_F(MonitorPlayback, ResetsSilentlyAfterAFailedDeviceCallAndReopens)
{
	// These steps come after opening, so the first block must succeed before the failure is
	// switched on.
	for (step failing : {queued, get_buffer, release}) {
		SCOPED_TRACE(int(failing));
		script = Script{};
		monitor_playback playback;
		play(playback, facts());
		ASSERT_EQ(script.opens, 1);
		script.failing = failing;
		play(playback, facts());
		EXPECT_EQ(playback.client, nullptr);
		EXPECT_EQ(playback.resampler, nullptr);
		script.failing = no_step;
		play(playback, facts());
		// The failing block drops the client without reopening it; the block after that makes the
		// second open.
		EXPECT_EQ(script.opens, 2);
		EXPECT_EQ(script.played.size(), 2 * 2048u);
	}
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(MonitorPlayback, AppliesTheVolumeAndPlaysMutedBlocksAsSilence)
{
	monitor_playback playback;
	monitor_facts f = facts();
	f.volume = 0.5f;
	play(playback, f);
	ASSERT_EQ(script.played.size(), 2048u);
	// Samples are interleaved, left first: 0.5 * 0.5 is 0.25 and -0.25 * 0.5 is -0.125.
	EXPECT_FLOAT_EQ(script.played[0], 0.25f);
	EXPECT_FLOAT_EQ(script.played[1], -0.125f);

	play(playback, f, true);
	// A muted block still goes to the device, flagged silent, so the stream keeps running while
	// the played samples stay at 2048.
	EXPECT_EQ(script.silent, (std::vector<bool>{false, true}));
	EXPECT_EQ(script.played.size(), 2048u);
}

TEST_F(MonitorPlayback, HoldsBackAudioAheadOfTheSourcesVideo)
{
	monitor_playback playback;
	monitor_facts f = facts();
	f.has_video = true;
	f.video_ts = 1;
	play(playback, f);
	// A block at 1000 ns against a video frame at 1 ns is in step: played.
	EXPECT_EQ(script.played.size(), 2048u);

	// 200 ms ahead of the video: held in the delay buffer.
	f.sync_offset = 200000000;
	play(playback, f);
	EXPECT_EQ(script.played.size(), 2048u);
	// The block has moved into the delay buffer, so it is kept rather than dropped.
	EXPECT_GT(playback.sync.delay_buffer.size, 0u);

	// Unbuffered, decoupled sources are never held.
	f.unbuffered_and_decoupled = true;
	play(playback, f);
	// The total grows by one block: the new one goes straight through and the held one is not
	// played with it.
	EXPECT_EQ(script.played.size(), 2 * 2048u);
}

// The resampler reports its own failure; the monitor adds no line of its own.
TEST_F(MonitorPlayback, RefusesAFormatItCannotConvertToWithoutALine)
{
	// Reading this format succeeds; the opening fails later, when the resampler is set up for
	// seven channels without a mask.
	script.format = {48000, 7, 0};
	monitor_playback playback;
	EXPECT_FALSE(audio_monitor_init_device(playback, facts()));
	EXPECT_TRUE(log.texts(LOG_WARNING).empty());
	EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{"swr_alloc_set_opts failed"});
}

// "default" stands for the default device's id, read through the device layer each call.
TEST_F(MonitorPlayback, MatchesDeviceIdsWithDefaultResolved)
{
	// The expected result is the same whichever side holds "default", and a null id on either side
	// does not match.
	const struct {
		const char *first, *second;
		bool match;
	} cases[] = {
		{"speakers", "speakers", true}, {"default", "speakers", true},    {"speakers", "default", true},
		{"default", "default", true},   {"default", "headphones", false}, {"speakers", "headphones", false},
		{nullptr, "speakers", false},   {"speakers", nullptr, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(audio_device_ids_match(c.first, c.second), c.match)
			<< (c.first ? c.first : "null") << " " << (c.second ? c.second : "null");

	// Without a device layer the default reads as empty.
	script.failing = enumerator;
	// The factory now fails, so "default" resolves to an empty id that differs from "speakers",
	// and the failed lookup logs nothing.
	EXPECT_FALSE(audio_device_ids_match("default", "speakers"));
	EXPECT_TRUE(log.lines.empty());
}

TEST(MonitorChannelMask, MapsKnownMasksAndFallsBackToTheChannelCount)
{
	// Different masks can end in the same layout: 0x107 and 0x33 both give 4.0 for four channels,
	// 0xff and 0x63f both give 7.1 for eight.
	const struct {
		uint32_t mask, channels;
		speaker_layout layout;
	} cases[] = {
		{0x0b, 3, SPEAKERS_2POINT1},  {0x3f, 6, SPEAKERS_5POINT1},  {0xff, 8, SPEAKERS_7POINT1},
		{0x107, 4, SPEAKERS_4POINT0}, {0x10f, 5, SPEAKERS_4POINT1}, {0x3, 2, SPEAKERS_STEREO},
		{0x4, 1, SPEAKERS_MONO},      {0x63f, 8, SPEAKERS_7POINT1}, {0x33, 4, SPEAKERS_4POINT0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(speaker_layout_from_mask(c.mask, c.channels), c.layout) << std::hex << c.mask;
}

} // namespace
