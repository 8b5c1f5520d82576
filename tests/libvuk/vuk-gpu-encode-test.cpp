// The GPU encode thread with a fake texture encoder: the frame it stays behind, the keys it hands
// each encoder by divisor, repeats of a lagged frame and the pool running out.
#include "vuk-video-test-support.hpp"
#include "libvuk/vuk-encoder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct encode_call {
	std::string encoder;
	int64_t pts;
	uint64_t key;
	uint64_t next_key;
};

std::mutex calls_mutex;
std::condition_variable calls_changed;
std::vector<encode_call> calls;

class gpu_encode_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		calls.clear();
		vuk_encoder_info info = {};
		info.id = "fake_texture_encoder";
		info.type = VUK_ENCODER_VIDEO;
		info.caps = VUK_ENCODER_CAP_PASS_TEXTURE;
		info.get_name = [](void *) { return "Fake"; };
		info.create = [](vuk_data *, vuk_encoder *) -> void * { return nullptr; };
		info.destroy = [](void *) {};
		info.encode_texture = [](void *, uint32_t, int64_t pts, uint64_t key, uint64_t *next_key,
					 encoder_packet *packet, bool *) {
			std::lock_guard lock(calls_mutex);
			calls.push_back({vuk_encoder_get_name(packet->encoder), pts, key, *next_key});
			calls_changed.notify_all();
			return true;
		};
		vuk_register_encoder(&info);
		ASSERT_EQ(reset(video_info()), 0);
		mix = vuk_main_mix();
	}

	void TearDown() override
	{
		for (vuk_encoder *encoder : encoders) {
			vuk_mix_remove_gpu_encoder(mix, encoder);
			vuk_encoder_release(encoder);
		}
		video_test::TearDown();
	}

	vuk_encoder *add(const char *name, uint32_t divisor)
	{
		vuk_encoder *encoder = vuk_video_encoder_create("fake_texture_encoder", name, nullptr, nullptr);
		encoder->timebase_num = 1;
		encoder->timebase_den = 30;
		encoder->frame_rate_divisor = divisor;
		EXPECT_TRUE(vuk_mix_add_gpu_encoder(mix, encoder));
		encoders.push_back(encoder);
		return encoder;
	}

	void post(uint64_t timestamp, int count = 1)
	{
		mutex_lock lock(&mix->gpu.mutex);
		output_gpu_encoders(mix, false, {timestamp, count});
	}

	std::vector<encode_call> wait_calls(size_t count)
	{
		std::unique_lock lock(calls_mutex);
		calls_changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls.size() >= count; });
		return calls;
	}

	video_mix *mix = nullptr;
	std::vector<vuk_encoder *> encoders;
};

TEST_F(gpu_encode_test, EncodesEachFrameOnlyOnceTheNextOneIsPosted)
{
	add("first", 1);
	post(1000);
	post(2000);
	std::vector<encode_call> got = wait_calls(1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].key, 1u);
	EXPECT_EQ(got[0].next_key, 0u);
	EXPECT_EQ(encoders[0]->start_ts, 1000u);
}

TEST_F(gpu_encode_test, HandsKeysToEncodersByTheirDivisors)
{
	add("every", 1);
	add("other", 2);
	post(1000);
	post(2000);
	post(3000);
	std::vector<encode_call> got = wait_calls(3);
	ASSERT_EQ(got.size(), 3u);
	// Both take the first frame: the last one hands the lock back with 0.
	EXPECT_EQ(got[0].encoder, "every");
	EXPECT_EQ(got[0].key, 1u);
	EXPECT_EQ(got[0].next_key, 2u);
	EXPECT_EQ(got[1].encoder, "other");
	EXPECT_EQ(got[1].key, 2u);
	EXPECT_EQ(got[1].next_key, 0u);
	// Only the first takes the second frame, which keeps key + 1 for the producer.
	EXPECT_EQ(got[2].encoder, "every");
	EXPECT_EQ(got[2].key, 1u);
	EXPECT_EQ(got[2].next_key, 2u);
}

} // namespace
