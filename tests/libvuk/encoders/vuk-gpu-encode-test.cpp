// The GPU encode thread with a fake texture encoder: the frame it stays behind, the keys it hands
// each encoder by divisor, repeats of a lagged frame and the pool running out.
#include "libvuk/vuk-video-test-support.hpp"
#include "libvuk/vuk-encoder.h"
#include "libvuk/video/vuk-canvas-internal.hpp"
#include "support/fake-encoder-type.hpp"
#include "support/fake-output-type.hpp"
#include "support/wait-until.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Drives the GPU encode thread by posting frames into a mix as the graphics thread would and
// watching what reaches fake texture encoders. A posted frame waits in the mix's queue until a
// newer one arrives, then the encode thread passes it to the encoders, so tests post one frame
// more than they expect to see encoded. The first fixture puts encoders on the mix directly and
// records calls in globals shared with the thread under calls_mutex; the second goes through the
// encoders' own start and stop. Results that the thread writes elsewhere are mostly read after the
// last encoder has left, which joins it.
struct encode_call {
	std::string encoder;
	int64_t pts;
	uint64_t key;
	// The value on entry to the callback, before an encoder could change it.
	uint64_t next_key;
};

std::mutex calls_mutex;
// Used in both directions: the encoder announces a recorded call, and the test announces the end
// of a hold. Both sides therefore notify all waiters and check their own condition.
std::condition_variable calls_changed;
std::vector<encode_call> calls;
// While set, the fake encoder holds the thread inside its frame.
bool hold = false;
// What the fake encoder answers.
bool encode_succeeds = true;
bool packet_received = false;

// As the graphics thread does it, inside the graphics context.
void post_frame(video_mix *mix, uint64_t timestamp, int count)
{
	gs_enter_context(vuk->video.context);
	{
		// The queue is shared with the encode thread, so its mutex is held across the call. The
		// inner block gives it up before the graphics context is left.
		mutex_lock lock(&mix->gpu.mutex);
		// The count is the number of frame intervals the picture stands for: 1 normally, 3 when
		// two further intervals passed without a new picture.
		output_gpu_encoders(mix, false, {timestamp, count});
	}
	gs_leave_context();
}

// Encoders here skip initialisation and vuk_encoder_start, so the fixture fills in the time base
// and divisor itself.
class gpu_encode_test : public video_test {
      public:
	// Runs after TearDown, when the encoders have already left the mix; stop() removes them from
	// the mix but keeps them listed for this release.
	~gpu_encode_test() override
	{
		for (vuk_encoder *encoder : encoders)
			vuk_encoder_release(encoder);
	}

      protected:
	void SetUp() override
	{
		video_test::SetUp();
		// These globals outlive a single test, so each one starts by resetting them.
		calls.clear();
		hold = false;
		encode_succeeds = true;
		packet_received = false;
		vuk_encoder_info info = {};
		info.id = "fake_texture_encoder";
		info.type = VUK_ENCODER_VIDEO;
		info.caps = VUK_ENCODER_CAP_PASS_TEXTURE;
		info.get_name = [](void *) { return "Fake"; };
		info.create = [](vuk_data *, vuk_encoder *) -> void * { return nullptr; };
		info.destroy = [](void *) {};
		// The callback captures nothing and reaches the tests through the globals above.
		info.encode_texture = [](void *, uint32_t, int64_t pts, uint64_t key, uint64_t *next_key,
					 vuk_encoder_packet *packet, bool *received) {
			std::unique_lock lock(calls_mutex);
			// Recorded before the hold below, so a test can see that a frame has arrived while it
			// is still inside the encoder.
			calls.push_back({vuk_encoder_get_name(packet->encoder), pts, key, *next_key});
			calls_changed.notify_all();
			// The wait gives up the mutex, so tests can read the calls during a hold. The limit of
			// 30 seconds keeps a hold that is never released from blocking the join for ever.
			calls_changed.wait_for(lock, std::chrono::seconds(30), [] { return !hold; });
			packet->pts = pts;
			*received = packet_received;
			return encode_succeeds;
		};
		vuk_register_encoder(&info);
		ASSERT_EQ(reset(video_info()), 0);
		mix = vuk_main_mix();
	}

	void TearDown() override
	{
		stop();
		video_test::TearDown();
	}

	// Removes every encoder; the thread is joined after the last, so its results can be read.
	void stop()
	{
		// May run twice, once in the test and again in TearDown, so removing an encoder that has
		// already left must not bring the count below 0.
		for (vuk_encoder *encoder : encoders)
			vuk_mix_remove_gpu_encoder(mix, encoder);
		EXPECT_EQ(mix->gpu_encoder_active, 0);
		EXPECT_FALSE(mix->gpu.thread_started);
	}

	void release_hold()
	{
		std::lock_guard lock(calls_mutex);
		// Changed under the mutex, so the encoder cannot check the old value and then fall asleep
		// after the notification.
		hold = false;
		calls_changed.notify_all();
	}

	// Reads the timings without a lock, so it is called after stop() has joined the thread that
	// appends them.
	static std::vector<uint64_t> frame_times(const vuk_encoder *encoder)
	{
		std::vector<uint64_t> times;
		for (const encoder_packet_timing &timing : encoder->packet_timings)
			times.push_back(timing.capture_time);
		return times;
	}

	vuk_encoder *add(const char *name, uint32_t divisor)
	{
		vuk_encoder *encoder = vuk_video_encoder_create("fake_texture_encoder", name, nullptr, nullptr);
		// A time base of 1/30 matches the interval of 33333333 ns used for posting, which is a
		// thirtieth of a second rounded down.
		encoder->timebase_num = 1;
		encoder->timebase_den = 30;
		encoder->frame_rate_divisor = divisor;
		EXPECT_TRUE(vuk_mix_add_gpu_encoder(mix, encoder));
		encoders.push_back(encoder);
		return encoder;
	}

	void post(uint64_t timestamp, int count = 1) { post_frame(mix, timestamp, count); }

	// Returns a copy made under the lock. After 30 seconds it returns whatever has arrived, so the
	// caller has to check the size; that check also catches calls beyond the expected number.
	std::vector<encode_call> wait_calls(size_t count)
	{
		std::unique_lock lock(calls_mutex);
		calls_changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls.size() >= count; });
		return calls;
	}

	video_mix *mix = nullptr;
	std::vector<vuk_encoder *> encoders;
	const uint64_t interval = 33333333;
};

TEST_F(gpu_encode_test, StaysOnePostedFrameBehindAndLeavesTheLastOneAtStop)
{
	add("first", 1);
	// Ten textures for the pool and one that the mix made for itself.
	EXPECT_EQ(rec().count("device_texture_create_nv12"), 11u);
	post(1000);
	const std::string released = rec().last("device_texture_release_sync");
	// Cuts out the last argument, the key. The producer releases the new frame with 1, the key the
	// encoder is told to acquire it with below.
	EXPECT_EQ(released.substr(released.rfind(", ")), ", 1");
	post(2000);
	// Two posts give one call, as the frame of 2000 is still the newest. It is never encoded, and
	// the totals below leave it out.
	ASSERT_EQ(wait_calls(1).size(), 1u);
	stop();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].pts, 0);
	EXPECT_EQ(calls[0].key, 1u);
	// A lone encoder is also the last one to use the frame, so it hands the texture back with 0.
	EXPECT_EQ(calls[0].next_key, 0u);
	EXPECT_EQ(encoders[0]->start_ts, 1000u);
	EXPECT_EQ(frame_times(encoders[0]), std::vector<uint64_t>{1000});
	EXPECT_EQ(video_output_get_total_frames(mix->video), 1u);
	// The pool is freed with the thread: only the mix's own pair is left.
	EXPECT_EQ(mix->gpu.available.size() + mix->gpu.queue.size(), 0u);
}

TEST_F(gpu_encode_test, RefusesTheFirstEncoderWhenThePoolCannotBeMade)
{
	const size_t textures_before = rec().live("texture");
	// Both the NV12 call and the plain texture call are made to fail, so the pool cannot be built
	// either way. What had been set up for the first encoder must then be gone again.
	rec().texture_create_nv12_answer = false;
	rec().fail_texture_create = true;
	vuk_encoder *encoder = vuk_video_encoder_create("fake_texture_encoder", "refused", nullptr, nullptr);
	EXPECT_FALSE(vuk_mix_add_gpu_encoder(mix, encoder));
	EXPECT_EQ(rec().live("texture"), textures_before);
	EXPECT_EQ(mix->gpu_encoder_active, 0);
	EXPECT_FALSE(mix->gpu.thread_started);
	EXPECT_EQ(mix->gpu.semaphore, nullptr);
	// It never joined the mix or the fixture's list, so it is released here.
	vuk_encoder_release(encoder);
}

TEST_F(gpu_encode_test, ReacquiresAReusedTextureWithTheKeyItsLastEncoderReleasedWith)
{
	add("only", 1);
	// Each post takes a texture not used before, so there is nothing to acquire. Waiting for all
	// but the newest frame lets used textures return to the pool before the eleventh post needs
	// one.
	for (uint64_t frame = 1; frame <= GPU_ENCODE_POOL_SIZE; frame++) {
		post(frame * 1000);
		ASSERT_EQ(wait_calls(frame - 1).size(), frame - 1);
	}
	EXPECT_EQ(rec().count("device_texture_acquire_sync"), 0u);
	post(11000);
	EXPECT_EQ(rec().count("device_texture_acquire_sync"), 1u);
	const std::string acquired = rec().last("device_texture_acquire_sync");
	// Key 0 is what the lone encoder released the texture with, and 4294967295 is the largest
	// 32-bit value, a wait without limit.
	EXPECT_EQ(acquired.substr(acquired.find(", ")), ", 0, 4294967295");
	const std::string released = rec().last("device_texture_release_sync");
	EXPECT_EQ(released.substr(released.find(", ")), ", 1");
}

TEST_F(gpu_encode_test, EndsTheThreadAndFreesThePoolOfAMixDestroyedWithEncodersLeft)
{
	vuk_video_info ovi = video_info();
	vuk_canvas *canvas = vuk_canvas_create("Encoded", &ovi, 0);
	ASSERT_NE(canvas->mix, nullptr);
	const size_t textures_before = rec().live("texture");
	// Kept out of the fixture's list, since stop() would try to remove it from the main mix.
	vuk_encoder *encoder = vuk_video_encoder_create("fake_texture_encoder", "left", nullptr, nullptr);
	ASSERT_TRUE(vuk_mix_add_gpu_encoder(canvas->mix, encoder));
	// Each pool entry counts as two live textures.
	EXPECT_EQ(rec().live("texture"), textures_before + 2 * GPU_ENCODE_POOL_SIZE);
	vuk_canvas_release(canvas);
	// Lower than before the pool was made, because the mix's own textures go with it.
	EXPECT_LT(rec().live("texture"), textures_before);
	vuk_encoder_release(encoder);
}

TEST_F(gpu_encode_test, HandsKeysToEncodersByTheirDivisors)
{
	add("every", 1);
	add("other", 2);
	// Three posts let two frames through. Both encoders take the first and one takes the second,
	// which makes three calls.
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

TEST_F(gpu_encode_test, EncodesALaggedFrameOncePerIntervalAndCountsTheRepeatsAsSkipped)
{
	vuk_encoder *encoder = add("lagged", 1);
	post(1000);
	// This one picture stands for three intervals. Two of them are encoded and the third stays
	// queued as the newest, so with the first frame there are three calls, at pts 0, 1 and 2.
	post(1000 + interval, 3);
	ASSERT_EQ(wait_calls(3).size(), 3u);
	stop();
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[2].pts, 2);
	EXPECT_EQ(frame_times(encoder), (std::vector<uint64_t>{1000, 1000 + interval, 1000 + 2 * interval}));
	// The two intervals beyond the first count as skipped, although one of them is still queued at
	// the stop.
	EXPECT_EQ(video_output_get_skipped_frames(mix->video), 2u);
	EXPECT_EQ(video_output_get_total_frames(mix->video), 3u);
}

TEST_F(gpu_encode_test, SkipsFramesBeforeItsGroupStartAndInsideAPause)
{
	vuk_encoder_group group;
	// The group lets frames from 2000 on through, and the pause below covers 2000 up to but not
	// including 3000. The frame of 4000 stays queued, so each encoder gets two of the remaining
	// three.
	group.start_timestamp = 2000;
	vuk_encoder *grouped = add("grouped", 1);
	group.members = {grouped};
	grouped->encoder_group = &group;
	vuk_encoder *paused = add("paused", 1);
	paused->pause.pause_start = 2000;
	paused->pause.pause_end = 3000;
	for (uint64_t timestamp : {1000, 2000, 3000, 4000})
		post(timestamp);
	ASSERT_EQ(wait_calls(4).size(), 4u);
	stop();
	EXPECT_EQ(frame_times(grouped), (std::vector<uint64_t>{2000, 3000}));
	EXPECT_EQ(grouped->start_ts, 2000u);
	// A frame at the pause end ends the pause and is encoded.
	EXPECT_EQ(frame_times(paused), (std::vector<uint64_t>{1000, 3000}));
	EXPECT_EQ(paused->pause.pause_start, 0u);
	EXPECT_EQ(paused->pause.pause_end, 0u);
	EXPECT_EQ(paused->pause.last_video_ts, 3000u);
	// The group is a local, while the encoder is released later by the fixture's destructor, so
	// the pointer must not be left behind.
	grouped->encoder_group = nullptr;
}

TEST_F(gpu_encode_test, RepeatsTheNewestQueuedFrameOnceThePoolIsExhausted)
{
	add("held", 1);
	// Set before the first post, so the thread stops inside the frame of 1000 and takes nothing
	// more from the queue.
	hold = true;
	post(1000);
	post(2000);
	ASSERT_EQ(wait_calls(1).size(), 1u);
	// One frame is inside the encoder: nine are left to queue, then the newest is repeated.
	for (uint64_t timestamp = 2001; timestamp <= 2009; timestamp++)
		post(timestamp);
	{
		mutex_lock lock(&mix->gpu.mutex);
		EXPECT_TRUE(mix->gpu.available.empty());
		// The queue holds 2000 to 2008. The frame of 2009 finds no free texture, so the entry of
		// 2008 is counted twice and the later picture is not kept.
		ASSERT_EQ(mix->gpu.queue.size(), 9u);
		EXPECT_EQ(mix->gpu.queue.back().timestamp, 2008u);
		EXPECT_EQ(mix->gpu.queue.back().count, 2);
	}
	// Needed before TearDown, whose join would otherwise wait for the held callback.
	release_hold();
	EXPECT_EQ(rec().count("device_texture_create_nv12"), 11u);
}

TEST_F(gpu_encode_test, StampsAGroupWithTheNextFrameTimeOnceAllItsMembersStarted)
{
	struct group_case {
		size_t members;
		size_t started;
		uint64_t start_before;
		uint64_t start_after;
	};
	// A group is stamped when all members have started and it has no start time yet: 0 becomes
	// 5000, one missing member leaves 0, and a time of 4000 is kept. The ready list is emptied in
	// each case.
	const group_case cases[] = {
		{2, 2, 0, 5000},
		{2, 1, 0, 0},
		{2, 2, 4000, 4000},
	};
	vuk_encoder *encoder = vuk_video_encoder_create("fake_texture_encoder", "member", nullptr, nullptr);
	for (const group_case &c : cases) {
		vuk_encoder_group group;
		// One encoder fills all places, as the number of members is what is compared with the
		// number started.
		group.members.assign(c.members, encoder);
		group.num_encoders_started = c.started;
		group.start_timestamp = c.start_before;
		encoder->encoder_group = &group;
		vuk_encoder_group_ready(encoder);
		vuk_stamp_encoder_groups(5000);
		EXPECT_EQ(group.start_timestamp, c.start_after) << c.members << " " << c.started;
		EXPECT_TRUE(vuk->video.state.ready_encoder_groups.empty());
	}
	// The last group went out of scope with the loop, so the encoder must let go of it.
	encoder->encoder_group = nullptr;
	// A member gone before the frame is dropped from the list without touching its group.
	vuk_encoder_group_ready(encoder);
	vuk_encoder_release(encoder);
	vuk_stamp_encoder_groups(6000);
	EXPECT_TRUE(vuk->video.state.ready_encoder_groups.empty());
}

TEST_F(gpu_encode_test, HandsReceivedPacketsToTheReceiversLastAddedFirstAndDropsThemOnFailure)
{
	struct receipt {
		int receiver;
		int64_t pts;
		int32_t timebase_num;
		int32_t timebase_den;
	};
	// Static, because the receiver captures nothing and the list has to be reachable from the
	// encode thread.
	static std::vector<receipt> receipts;
	receipts.clear();
	static int first = 1, second = 2;
	auto receive = [](void *param, vuk_encoder_packet *packet, encoder_packet_timing *) {
		receipts.push_back(
			{*static_cast<int *>(param), packet->pts, packet->timebase_num, packet->timebase_den});
	};
	vuk_encoder *encoder = add("sending", 2);
	encoder->receivers.push_back({receive, &first, true});
	encoder->receivers.push_back({receive, &second, true});
	packet_received = true;
	for (uint64_t timestamp : {1000, 2000, 3000, 4000})
		post(timestamp);
	ASSERT_EQ(wait_calls(2).size(), 2u);
	// A recorded call shows that encoding began, but the receivers run after it. Joining the
	// thread makes sure all receipts are in.
	stop();
	// Divisor 2: every other frame, pts in steps of the divided time base.
	ASSERT_EQ(receipts.size(), 4u);
	// Two encoded frames times two receivers give four receipts, and within each frame the
	// receiver added last comes first.
	EXPECT_EQ(receipts[0].receiver, 2);
	EXPECT_EQ(receipts[1].receiver, 1);
	EXPECT_EQ(receipts[2].pts, 2);
	// The packet carries the encoder's 1/30 with the numerator multiplied by the divisor, so 2/30.
	EXPECT_EQ(receipts[2].timebase_num, 2);
	EXPECT_EQ(receipts[2].timebase_den, 30);

	// A failing encode is logged and leaves the encoder without receivers.
	receipts.clear();
	vuk_encoder *failing = add("failing", 1);
	failing->receivers.push_back({receive, &first, true});
	encode_succeeds = false;
	calls.clear();
	for (uint64_t timestamp : {5000, 6000})
		post(timestamp);
	ASSERT_EQ(wait_calls(1).size(), 1u);
	stop();
	EXPECT_TRUE(receipts.empty());
	EXPECT_TRUE(failing->receivers.empty());
	EXPECT_EQ(count_logged(LOG_ERROR, "Error encoding with encoder 'failing'"), 1u);
}

// Encoders started through their own calls on the mix: the texture path, its failure, the
// skipped-frames line and the mixes of their own that GPU-scaling encoders share.
class texture_encoder_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		vuk_test::register_fake_encoder_type(texture, "fake_texture", VUK_ENCODER_VIDEO,
						     VUK_ENCODER_CAP_PASS_TEXTURE);
		vuk_test::register_fake_encoder_type(raw, "fake_raw", VUK_ENCODER_VIDEO);
		vuk_test::register_fake_encoder_type(sound, "fake_sound", VUK_ENCODER_AUDIO, 0, "aac");
		ASSERT_EQ(reset(video_info()), 0);
		mix = vuk_main_mix();
	}
	void TearDown() override
	{
		for (vuk_encoder *encoder : made) {
			// Stop gets the same callback and parameter as start. It is also called for encoders
			// that a test has stopped already or never started.
			vuk_encoder_stop(encoder, on_packet, this);
			vuk_encoder_release(encoder);
		}
		video_test::TearDown();
	}

	static void on_packet(void *, vuk_encoder_packet *, encoder_packet_timing *) {}

	// Attaches the main video pipe and initialises, the steps that have to come before
	// vuk_encoder_start.
	vuk_encoder *initialised(const char *id, const char *name)
	{
		vuk_encoder *encoder = vuk_video_encoder_create(id, name, nullptr, nullptr);
		made.push_back(encoder);
		vuk_encoder_set_video(encoder, vuk_get_video());
		EXPECT_TRUE(vuk_encoder_initialize_internal(encoder));
		return encoder;
	}

	void post(uint64_t timestamp, int count = 1) { post_frame(mix, timestamp, count); }

	size_t texture_encodes() const
	{
		size_t count = 0;
		// Matches entries that begin with the call's name, since rfind with position 0 looks
		// nowhere else.
		for (const std::string &call : texture.call_log())
			count += call.rfind("encode_texture ", 0) == 0;
		return count;
	}

	// Members, so that the types are still there when TearDown stops and releases their encoders.
	vuk_test::fake_encoder_type texture;
	vuk_test::fake_encoder_type raw;
	vuk_test::fake_encoder_type sound;
	video_mix *mix = nullptr;
	std::vector<vuk_encoder *> made;
};

TEST_F(texture_encoder_test, TakesTheTexturePathOfAMixOfferingNv12AndLeavesItAtStop)
{
	vuk_encoder *encoder = initialised("fake_texture", "tex");
	vuk_encoder_start(encoder, on_packet, this);
	EXPECT_TRUE(vuk_encoder_active(encoder));
	EXPECT_EQ(mix->gpu_encoder_active, 1);
	EXPECT_EQ(mix->raw_active, 0);
	post(1000);
	post(2000);
	// Waits for the frame to reach the encoder before stopping, since encoding happens on another
	// thread.
	ASSERT_TRUE(vuk_test::wait_until([&] { return texture_encodes() == 1; }));
	vuk_encoder_stop(encoder, on_packet, this);
	EXPECT_FALSE(vuk_encoder_active(encoder));
	EXPECT_EQ(mix->gpu_encoder_active, 0);
	EXPECT_FALSE(mix->gpu.thread_started);
}

TEST_F(texture_encoder_test, FailsTheConnectionWhenThePoolRunsOutPartWay)
{
	vuk_test::fake_output_type output_type;
	vuk_test::register_fake_output_type(output_type, "fake_output", VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED);
	vuk_output *output = vuk_output_create("fake_output", "rec", nullptr, nullptr);
	vuk_encoder_group *group = vuk_encoder_group_create();
	vuk_encoder *encoder = initialised("fake_texture", "tex");
	ASSERT_TRUE(vuk_encoder_set_group(encoder, group));
	// Linking the output lets the failed start be reported to it, which shows below as a single
	// null packet.
	encoder_add_output(encoder, output);
	const size_t textures_before = rec().live("texture");
	// Nine textures are too few for the pool of ten entries, so creation fails after some exist,
	// and those have to be freed again.
	rec().texture_creates_left = 9;
	vuk_encoder_start(encoder, on_packet, this);
	EXPECT_TRUE(logged(LOG_ERROR, "encoder 'tex': Could not start GPU encoding for its video mix"));
	EXPECT_NE(vuk_encoder_get_last_error(encoder), nullptr);
	EXPECT_FALSE(vuk_encoder_active(encoder));
	EXPECT_TRUE(encoder->receivers.empty());
	EXPECT_EQ(group->num_encoders_started, 0u);
	EXPECT_EQ(output_type.null_packets, 1u);
	EXPECT_EQ(rec().live("texture"), textures_before);
	EXPECT_EQ(mix->gpu_encoder_active, 0);
	EXPECT_FALSE(mix->gpu.thread_started);
	// The links are undone before either end goes: the output leaves the encoder before its
	// release, and the encoder leaves the group before that is destroyed.
	encoder_remove_output(encoder, output);
	vuk_output_release(output);
	vuk_encoder_set_group(encoder, nullptr);
	vuk_encoder_group_destroy(group);
}

TEST_F(texture_encoder_test, LogsTheSkippedFramesWhenTheLastTextureEncoderLeaves)
{
	vuk_encoder *encoder = initialised("fake_texture", "tex");
	vuk_encoder_start(encoder, on_packet, this);
	post(1000);
	post(1000 + 33333333, 3);
	ASSERT_TRUE(vuk_test::wait_until([&] { return texture_encodes() == 3; }));
	vuk_encoder_stop(encoder, on_packet, this);
	// One call for the first frame and two for the lagged one make 3, of which 2 count as skipped:
	// 2/3 is 66.7%.
	EXPECT_TRUE(logged(LOG_INFO, "Video stopped, number of skipped frames due to encoding lag: 2/3 (66.7%)"));
}

TEST_F(texture_encoder_test, SkipsFramesBeforeThePartnersFirstAudioOnTheTexturePath)
{
	vuk_encoder *partner = vuk_audio_encoder_create("fake_sound", "a", nullptr, 0, nullptr);
	made.push_back(partner);
	vuk_encoder *encoder = initialised("fake_texture", "tex");
	encoder_add_partner(encoder, partner);
	// Stands in for a partner whose sound began at 2500. Frames 1000 and 2000 come before it and
	// are dropped, so the encoder starts at 3000, the time of its first usable frame and not that
	// of the sound.
	partner->first_audio_ts = 2500;
	partner->first_received = true;
	vuk_encoder_start(encoder, on_packet, this);
	post(1000);
	post(2000);
	post(3000);
	// The newest frame stays queued until the next one comes.
	post(4000);
	ASSERT_TRUE(vuk_test::wait_until([&] { return texture_encodes() == 1; }));
	EXPECT_EQ(encoder->start_ts, 3000u);
}

TEST_F(texture_encoder_test, StartsWithoutWaitingForAPartnerThatHasNoSoundYet)
{
	vuk_encoder *partner = vuk_audio_encoder_create("fake_sound", "a", nullptr, 0, nullptr);
	made.push_back(partner);
	vuk_encoder *encoder = initialised("fake_texture", "tex");
	// The partner has not set first_received, so there is no audio time to compare with and the
	// frame of 1000 is taken at once.
	encoder_add_partner(encoder, partner);
	vuk_encoder_start(encoder, on_packet, this);
	post(1000);
	post(2000);
	ASSERT_TRUE(vuk_test::wait_until([&] { return texture_encodes() == 1; }));
	EXPECT_EQ(encoder->start_ts, 1000u);
}

TEST_F(texture_encoder_test, SharesOneMixOfItsOwnBetweenEncodersScalingAlike)
{
	const size_t mixes_before = mixes().size();
	vuk_encoder *scaled[2];
	for (vuk_encoder *&encoder : scaled) {
		encoder = vuk_video_encoder_create("fake_raw", "scaled", nullptr, nullptr);
		made.push_back(encoder);
		vuk_encoder_set_video(encoder, vuk_get_video());
		// Scale type and size have to be set before initialisation, where the encoder gets its
		// scaled mix.
		vuk_encoder_set_gpu_scale_type(encoder, VUK_SCALE_BICUBIC);
		vuk_encoder_set_scaled_size(encoder, 640, 360);
		ASSERT_TRUE(vuk_encoder_initialize_internal(encoder));
	}
	// The first encoder adds a mix and the second, with the same size and scale type, takes
	// another reference to it.
	ASSERT_EQ(mixes().size(), mixes_before + 1);
	video_mix *own = mixes().back();
	EXPECT_TRUE(own->encoder_only);
	EXPECT_EQ(own->encoder_refs, 2);
	EXPECT_EQ(vuk_encoder_video(scaled[0]), own->video);
	EXPECT_EQ(vuk_encoder_video(scaled[1]), own->video);
	EXPECT_EQ(vuk_encoder_get_width(scaled[0]), 640u);
	EXPECT_EQ(video_output_get_width(own->video), 640u);

	encoder_shutdown(scaled[0]);
	// Shutting down puts the encoder back on the main pipe and gives up its reference, while the
	// mix stays for the other one.
	EXPECT_EQ(vuk_encoder_video(scaled[0]), vuk_get_video());
	EXPECT_EQ(own->encoder_refs, 1);
	encoder_shutdown(scaled[1]);
	// The last reference took the mix with it, so the count of mixes is checked and own is no
	// longer used.
	EXPECT_EQ(mixes().size(), mixes_before);
}

} // namespace
