// The core audio mix driven without the audio thread: fixed buffering and the audio tasks run at
// the end of delivered blocks.
#include "vuk-core-test-support.hpp"

namespace {

// Calls the mix step by hand with consecutive block times, so the outcome depends only on the
// block index. Each test first prepares the mix with a rate, a limit of 45 blocks and the
// buffering mode, then renders blocks in order from index 0. The result of a render says whether a
// block was delivered, and new_ts receives its time stamp.
class audio_mix_test : public core_test {
      protected:
	// Blocks of 1024 frames at 48 kHz from a fixed start.
	static uint64_t block_start(int index) { return 1000000000000ull + static_cast<uint64_t>(index) * 21333333; }

	bool render(int index, uint64_t *new_ts)
	{
		return core_audio_render(nullptr, block_start(index), block_start(index + 1), new_ts, 1, nullptr);
	}
};

TEST_F(audio_mix_test, FixedBufferingHoldsBackTheMaximumAtOnce)
{
	vuk_audio_mix_prepare_for_tests(48000, 45, true);
	uint64_t new_ts = 0;
	int silent = 0;
	std::vector<uint64_t> stamps;
	for (int i = 0; i < 46; i++) {
		// Adds one for each block held back: calls 0 to 44 return false and call 45 delivers.
		silent += !render(i, &new_ts);
		stamps.push_back(new_ts);
	}
	EXPECT_EQ(
		count_logged(LOG_INFO, "Enabling fixed audio buffering, total audio buffering is now 960 milliseconds"),
		1u);
	EXPECT_EQ(silent, 45);
	// 45 blocks of 1024 frames at 48000 Hz last 960 ms, so the first stamp lies that far back.
	EXPECT_EQ(stamps.front(), block_start(0) - 960000000ull);
	EXPECT_EQ(stamps.back(), block_start(0));
	for (size_t i = 1; i < stamps.size(); i++)
		EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]), 21333333.0, 1.0) << "block " << i;
	EXPECT_TRUE(render(46, &new_ts));
	EXPECT_EQ(new_ts, block_start(1));
}

TEST_F(audio_mix_test, RunsAudioTasksOnlyAtTheEndOfADeliveredBlock)
{
	struct tasks_case {
		bool fixed;
		int blocks_before_task;
	};
	const tasks_case cases[] = {{false, 0}, {true, 45}};
	for (const tasks_case &c : cases) {
		vuk_audio_mix_prepare_for_tests(48000, 45, c.fixed);
		int ran = 0;
		vuk_queue_task(
			VUK_TASK_AUDIO, [](void *param) { ++*static_cast<int *>(param); }, &ran, false);
		uint64_t new_ts = 0;
		for (int i = 0; i < c.blocks_before_task; i++) {
			EXPECT_FALSE(render(i, &new_ts));
			EXPECT_EQ(ran, 0) << "block " << i;
		}
		EXPECT_TRUE(render(c.blocks_before_task, &new_ts));
		EXPECT_EQ(ran, 1) << "fixed " << c.fixed;
	}
}

} // namespace
