// The encoders' packets as the outputs receive them: Annex B H.264 with its parameter sets before
// every keyframe and, without B-frames, in presentation order, its tune and threading as asked, AAC and Opus frames
// with their configuration records and steps, and a bitrate changed while running.
#include "recording-fixture.hpp"

#include "libvuk/vuk-avc.h"
#include "support/wait-until.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct received_packet {
	vuk_encoder_type type;
	std::vector<uint8_t> bytes;
	int64_t pts;
	int32_t timebase_num, timebase_den;
	bool keyframe;
	int priority;
	int64_t dts_usec;
};

struct packet_log {
	std::mutex mutex;
	std::vector<received_packet> packets;
	std::atomic<int64_t> newest_picture_usec{-1};

	std::vector<received_packet> of(vuk_encoder_type type)
	{
		std::lock_guard lock(mutex);
		std::vector<received_packet> found;
		for (const received_packet &packet : packets)
			if (packet.type == type)
				found.push_back(packet);
		return found;
	}
};

void log_packet(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *param)
{
	packet_log *log = static_cast<packet_log *>(param);
	std::lock_guard lock(log->mutex);
	if (packet->type == VUK_ENCODER_VIDEO)
		log->newest_picture_usec = packet->sys_dts_usec;
	log->packets.push_back({packet->type, std::vector<uint8_t>(packet->data, packet->data + packet->size),
				packet->pts, packet->timebase_num, packet->timebase_den, packet->keyframe,
				packet->priority, packet->dts_usec});
}

// The H.264 unit types of an Annex B packet, in order.
std::vector<int> unit_types(const std::vector<uint8_t> &bytes)
{
	std::vector<int> types;
	const uint8_t *end = bytes.data() + bytes.size();
	for (const uint8_t *at = vuk_avc_find_startcode(bytes.data(), end); at < end;
	     at = vuk_avc_find_startcode(at, end)) {
		while (at < end && *at == 0)
			at++;
		if (++at < end)
			types.push_back(*at & 0x1f);
	}
	return types;
}

bool has(const std::vector<int> &types, int type)
{
	return std::find(types.begin(), types.end(), type) != types.end();
}

std::vector<uint8_t> running_extra_data(vuk_encoder *encoder)
{
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	if (!vuk_encoder_get_extra_data(encoder, &extra, &extra_size))
		return {};
	return std::vector<uint8_t>(extra, extra + extra_size);
}

class media_encoders : public plugin_test::recording_core {
      protected:
	vuk_output *logged_recording(vuk_encoder *video, vuk_encoder *audio)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "path", folder.file("encoded.mkv").c_str());
		vuk_output *out = output("ffmpeg_muxer", settings, video, {audio});
		vuk_data_release(settings);
		vuk_output_add_packet_callback(out, log_packet, &log);
		return out;
	}

	void TearDown() override
	{
		for (vuk_output *out : outputs)
			vuk_output_remove_packet_callback(out, log_packet, &log);
		recording_core::TearDown();
	}

	packet_log log;
};

TEST_F(media_encoders, H264KeyframesCarryTheParameterSetsOfTheExtraData)
{
	vuk_encoder *video = video_encoder("vuk_x264", "superfast", 1);
	vuk_output *out = logged_recording(video, audio_encoder("ffmpeg_aac", 0));
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// The encoder's instance, and its extra data, last only while it runs.
	const std::vector<uint8_t> extra_data = running_extra_data(video);
	sleep_until_media(first_usec, 2500ms);
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	EXPECT_EQ(unit_types(extra_data), (std::vector<int>{7, 8}));

	const std::vector<received_packet> pictures = log.of(VUK_ENCODER_VIDEO);
	ASSERT_GT(pictures.size(), 60u);
	EXPECT_TRUE(pictures.front().keyframe);
	size_t keyframes = 0;
	for (const received_packet &picture : pictures) {
		const std::vector<int> types = unit_types(picture.bytes);
		EXPECT_EQ(has(types, 7) && has(types, 8), picture.keyframe) << "pts " << picture.pts;
		if (!picture.keyframe)
			continue;
		keyframes++;
		EXPECT_TRUE(has(types, 5)) << "pts " << picture.pts;
		EXPECT_EQ(picture.priority, VUK_NAL_PRIORITY_HIGHEST);
		EXPECT_NE(std::search(picture.bytes.begin(), picture.bytes.end(), extra_data.begin(), extra_data.end()),
			  picture.bytes.end());
	}
	// A keyframe a second. The first packet can come seconds after its picture on a loaded
	// machine, and the recording lasts until the stop, so the most is counted from that.
	const double recorded_seconds = double(stop_asked_usec - first_usec) / 1e6;
	EXPECT_GE(keyframes, 2u);
	EXPECT_LE(double(keyframes), std::ceil(recorded_seconds) + 1.0) << recorded_seconds << " s recorded";
}

TEST_F(media_encoders, H264WithoutBFramesSendsItsPicturesInPresentationOrder)
{
	vuk_encoder *video = video_encoder("vuk_x264", "superfast", 1);
	// As a service that needs frames in presentation order asks.
	vuk_data *settings = vuk_encoder_get_settings(video);
	vuk_data_set_int(settings, "bf", 0);
	vuk_encoder_update(video, settings);
	vuk_data_release(settings);
	vuk_output *out = logged_recording(video, audio_encoder("ffmpeg_aac", 0));
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	sleep_until_media(first_usec, 1500ms);
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);

	const std::vector<received_packet> pictures = log.of(VUK_ENCODER_VIDEO);
	ASSERT_GT(pictures.size(), 30u);
	for (size_t i = 1; i < pictures.size(); i++)
		EXPECT_GT(pictures[i].pts, pictures[i - 1].pts) << "packet " << i;
}

// The options libx264 ran with, from the text it writes into the first keyframe.
std::string x264_options(const std::vector<received_packet> &pictures)
{
	for (const received_packet &picture : pictures) {
		const std::string bytes(picture.bytes.begin(), picture.bytes.end());
		const size_t at = bytes.find("options: ");
		if (at != std::string::npos)
			return bytes.substr(at, bytes.find('\0', at) - at);
	}
	return {};
}

TEST_F(media_encoders, H264TakesItsTuneAndSplitsEachPictureAcrossItsThreads)
{
	struct tune_case {
		const char *tune;
		std::vector<std::string> options;
	};
	// Threads on separate pictures would hold a picture back per thread; the preset's own
	// look-ahead stays unless the tune drops it.
	for (const tune_case &tuned : {tune_case{"", {"rc_lookahead=10", "bframes=3"}},
				       tune_case{"zerolatency", {"rc_lookahead=0", "bframes=0"}}}) {
		SCOPED_TRACE(tuned.tune);
		vuk_encoder *video = video_encoder("vuk_x264", "veryfast", 1);
		vuk_data *settings = vuk_encoder_get_settings(video);
		vuk_data_set_string(settings, "tune", tuned.tune);
		vuk_encoder_update(video, settings);
		vuk_data_release(settings);
		vuk_output *out = logged_recording(video, audio_encoder("ffmpeg_aac", 0));
		const int64_t first_usec = start_dated(out);
		ASSERT_GE(first_usec, 0);
		sleep_until_media(first_usec, 500ms);
		ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
		const std::string options = x264_options(log.of(VUK_ENCODER_VIDEO));
		ASSERT_FALSE(options.empty());
		// One thread has nothing to split.
		if (options.find(" threads=1 ") == std::string::npos) {
			EXPECT_NE(options.find(" sliced_threads=1 "), std::string::npos) << options;
		}
		for (const std::string &option : tuned.options)
			EXPECT_NE(options.find(" " + option + " "), std::string::npos) << option << " in " << options;
		std::lock_guard lock(log.mutex);
		log.packets.clear();
	}
}

struct audio_case {
	const char *id;
	uint32_t frame_size;
	std::vector<uint8_t> extra_data_start;
	uint32_t priming_samples;
};

TEST_F(media_encoders, AudioPacketsStepByTheirFrameSizeAt48kHz)
{
	const audio_case cases[] = {
		// AAC LC, 48 kHz, two channels.
		{"ffmpeg_aac", 1024, {0x11, 0x90}, 1024},
		{"ffmpeg_opus", 960, {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'}, 312},
	};
	for (const audio_case &c : cases) {
		log.packets.clear();
		vuk_encoder *audio = audio_encoder(c.id, 0);
		vuk_output *out = logged_recording(video_encoder(), audio);
		const int64_t first_usec = start_dated(out);
		ASSERT_GE(first_usec, 0) << c.id;
		EXPECT_EQ(vuk_encoder_get_frame_size(audio), c.frame_size) << c.id;
		EXPECT_EQ(vuk_encoder_get_priming_samples(audio), c.priming_samples) << c.id;
		const std::vector<uint8_t> extra_data = running_extra_data(audio);
		sleep_until_media(first_usec, 1000ms);
		ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS) << c.id;
		vuk_output_remove_packet_callback(out, log_packet, &log);
		ASSERT_GE(extra_data.size(), c.extra_data_start.size()) << c.id;
		EXPECT_EQ(
			std::vector<uint8_t>(extra_data.begin(), extra_data.begin() + long(c.extra_data_start.size())),
			c.extra_data_start)
			<< c.id;

		const std::vector<received_packet> blocks = log.of(VUK_ENCODER_AUDIO);
		ASSERT_GT(blocks.size(), 20u) << c.id;
		for (size_t i = 1; i < blocks.size(); i++) {
			EXPECT_EQ(blocks[i].timebase_num, 1) << c.id;
			EXPECT_EQ(blocks[i].timebase_den, 48000) << c.id;
			EXPECT_EQ(blocks[i].pts - blocks[i - 1].pts, int64_t(c.frame_size)) << c.id << " block " << i;
		}
	}
}

// Bytes of the pictures drawn in a window of a second, from the first picture's time.
uint64_t bytes_between(const std::vector<received_packet> &pictures, int64_t from_usec, int64_t to_usec)
{
	uint64_t bytes = 0;
	for (const received_packet &picture : pictures)
		if (picture.dts_usec >= from_usec && picture.dts_usec < to_usec)
			bytes += picture.bytes.size();
	return bytes;
}

TEST_F(media_encoders, H264TakesANewBitrateWhileRunning)
{
	vuk_encoder *video = video_encoder();
	vuk_output *out = logged_recording(video, audio_encoder("ffmpeg_aac", 0));
	const int64_t first_usec = start_dated(out);
	ASSERT_GE(first_usec, 0);
	// Dated by the packets out of the encoder, so a lagging encoder changes nothing.
	auto encoded_past = [&](int64_t usec) {
		return vuk_test::wait_until([&] { return log.newest_picture_usec >= first_usec + usec; });
	};
	ASSERT_TRUE(encoded_past(2000000));
	vuk_data *lower = vuk_data_create();
	vuk_data_set_int(lower, "bitrate", 250);
	vuk_encoder_update(video, lower);
	vuk_data_release(lower);
	ASSERT_TRUE(encoded_past(5000000));
	ASSERT_EQ(stop(out), VUK_OUTPUT_SUCCESS);

	// Constant bitrate pads the still picture up to the rate: a second before the change and a
	// second well after it.
	const std::vector<received_packet> pictures = log.of(VUK_ENCODER_VIDEO);
	const int64_t start = pictures.front().dts_usec;
	const uint64_t before = bytes_between(pictures, start + 500000, start + 1500000);
	const uint64_t after = bytes_between(pictures, start + 3500000, start + 4500000);
	EXPECT_GT(before, 0u);
	EXPECT_LT(double(after), double(before) * 0.5) << before << " bytes before, " << after << " after";
	EXPECT_NEAR(double(after), 250.0 * 1000 / 8, 250.0 * 1000 / 8 * 0.3);
}

} // namespace
