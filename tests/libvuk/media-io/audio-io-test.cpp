// The audio output pipe: block times, clamping and NaN, consumer order, conversion, refusals.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/audio-io.h"
#include "libvuk/util/threading.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs a real audio output against a Pipe that acts as its input and keeps a record of what
// happened. For a block the output calls Pipe::input, which notes the times and the active mixes
// and writes the pattern; if that returns true, the connected consumers get the block through
// Pipe::consume. The input runs on the output's own thread, so both callbacks work under the
// Pipe's mutex and tests wait for enough records before they check them. Pipe's constructor opens
// the output and consumers connect later, so early blocks may reach nobody.
struct block_call {
	uint64_t start, end;
	uint32_t active;
};

// One call of consume. Four samples of the first plane are kept, as many as the longest pattern
// here has, and block is the index of the matching entry in calls.
struct delivery {
	std::string consumer;
	size_t mix;
	uint32_t frames;
	uint64_t timestamp;
	std::vector<float> first_samples;
	bool has_plane1;
	size_t block; // the input call that wrote it
};

// Input and consumers in one place: the input writes a fixed pattern, consumers record blocks.
struct Pipe {
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<block_call> calls;
	std::vector<delivery> deliveries;
	// Written to the start of the first plane only, so it must not be longer than the 1024 frames
	// of a block.
	std::vector<float> pattern = {0.25f};
	bool produce = true;
	std::string thread_name;
	audio_t *audio = nullptr;

	// The timestamp is set 5 past the start so that a consumer's timestamp shows whether it came
	// from the input or from the block's start. Returning false makes the output drop the block.
	static bool input(void *param, uint64_t start, uint64_t end, uint64_t *new_ts, uint32_t active,
			  audio_output_data *mixes)
	{
		auto *self = static_cast<Pipe *>(param);
		std::lock_guard lock(self->mutex);
		self->calls.push_back({start, end, active});
		self->thread_name = os_get_thread_name();
		// All mixes get the pattern, whatever active says, so a consumer sees the same samples on
		// whichever mix it connects to.
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (size_t i = 0; i < self->pattern.size(); i++)
				mixes[mix].data[0][i] = self->pattern[i];
		*new_ts = start + 5;
		self->changed.notify_all();
		return self->produce;
	}

	struct Consumer {
		Pipe *pipe;
		std::string name;
	};

	// The newest entry in calls is taken as the block being delivered, which holds because a
	// block's consumers run before the input is asked for the next one. Reading the data as float
	// is right only while no consumer asks for another sample format.
	static void consume(void *param, size_t mix, audio_data *data)
	{
		auto *consumer = static_cast<Consumer *>(param);
		Pipe *self = consumer->pipe;
		std::lock_guard lock(self->mutex);
		const auto *samples = reinterpret_cast<const float *>(data->data[0]);
		self->deliveries.push_back({consumer->name, mix, data->frames, data->timestamp,
					    std::vector<float>(samples, samples + 4), data->data[1] != nullptr,
					    self->calls.size() - 1});
		self->changed.notify_all();
	}

	// The output is opened in the body, when the mutex, the lists and the pattern already exist,
	// because input may be called from then on.
	explicit Pipe(speaker_layout speakers = SPEAKERS_STEREO)
	{
		const audio_output_info info = {"Audio", 48000, AUDIO_FORMAT_FLOAT_PLANAR, speakers, input, this};
		EXPECT_EQ(audio_output_open(&audio, &info), AUDIO_OUTPUT_SUCCESS);
	}
	// The members are destroyed only after this body, so a callback that runs until the close
	// still finds the mutex and the lists.
	~Pipe() { audio_output_close(audio); }

	// The condition is checked with the mutex held, so it must not lock it again. The lock is gone
	// on return and more records may arrive, so callers lock once more before reading. The result
	// is false if 60 seconds pass first.
	template <typename Condition> bool wait(Condition condition)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, 60s, [&] { return condition(); });
	}
};

TEST(AudioOutput, RefusesInvalidInfo)
{
	const audio_output_info valid = {"Audio",         48000,       AUDIO_FORMAT_FLOAT_PLANAR,
					 SPEAKERS_STEREO, Pipe::input, nullptr};
	// Each copy breaks a single field, so each refusal can be put down to that field.
	audio_output_info cases[4] = {valid, valid, valid, valid};
	cases[0].format = AUDIO_FORMAT_UNKNOWN;
	cases[1].name = nullptr;
	cases[2].samples_per_sec = 0;
	cases[3].speakers = SPEAKERS_UNKNOWN;
	for (const audio_output_info &info : cases) {
		audio_t *audio = nullptr;
		EXPECT_EQ(audio_output_open(&audio, &info), AUDIO_OUTPUT_INVALIDPARAM);
		EXPECT_EQ(audio, nullptr);
	}
}

TEST(AudioOutput, ReportsItsLayout)
{
	Pipe pipe(SPEAKERS_5POINT1);
	EXPECT_EQ(audio_output_get_channels(pipe.audio), 6u);
	EXPECT_EQ(audio_output_get_planes(pipe.audio), 6u);
	// The size is that of one frame in one plane: a 4-byte float, not 24 bytes for all six
	// channels.
	EXPECT_EQ(audio_output_get_block_size(pipe.audio), 4u);
	EXPECT_EQ(audio_output_get_sample_rate(pipe.audio), 48000u);
	EXPECT_STREQ(audio_output_get_info(pipe.audio)->name, "Audio");
	EXPECT_FALSE(audio_output_active(nullptr));
	EXPECT_EQ(audio_output_get_channels(nullptr), 0u);
	audio_output_close(nullptr);
}

// Each block ends 1024 frames of audio time after the first block's start, counted from the start.
TEST(AudioOutput, TimesBlocksFromTheSampleCount)
{
	Pipe pipe;
	ASSERT_TRUE(pipe.wait([&] { return pipe.calls.size() >= 4; }));
	std::lock_guard lock(pipe.mutex);
	const uint64_t origin = pipe.calls[0].start;
	// 1024 frames at 48000 Hz last 21333333.3 ns. The third end is exactly 64000000, whereas
	// adding a truncated 21333333 three times would give 63999999, so the rounding must not build
	// up from block to block.
	const uint64_t ends[] = {21333333, 42666666, 64000000, 85333333};
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(pipe.calls[i].end - origin, ends[i]) << i;
		if (i) {
			EXPECT_EQ(pipe.calls[i].start, pipe.calls[i - 1].end) << i;
		}
		EXPECT_EQ(pipe.calls[i].active, 0u);
	}
	EXPECT_EQ(pipe.thread_name, "audio-io: audio thread");
}

TEST(AudioOutput, ClampsForConsumersAndKeepsTheUnclampedCopyForClipping)
{
	Pipe pipe;
	pipe.pattern = {1.5f, -1.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
	Pipe::Consumer clamped{&pipe, "clamped"}, clipping{&pipe, "clipping"};
	// The 0 and the UNKNOWN values leave rate, format and layout as they are; the final true asks
	// for the unclamped samples.
	const audio_convert_request allow = {0, AUDIO_FORMAT_UNKNOWN, SPEAKERS_UNKNOWN, true};
	ASSERT_TRUE(audio_output_connect(pipe.audio, 0, nullptr, Pipe::consume, &clamped));
	ASSERT_TRUE(audio_output_connect(pipe.audio, 0, &allow, Pipe::consume, &clipping));
	ASSERT_TRUE(pipe.wait([&] { return pipe.deliveries.size() >= 2; }));

	std::lock_guard lock(pipe.mutex);
	// Which consumer the first two deliveries belong to depends on how the connects fall between
	// blocks, so the expectation is chosen by name.
	for (size_t i = 0; i < 2; i++) {
		const delivery &d = pipe.deliveries[i];
		EXPECT_EQ(d.frames, 1024u);
		EXPECT_TRUE(d.has_plane1);
		if (d.consumer == "clamped") {
			EXPECT_EQ(d.first_samples, (std::vector<float>{1.0f, -1.0f, 0.0f, 0.25f}));
		}
		if (d.consumer == "clipping") {
			EXPECT_EQ(d.first_samples[0], 1.5f);
			EXPECT_EQ(d.first_samples[1], -1.5f);
			// NaN compares unequal to itself, so this copy cannot be checked with one vector
			// comparison as the clamped one is.
			EXPECT_TRUE(std::isnan(d.first_samples[2]));
		}
	}
}

// The block's timestamp is what the input wrote; consumers run from the last connected to the first.
TEST(AudioOutput, CallsConsumersFromTheLastConnectedWithTheInputsTimestamp)
{
	Pipe pipe;
	Pipe::Consumer first{&pipe, "first"}, second{&pipe, "second"}, third{&pipe, "third"};
	for (Pipe::Consumer *c : {&first, &second, &third})
		ASSERT_TRUE(audio_output_connect(pipe.audio, 2, nullptr, Pipe::consume, c));
	// Blocks may go out while the consumers connect: the first block that reached all three counts.
	std::vector<delivery> full_block;
	// Looks for three neighbouring deliveries of one block with a different block, or nothing,
	// before them. Deliveries are recorded block by block, so comparing the outer two is enough:
	// for blocks 0, 1, 1, 1 the match starts at index 1. The three are copied out because the list
	// can grow and move once the lock is released.
	ASSERT_TRUE(pipe.wait([&] {
		for (size_t first = 0; first + 3 <= pipe.deliveries.size(); first++)
			if (pipe.deliveries[first].block == pipe.deliveries[first + 2].block &&
			    (first == 0 || pipe.deliveries[first - 1].block != pipe.deliveries[first].block)) {
				full_block.assign(pipe.deliveries.begin() + first, pipe.deliveries.begin() + first + 3);
				return true;
			}
		return false;
	}));

	std::lock_guard lock(pipe.mutex);
	const block_call &call = pipe.calls[full_block[0].block];
	EXPECT_EQ(full_block[0].consumer, "third");
	EXPECT_EQ(full_block[1].consumer, "second");
	EXPECT_EQ(full_block[2].consumer, "first");
	for (const delivery &d : full_block) {
		EXPECT_EQ(d.mix, 2u);
		EXPECT_EQ(d.timestamp, call.start + 5);
	}
	// Three consumers on mix 2 set one bit, so the value is 4.
	EXPECT_EQ(call.active, 1u << 2);
}

TEST(AudioOutput, DeliversNothingForABlockTheInputRefuses)
{
	Pipe pipe;
	pipe.produce = false;
	Pipe::Consumer consumer{&pipe, "consumer"};
	ASSERT_TRUE(audio_output_connect(pipe.audio, 0, nullptr, Pipe::consume, &consumer));
	// A nonzero active means the input was asked while the consumer was connected, so an empty
	// list comes from the refusal and not from a missing consumer.
	ASSERT_TRUE(pipe.wait([&] { return pipe.calls.size() >= 3 && pipe.calls.back().active; }));
	const size_t refused = pipe.calls.size();
	{
		std::lock_guard lock(pipe.mutex);
		EXPECT_TRUE(pipe.deliveries.empty());
		pipe.produce = true;
	}
	ASSERT_TRUE(pipe.wait([&] { return !pipe.deliveries.empty(); }));
	// Refused blocks are not handed out later: a delivery takes a further call of the input.
	EXPECT_GT(pipe.calls.size(), refused);
}

TEST(AudioOutput, ConnectsAPairOncePerBus)
{
	Pipe pipe;
	Pipe::Consumer consumer{&pipe, "consumer"};
	EXPECT_FALSE(audio_output_active(pipe.audio));
	// A connection is known by its mix, callback and param together. The same three are refused a
	// second time, while mix 5 accepts the pair; mix 6 is out of range.
	EXPECT_TRUE(audio_output_connect(pipe.audio, 0, nullptr, Pipe::consume, &consumer));
	EXPECT_FALSE(audio_output_connect(pipe.audio, 0, nullptr, Pipe::consume, &consumer));
	EXPECT_TRUE(audio_output_connect(pipe.audio, 5, nullptr, Pipe::consume, &consumer));
	EXPECT_FALSE(audio_output_connect(pipe.audio, 6, nullptr, Pipe::consume, &consumer));
	EXPECT_FALSE(audio_output_connect(pipe.audio, 0, nullptr, nullptr, &consumer));
	EXPECT_TRUE(audio_output_active(pipe.audio));
	audio_output_disconnect(pipe.audio, 0, Pipe::consume, &consumer);
	audio_output_disconnect(pipe.audio, 6, Pipe::consume, &consumer);
	// Removing the connection on mix 0 and one that was never made on mix 6 leaves mix 5, which
	// alone keeps the output active.
	EXPECT_TRUE(audio_output_active(pipe.audio));
	audio_output_disconnect(pipe.audio, 5, Pipe::consume, &consumer);
	EXPECT_FALSE(audio_output_active(pipe.audio));
}

// A 44.1 kHz consumer gets about 940.8 frames a block, each timestamp moved back by the
// resampler's delay; the first block has none.
TEST(AudioOutput, ResamplesForAConsumerAtAnotherRate)
{
	Pipe pipe;
	Pipe::Consumer consumer{&pipe, "44.1"};
	const audio_convert_request cd = {44100, AUDIO_FORMAT_UNKNOWN, SPEAKERS_UNKNOWN, false};
	ASSERT_TRUE(audio_output_connect(pipe.audio, 1, &cd, Pipe::consume, &consumer));
	ASSERT_TRUE(pipe.wait([&] { return pipe.deliveries.size() >= 20; }));

	std::lock_guard lock(pipe.mutex);
	uint64_t frames = 0;
	for (size_t i = 0; i < 20; i++) {
		const delivery &d = pipe.deliveries[i];
		frames += d.frames;
		// 940.8 rounded up, the most that one block's input can yield here.
		EXPECT_LE(d.frames, 941u);
		const uint64_t block_ts = pipe.calls[pipe.calls.size() - pipe.deliveries.size() + i].start + 5;
		if (i == 0) {
			EXPECT_EQ(d.timestamp, block_ts);
		} else {
			EXPECT_TRUE(d.timestamp < block_ts && block_ts - d.timestamp < 2000000) << i;
		}
	}
	EXPECT_NEAR(double(frames) / 20, 940.8, 2.0);
}

TEST(AudioOutput, RefusesAConsumerWhoseResamplerFails)
{
	// Declared before the Pipe, so it is destroyed after the output has closed and catches what is
	// logged until then.
	log_capture log;
	Pipe pipe;
	Pipe::Consumer consumer{&pipe, "bad"};
	const audio_convert_request bad = {48000, AUDIO_FORMAT_FLOAT, static_cast<speaker_layout>(7), false};
	EXPECT_FALSE(audio_output_connect(pipe.audio, 0, &bad, Pipe::consume, &consumer));
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	ASSERT_FALSE(errors.empty());
	// Only the last error is compared, since the resampler may log its own failure before this
	// one.
	EXPECT_EQ(errors.back(), "audio_input_init: Failed to create resampler");
	EXPECT_FALSE(audio_output_active(pipe.audio));
}

} // namespace
