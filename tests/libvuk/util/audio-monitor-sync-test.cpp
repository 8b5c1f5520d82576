// The monitor's sync buffer: early, late and last blocks, gaps, stalled or missing video, far-off
// timestamps, queued device frames and the source's sync offset.
#include <gtest/gtest.h>

#include "libvuk/util/audio-monitor-sync-internal.hpp"

#include <string>
#include <vector>

namespace {

using libvuk::audio::sync_buffer;
using libvuk::audio::sync_facts;
using libvuk::audio::sync_state;

constexpr int64_t signed_ms = 1000000;
constexpr uint64_t video = uint64_t(10000 * signed_ms);

struct block {
	uint64_t now;        // arrival on the monotonic clock
	int64_t ahead;       // block timestamp minus the video timestamp at arrival
	uint64_t video_ts;   // the source's last video frame then (0: none)
	uint32_t queued = 0; // device frames still queued
	int64_t sync_offset = 0;
};

struct SyncCase {
	const char *what;
	std::vector<block> blocks;
	std::vector<std::string> results; // "wait" or the label of the block played
	size_t left_in_buffer;
};

// Block i carries samples equal to i, so what plays is recognisable.
TEST(AudioMonitorSync, HoldsEarlyAudioAndDropsLateAudio)
{
	const SyncCase cases[] = {
		{"in step", {{0, 50 * signed_ms, video}}, {"0"}, 0},
		{"early", {{0, 200 * signed_ms, video}}, {"wait"}, 1},
		{"late and last", {{0, -200 * signed_ms, video}}, {"0"}, 0},
		{"late with a newer block behind",
		 {{0, 200 * signed_ms, video}, {10 * signed_ms, 0, video + 400 * signed_ms}},
		 {"wait", "1"},
		 0},
		{"early then in step in order",
		 {{0, 100 * signed_ms, video}, {10 * signed_ms, 20 * signed_ms, video + 60 * signed_ms}},
		 {"wait", "0"},
		 1},
		{"a one-second gap empties the buffer",
		 {{0, 200 * signed_ms, video}, {1500 * signed_ms, 0, video + 10 * signed_ms}},
		 {"wait", "1"},
		 0},
		{"no video timestamp", {{0, 200 * signed_ms, 0}}, {"0"}, 0},
		{"more than five seconds ahead", {{0, 6000 * signed_ms, video}}, {"0"}, 0},
		{"more than five seconds behind, with a block behind",
		 {{0, 200 * signed_ms, video}, {10 * signed_ms, 0, video + 5300 * signed_ms}},
		 {"wait", "0"},
		 1},
		{"queued device frames count as played later", {{0, 100 * signed_ms, video, 2400}}, {"0"}, 0},
		{"the sync offset moves the block",
		 {{0, 50 * signed_ms, video, 0, int64_t(100 * signed_ms)}},
		 {"wait"},
		 1},
	};
	for (const SyncCase &c : cases) {
		SCOPED_TRACE(c.what);
		sync_state state = {};
		std::vector<std::string> results;
		for (size_t i = 0; i < c.blocks.size(); i++) {
			const block &b = c.blocks[i];
			std::vector<float> samples(1024 * 2, float(i));
			uint32_t frames = 1024;
			float *out = nullptr;
			const sync_facts facts = {b.now, b.video_ts, b.sync_offset, 48000, 2};
			const uint64_t ts = (b.video_ts ? b.video_ts : video) + uint64_t(b.ahead);
			if (!sync_buffer(state, samples.data(), frames, ts, b.queued, facts, out)) {
				results.push_back("wait");
				continue;
			}
			EXPECT_EQ(frames, 1024u);
			results.push_back(std::to_string(int(out[0])));
			EXPECT_EQ(out[2047], out[0]);
		}
		EXPECT_EQ(results, c.results);
		EXPECT_EQ(state.delay_buffer.size / (12 + 1024 * 2 * 4), c.left_in_buffer);
		libvuk::audio::sync_state_free(state);
	}
}

// Early blocks wait until more than 100 signed_ms of audio arrived under one unchanging video timestamp:
// then video has stalled and the oldest block plays.
TEST(AudioMonitorSync, PlaysWithoutWaitingOnceVideoStalls)
{
	sync_state state = {};
	std::vector<std::string> results;
	for (int i = 0; i < 6; i++) {
		std::vector<float> samples(1024, float(i));
		uint32_t frames = 1024;
		float *out = nullptr;
		const sync_facts facts = {uint64_t(i) * 21 * signed_ms, video, 0, 48000, 1};
		const bool play = sync_buffer(state, samples.data(), frames, video + 200 * signed_ms, 0, facts, out);
		results.push_back(play ? std::to_string(int(out[0])) : "wait");
	}
	EXPECT_EQ(results, (std::vector<std::string>{"wait", "wait", "wait", "wait", "wait", "0"}));

	// The counting restarts when the video moves: an early block waits again.
	sync_state fresh = {};
	std::vector<float> samples(1024, 9.0f);
	uint32_t frames = 1024;
	float *out = nullptr;
	for (int i = 0; i < 6; i++) {
		const sync_facts facts = {uint64_t(i) * 21 * signed_ms, video, 0, 48000, 1};
		sync_buffer(fresh, samples.data(), frames, video, 0, facts, out);
	}
	const sync_facts moved = {130 * signed_ms, video + 33 * signed_ms, 0, 48000, 1};
	EXPECT_FALSE(sync_buffer(fresh, samples.data(), frames, video + 200 * signed_ms, 0, moved, out));
	libvuk::audio::sync_state_free(state);
	libvuk::audio::sync_state_free(fresh);
}

} // namespace
