// Publish and play end to end through the modules as the program loads them: the core draws the
// stand-in test pattern with a tone beside it, the stand-in x264 and audio encoders encode them,
// "moq_output" with "moq_service" publishes them to the test relay on loopback, and a "moq_source"
// in a second scene plays the pictures back into the core, where a filter of the test's own sees
// each frame the core takes.
#include "platform/plugins/basic-sources/color-bars.hpp"
#include "platform/plugins/recording-fixture.hpp"
#include "relay/test-relay.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-source-frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

struct standin_played_frame {
	uint64_t timestamp;
	double psnr;
};

// What the probe filter saw and what the output was handed, shared with the core's threads.
struct standin_media_log {
	std::mutex mutex;
	std::vector<standin_played_frame> played;
	std::set<uint64_t> published_video_ns;
	size_t published_audio = 0;

	size_t played_count()
	{
		std::lock_guard lock(mutex);
		return played.size();
	}
	size_t audio_count()
	{
		std::lock_guard lock(mutex);
		return published_audio;
	}
	void clear()
	{
		std::lock_guard lock(mutex);
		played.clear();
		published_video_ns.clear();
		published_audio = 0;
	}
};

standin_media_log standin_log;

// PSNR in dB of an RGBA picture against the 75 % bars, leaving out a few columns at each bar
// edge, where the encoder's halved chroma blends neighbouring bars.
double standin_bars_psnr(const vuk_source_frame *frame)
{
	double squared = 0;
	uint64_t samples = 0;
	for (uint32_t x = 0; x < frame->width; x++) {
		const uint32_t bar = static_cast<uint32_t>(static_cast<uint64_t>(x) * 8 / frame->width);
		const uint32_t bar_start = static_cast<uint32_t>((static_cast<uint64_t>(bar) * frame->width + 7) / 8);
		const uint32_t bar_end = static_cast<uint32_t>((static_cast<uint64_t>(bar + 1) * frame->width + 7) / 8);
		if (x < bar_start + 4 || x + 4 >= bar_end)
			continue;
		for (uint32_t y = 0; y < frame->height; y++) {
			const uint8_t *pixel = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0] + x * 4;
			for (int channel = 0; channel < 3; channel++) {
				const double difference = double(pixel[channel]) - color_bars_rgb[bar][channel];
				squared += difference * difference;
				samples++;
			}
		}
	}
	const double mean = samples ? squared / double(samples) : 255.0 * 255.0;
	return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

vuk_source_frame *standin_probe_frame(void *, vuk_source_frame *frame)
{
	const standin_played_frame played = {frame->timestamp,
					     frame->format == VIDEO_FORMAT_RGBA ? standin_bars_psnr(frame) : 0.0};
	std::lock_guard lock(standin_log.mutex);
	standin_log.played.push_back(played);
	return frame;
}

void register_standin_probe()
{
	vuk_source_info info = {};
	info.id = "moq_standin_probe";
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return "Played frames"; };
	info.create = [](vuk_data *, vuk_source *) -> void * { return &standin_log; };
	info.destroy = [](void *) {};
	info.filter_video = standin_probe_frame;
	vuk_register_source(&info);
}

// The output writes microseconds shifted by one second (den / num ticks); the player hands nanoseconds.
void standin_note_packet(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *, void *)
{
	std::lock_guard lock(standin_log.mutex);
	if (packet->type == VUK_ENCODER_AUDIO) {
		standin_log.published_audio++;
		return;
	}
	const int64_t num = packet->timebase_num, den = packet->timebase_den;
	const int64_t microseconds = (packet->pts + den / num) * 1'000'000 * num / den;
	standin_log.published_video_ns.insert(static_cast<uint64_t>(microseconds) * 1000);
}

class standin_publish_play : public plugin_test::recording_core {
      protected:
	void SetUp() override
	{
		recording_core::SetUp();
		register_standin_probe();
		standin_log.clear();
	}
	void TearDown() override
	{
		stop_playing();
		for (vuk_output *output : std::vector<vuk_output *>(outputs))
			stop_publishing(output);
		recording_core::TearDown();
		relay.reset();
	}

	void start_relay()
	{
		auto started = moq_test_relay::TestRelay::start();
		ASSERT_TRUE(started.ok()) << started.error();
		relay = std::move(started.value());
		setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
		setenv("NO_PROXY", "*", 1);
	}

	std::string relay_url() const { return relay->url("http", "/", "127.0.0.1"); }

	// "moq_output" with a keyframe a second and the audio encoder of that type, started.
	vuk_output *start_publishing(const char *audio_id)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", relay_url().c_str());
		vuk_data_set_string(settings, "key", "vuk/standin");
		service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		vuk_output *published = output("moq_output", nullptr, video_encoder("vuk_x264", "superfast", 1),
					       {audio_encoder(audio_id, 0)});
		vuk_output_set_service(published, service);
		vuk_output_add_packet_callback(published, standin_note_packet, nullptr);
		return start(published) ? published : nullptr;
	}

	// Stops the output if it runs and lets go of it before its service, which it does not hold.
	long long stop_publishing(vuk_output *published)
	{
		plugin_test::output_signals &recorded = signals_of(published);
		const long long code = recorded.count("stop") < recorded.count("activate") ? stop(published) : 0;
		vuk_output_remove_packet_callback(published, standin_note_packet, nullptr);
		outputs.erase(std::find(outputs.begin(), outputs.end(), published));
		vuk_output_release(published);
		vuk_service_release(service);
		service = nullptr;
		return code;
	}

	void start_playing()
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "url", relay_url().c_str());
		vuk_data_set_string(settings, "broadcast", "vuk/standin");
		player = vuk_source_create_private("moq_source", "player", settings);
		vuk_data_release(settings);
		ASSERT_NE(player, nullptr);
		probe = vuk_source_create_private("moq_standin_probe", "probe", nullptr);
		ASSERT_NE(probe, nullptr);
		vuk_source_filter_add(player, probe);
		player_scene = vuk_scene_create("Playback");
		vuk_scene_add(player_scene, player);
	}

	void stop_playing()
	{
		if (player_scene)
			vuk_scene_release(player_scene);
		player_scene = nullptr;
		if (probe) {
			vuk_source_filter_remove(player, probe);
			vuk_source_release(probe);
		}
		probe = nullptr;
		if (player)
			vuk_source_release(player);
		player = nullptr;
	}

	bool logged(int level, const std::string &text) const
	{
		const std::vector<std::string> lines = log.texts(level);
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	std::unique_ptr<moq_test_relay::TestRelay> relay;
	vuk_service *service = nullptr;
	vuk_source *player = nullptr;
	vuk_source *probe = nullptr;
	vuk_scene *player_scene = nullptr;
};

TEST_F(standin_publish_play, PlaysTheDrawnPatternInOrderWithThePublishedTimestamps)
{
	for (const char *audio_id : {"ffmpeg_aac", "ffmpeg_opus"}) {
		start_relay();
		vuk_output *published = start_publishing(audio_id);
		ASSERT_NE(published, nullptr) << audio_id;
		ASSERT_TRUE(vuk_test::wait_until([] { return standin_log.audio_count() > 0; })) << audio_id;
		EXPECT_TRUE(vuk_test::wait_until([&] {
			return logged(LOG_INFO, "[vuk-moq] Audio track initialized successfully");
		})) << audio_id;
		start_playing();
		ASSERT_TRUE(vuk_test::wait_until([] { return standin_log.played_count() >= 30; })) << audio_id;

		{
			std::lock_guard lock(standin_log.mutex);
			const std::vector<standin_played_frame> &played = standin_log.played;
			for (size_t i = 0; i < played.size(); i++) {
				if (i > 0) {
					EXPECT_GT(played[i].timestamp, played[i - 1].timestamp)
						<< audio_id << " frame " << i;
				}
				EXPECT_EQ(standin_log.published_video_ns.count(played[i].timestamp), 1u)
					<< audio_id << " frame " << i << " at " << played[i].timestamp;
				// The player converts with the scaler's default (BT.601) matrix while the core
				// encodes BT.709, which moves the saturated bars by up to some 30 levels.
				EXPECT_GT(played[i].psnr, 25.0) << audio_id << " frame " << i;
			}
		}
		ASSERT_EQ(stop_publishing(published), VUK_OUTPUT_SUCCESS) << audio_id;
		stop_playing();
		relay.reset();
		standin_log.clear();
	}
}

} // namespace
