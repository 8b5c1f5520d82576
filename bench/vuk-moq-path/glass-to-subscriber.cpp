// Glass to subscriber on the studio's MoQ path, on loopback: the core switches between a dark and a
// light colour scene, the stand-in x264 encoder (with the MoQ service's settings) and AAC encoder
// feed "moq_output" of the vuk-moq module as the program loads it, the output publishes to the test
// relay, and a subscriber on the C interface decodes the video with libavcodec. From the scene
// switch to the first decoded picture of the new colour: p50 and p95 (target p50 under 400 ms).
// Beside it, measured in the same run, the encoder alone (a frame drawn to its packet leaving the
// encoder, and of that the wait before the encode call) and what follows the encoder (the output's
// interleaving, then the transport and decoding). Each flavour runs with the service's settings
// alone and with the encoder's tune "zerolatency" added, which drops the preset's look-ahead.
#include "bench/support/bench-runner.hpp"
#include "bench/support/percentile.hpp"
#include "bench/support/plugin-bench-core.hpp"
#include "libmoq/moq.h"
#include "moq-lite/setup.hpp"
#include "module/decoder-codecs.hpp"
#include "module/ffmpeg-handles.hpp"
#include "relay/test-relay.hpp"
#include "tests/support/video-info.hpp"
#include "tests/support/wait-until.hpp"

#include "util/platform.h"
#include "vuk-scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char *broadcast_path = "vuk/glass";
constexpr uint32_t dark_color = 0xff202020;
constexpr uint32_t light_color = 0xffe0e0e0;
// Partial-range luma of the two colours is about 43 and 208.
constexpr int light_luma = 128;

double milliseconds(uint64_t from_ns, uint64_t to_ns)
{
	return static_cast<double>(static_cast<int64_t>(to_ns - from_ns)) / 1e6;
}

// One scene switch and when each stage first showed the new colour, on the core's clock.
struct switch_times {
	bool light = false;
	uint64_t asked = 0;
	uint64_t drawn = 0;
	uint64_t decoded = 0;
};

// What the core's callbacks, the encoder's and the subscriber's decoder saw.
class path_record {
      public:
	void ask(bool light)
	{
		std::lock_guard lock(mutex);
		pending = switch_times{light, os_gettime_ns(), 0, 0};
	}
	// The switch once decoded, or false when the deadline passed.
	bool wait_decoded(switch_times *out, std::chrono::milliseconds deadline)
	{
		std::unique_lock lock(mutex);
		if (!changed.wait_for(lock, deadline, [&] { return pending.decoded != 0; }))
			return false;
		*out = pending;
		return true;
	}
	// When the encoder handed out the packet of the frame drawn at the time, and when the output
	// was given it; 0 for what was not seen.
	std::pair<uint64_t, uint64_t> packet_times(uint64_t drawn)
	{
		std::lock_guard lock(mutex);
		for (const packet_record &packet : packets)
			if (packet.capture == drawn)
				return {packet.encoded, packet.sent};
		return {0, 0};
	}
	bool decoded_any()
	{
		std::lock_guard lock(mutex);
		return pictures != 0;
	}
	std::vector<double> encoder_delays()
	{
		std::lock_guard lock(mutex);
		return encoder_ms;
	}
	// From a frame's drawing to the encode call that took it.
	std::vector<double> encoder_waits()
	{
		std::lock_guard lock(mutex);
		return waiting_ms;
	}

	void frame_drawn(uint64_t timestamp, bool light)
	{
		std::lock_guard lock(mutex);
		if (pending.asked && !pending.drawn && light == pending.light)
			pending.drawn = timestamp;
	}
	void frame_encoded(uint64_t capture, uint64_t requested)
	{
		const uint64_t now = os_gettime_ns();
		std::lock_guard lock(mutex);
		encoder_ms.push_back(milliseconds(capture, now));
		waiting_ms.push_back(milliseconds(capture, requested));
		packets.push_back({capture, now, 0});
		if (packets.size() > 256)
			packets.pop_front();
	}
	void frame_sent(uint64_t capture)
	{
		const uint64_t now = os_gettime_ns();
		std::lock_guard lock(mutex);
		for (packet_record &packet : packets)
			if (packet.capture == capture)
				packet.sent = now;
	}
	void picture_decoded(bool light)
	{
		const uint64_t now = os_gettime_ns();
		std::lock_guard lock(mutex);
		pictures++;
		if (pending.drawn && !pending.decoded && light == pending.light) {
			pending.decoded = now;
			changed.notify_all();
		}
	}

      private:
	std::mutex mutex;
	std::condition_variable changed;
	switch_times pending;
	uint64_t pictures = 0;
	std::vector<double> encoder_ms;
	std::vector<double> waiting_ms;
	struct packet_record {
		uint64_t capture, encoded, sent;
	};
	std::deque<packet_record> packets;
};

// The centre of a programme frame, 1280 x 720 NV12.
void note_drawn(void *param, video_data *frame)
{
	const uint8_t luma = frame->data[0][360 * frame->linesize[0] + 640];
	static_cast<path_record *>(param)->frame_drawn(frame->timestamp, luma > light_luma);
}

void note_encoded(void *param, vuk_encoder_packet *packet, encoder_packet_timing *timing)
{
	if (packet->type == VUK_ENCODER_VIDEO && timing)
		static_cast<path_record *>(param)->frame_encoded(timing->capture_time, timing->encode_request_time);
}

// What the library's callbacks hand the subscriber. Each task ends with one final value (0 or an
// error), which may come after its close returns, so this outlives the subscriber until then.
struct subscriber_inbox {
	std::mutex mutex;
	std::condition_variable arrived;
	std::deque<int32_t> frames;
	std::deque<int32_t> catalogs;
	int ended_tasks = 0;
	bool stopping = false;

	// A catalog or frame id into its list, or the task's final value.
	template <std::deque<int32_t> subscriber_inbox::*list> static void receive(void *user, int32_t value)
	{
		auto *self = static_cast<subscriber_inbox *>(user);
		std::lock_guard lock(self->mutex);
		if (value > 0)
			(self->*list).push_back(value);
		else
			self->ended_tasks++;
		self->arrived.notify_all();
	}
};

// The output's own interleaving comes between the encoder and the output.
void note_sent(vuk_output *, vuk_encoder_packet *packet, encoder_packet_timing *timing, void *param)
{
	if (packet->type == VUK_ENCODER_VIDEO && timing)
		static_cast<path_record *>(param)->frame_sent(timing->capture_time);
}

// A subscriber through the C interface: its own session and consume origin, the first video
// rendition of the broadcast's catalog, its frames decoded in turn on a thread of its own.
class c_interface_subscriber {
      public:
	c_interface_subscriber(const std::string &url, path_record &record) : record_(record)
	{
		origin_ = moq_origin_create();
		session_ = moq_session_connect(url.data(), url.size(), 0, origin_, nullptr, nullptr);
		decoding_ = std::thread([this] { decode_frames(); });
	}
	~c_interface_subscriber()
	{
		if (track_ > 0)
			moq_track_close(track_);
		{
			std::lock_guard lock(inbox_->mutex);
			inbox_->stopping = true;
		}
		inbox_->arrived.notify_all();
		decoding_.join();
		if (consume_ > 0)
			moq_consume_close(consume_);
		if (session_ > 0)
			moq_session_close(session_);
		std::unique_lock lock(inbox_->mutex);
		const bool ended = inbox_->arrived.wait_for(lock, 30s, [&] { return inbox_->ended_tasks >= tasks_; });
		for (int32_t frame : inbox_->frames)
			moq_frame_close(frame);
		for (int32_t catalog : inbox_->catalogs)
			moq_catalog_close(catalog);
		lock.unlock();
		moq_origin_close(origin_);
		// A task that never ended may still call back.
		if (!ended)
			inbox_.release();
	}
	c_interface_subscriber(const c_interface_subscriber &) = delete;
	c_interface_subscriber &operator=(const c_interface_subscriber &) = delete;

	// Up to the video track's subscription; false when the broadcast or its video never came.
	bool subscribe()
	{
		if (session_ <= 0 ||
		    !vuk_test::wait_until(
			    [&] {
				    return (consume_ = moq_origin_consume(origin_, broadcast_path,
									  std::strlen(broadcast_path))) > 0;
			    },
			    30s))
			return false;
		if (moq_consume_catalog(consume_, subscriber_inbox::receive<&subscriber_inbox::catalogs>,
					inbox_.get()) <= 0)
			return false;
		tasks_++;
		// The first catalogs may come before the video track is in them.
		return vuk_test::wait_until(
			[&] {
				int32_t catalog = 0;
				{
					std::lock_guard lock(inbox_->mutex);
					catalog = inbox_->catalogs.empty() ? 0 : inbox_->catalogs.back();
				}
				moq_video_config config{};
				if (catalog <= 0 || moq_catalog_video_config(catalog, 0, &config) < 0 || !open(config))
					return false;
				track_ = moq_catalog_video_subscribe(
					catalog, 0, 0, subscriber_inbox::receive<&subscriber_inbox::frames>,
					inbox_.get());
				if (track_ > 0)
					tasks_++;
				return track_ > 0;
			},
			30s);
	}

      private:
	bool open(const moq_video_config &config)
	{
		const AVCodecID id = vuk_moq::decoder_codec_id(std::string_view(config.codec, config.codec_len));
		const AVCodec *codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
		if (!codec)
			return false;
		vuk_moq::CodecContextHandle decoder(avcodec_alloc_context3(codec));
		if (config.description && config.description_len) {
			decoder->extradata = static_cast<uint8_t *>(
				av_mallocz(config.description_len + AV_INPUT_BUFFER_PADDING_SIZE));
			std::memcpy(decoder->extradata, config.description, config.description_len);
			decoder->extradata_size = static_cast<int>(config.description_len);
		}
		if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
			return false;
		std::lock_guard lock(inbox_->mutex);
		decoder_ = std::move(decoder);
		return true;
	}

	void decode_frames()
	{
		vuk_moq::PacketHandle packet(av_packet_alloc());
		vuk_moq::PictureHandle picture(av_frame_alloc());
		bool keyframe_seen = false;
		for (;;) {
			int32_t frame = 0;
			{
				std::unique_lock lock(inbox_->mutex);
				inbox_->arrived.wait(lock, [&] { return inbox_->stopping || !inbox_->frames.empty(); });
				if (inbox_->stopping)
					return;
				frame = inbox_->frames.front();
				inbox_->frames.pop_front();
			}
			moq_chunk chunk{};
			if (moq_frame_chunk(frame, 0, &chunk) == 0 && (keyframe_seen || chunk.keyframe) &&
			    av_new_packet(packet.get(), static_cast<int>(chunk.size)) == 0) {
				keyframe_seen = true;
				std::memcpy(packet->data, chunk.data, chunk.size);
				if (avcodec_send_packet(decoder_.get(), packet.get()) == 0)
					while (avcodec_receive_frame(decoder_.get(), picture.get()) == 0) {
						const uint8_t luma =
							picture->data[0][(picture->height / 2) * picture->linesize[0] +
									 picture->width / 2];
						record_.picture_decoded(luma > light_luma);
					}
				av_packet_unref(packet.get());
			}
			moq_frame_close(frame);
		}
	}

	path_record &record_;
	std::unique_ptr<subscriber_inbox> inbox_ = std::make_unique<subscriber_inbox>();
	vuk_moq::CodecContextHandle decoder_;
	std::thread decoding_;
	int tasks_ = 0;
	int32_t origin_ = 0;
	int32_t session_ = 0;
	int32_t consume_ = 0;
	int32_t track_ = 0;
};

vuk_scene *color_scene(plugin_bench::started_core &core, const char *name, uint32_t color)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "color", color);
	vuk_data_set_int(settings, "width", 1280);
	vuk_data_set_int(settings, "height", 720);
	vuk_source *source = core.source("color_source", name, settings);
	vuk_data_release(settings);
	if (!source)
		return nullptr;
	vuk_scene *scene = vuk_scene_create(name);
	vuk_scene_add(scene, source);
	return scene;
}

// The program's stream encoders for the service: "vuk_x264" at its default preset, CBR, a
// keyframe every two seconds, the tune when one is given, then what the service asks for; AAC at
// 160 kb/s.
bool add_encoders(plugin_bench::started_core &core, vuk_service *service, const char *tune)
{
	vuk_data *video_settings = vuk_data_create();
	vuk_data_set_string(video_settings, "rate_control", "CBR");
	vuk_data_set_int(video_settings, "bitrate", 2500);
	vuk_data_set_int(video_settings, "keyint_sec", 2);
	if (*tune)
		vuk_data_set_string(video_settings, "tune", tune);
	vuk_data *audio_settings = vuk_data_create();
	vuk_data_set_int(audio_settings, "bitrate", 160);
	vuk_service_apply_encoder_settings(service, video_settings, audio_settings);
	vuk_encoder *video = vuk_video_encoder_create("vuk_x264", "video", video_settings, nullptr);
	vuk_encoder *audio = vuk_audio_encoder_create("ffmpeg_aac", "audio", audio_settings, 0, nullptr);
	vuk_data_release(video_settings);
	vuk_data_release(audio_settings);
	for (vuk_encoder *encoder : {video, audio})
		if (encoder)
			core.encoders.push_back(encoder);
	if (!video || !audio)
		return false;
	vuk_encoder_set_video(video, vuk_get_video());
	vuk_encoder_set_audio(audio, vuk_get_audio());
	return true;
}

struct path_figures {
	double p50_ms = 0, p95_ms = 0, encoder_p50_ms = 0, encoder_p95_ms = 0, after_encoder_p50_ms = 0;
};
std::map<std::string, path_figures> figures;

void GlassToSubscriber(benchmark::State &state)
{
	const bool draft_14 = state.range(0) != 0;
	const char *tune = state.range(1) != 0 ? "zerolatency" : "";
	// A 720p canvas: llvmpipe cannot draw the program's 1080p one at 30 fps on a loaded machine.
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
	ovi.base_width = ovi.output_width;
	ovi.base_height = ovi.output_height;
	plugin_bench::started_core core(ovi);
	moq_test_relay::TestRelayOptions options;
	if (draft_14)
		options.moq.version = moq_lite::ietf_version_14;
	auto started = moq_test_relay::TestRelay::start(options);
	vuk_scene *dark = core.ready ? color_scene(core, "Dark", dark_color) : nullptr;
	vuk_scene *light = core.ready ? color_scene(core, "Light", light_color) : nullptr;
	if (!started.ok() || !dark || !light) {
		vuk_scene_release(dark);
		vuk_scene_release(light);
		state.SkipWithError("the core, its modules or the test relay did not start");
		return;
	}
	std::unique_ptr<moq_test_relay::TestRelay> relay = std::move(started.value());
	setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
	setenv("NO_PROXY", "*", 1);
	const std::string url = relay->url("http", "/", "127.0.0.1");
	vuk_set_output_source(0, vuk_scene_get_source(dark));

	path_record record;
	vuk_add_raw_video_callback(nullptr, note_drawn, &record);
	vuk_data *service_settings = vuk_data_create();
	vuk_data_set_string(service_settings, "server", url.c_str());
	vuk_data_set_string(service_settings, "key", broadcast_path);
	vuk_service *service = vuk_service_create("moq_service", "relay", service_settings, nullptr);
	vuk_data_release(service_settings);
	vuk_output *output = service ? vuk_output_create("moq_output", "moq", nullptr, nullptr) : nullptr;
	bool publishing = output && add_encoders(core, service, tune);
	if (publishing) {
		vuk_output_set_video_encoder(output, core.encoders[0]);
		vuk_output_set_audio_encoder(output, core.encoders[1], 0);
		vuk_output_set_service(output, service);
		vuk_output_add_packet_callback(output, note_sent, &record);
		publishing = vuk_output_start(output);
		// A second receiver of the video encoder's packets: the encoder's own delay.
		if (publishing)
			vuk_encoder_start(core.encoders[0], note_encoded, &record);
	}
	{
		c_interface_subscriber subscriber(url, record);
		if (!publishing || !subscriber.subscribe() ||
		    !vuk_test::wait_until([&] { return record.decoded_any(); }, 30s)) {
			state.SkipWithError("the output published nothing the subscriber could decode");
		} else {
			std::vector<double> glass_ms, after_encoder_ms, interleave_ms, after_output_ms;
			size_t missed = 0;
			bool showing_light = false;
			const uint32_t total_before = vuk_get_total_frames();
			const uint32_t lagged_before = vuk_get_lagged_frames();
			for (auto _ : state) {
				// Off the frame ticks by a varying part of a frame.
				std::this_thread::sleep_for(700ms +
							    std::chrono::milliseconds(glass_ms.size() * 7 % 33));
				showing_light = !showing_light;
				record.ask(showing_light);
				vuk_set_output_source(0, vuk_scene_get_source(showing_light ? light : dark));
				switch_times times;
				if (!record.wait_decoded(&times, 5s)) {
					missed++;
					state.SetIterationTime(5.0);
					continue;
				}
				glass_ms.push_back(milliseconds(times.asked, times.decoded));
				const auto [encoded, sent] = record.packet_times(times.drawn);
				if (encoded)
					after_encoder_ms.push_back(milliseconds(encoded, times.decoded));
				if (encoded && sent) {
					interleave_ms.push_back(milliseconds(encoded, sent));
					after_output_ms.push_back(milliseconds(sent, times.decoded));
				}
				state.SetIterationTime(glass_ms.back() / 1000.0);
			}
			const uint32_t total = vuk_get_total_frames() - total_before;
			// Frames the core drew late: when many are, the machine's load, not the path, is measured.
			state.counters["lagged_percent"] =
				total ? 100.0 * (vuk_get_lagged_frames() - lagged_before) / total : 0.0;
			const std::vector<double> encoder_ms = record.encoder_delays();
			path_figures &out = figures[std::string(draft_14 ? "draft-14" : "lite") +
						    (*tune ? ", tune zerolatency" : ", the service's settings")];
			out = {vuk_bench::percentile(glass_ms, 0.50), vuk_bench::percentile(glass_ms, 0.95),
			       vuk_bench::percentile(encoder_ms, 0.50), vuk_bench::percentile(encoder_ms, 0.95),
			       vuk_bench::percentile(after_encoder_ms, 0.50)};
			state.counters["p50_ms"] = out.p50_ms;
			state.counters["p95_ms"] = out.p95_ms;
			state.counters["encoder_p50_ms"] = out.encoder_p50_ms;
			state.counters["encoder_p95_ms"] = out.encoder_p95_ms;
			state.counters["after_encoder_p50_ms"] = out.after_encoder_p50_ms;
			state.counters["interleave_p50_ms"] = vuk_bench::percentile(interleave_ms, 0.50);
			state.counters["after_output_p50_ms"] = vuk_bench::percentile(after_output_ms, 0.50);
			state.counters["encoder_wait_p50_ms"] = vuk_bench::percentile(record.encoder_waits(), 0.50);
			state.counters["missed"] = static_cast<double>(missed);
		}
	}
	if (publishing) {
		vuk_encoder_stop(core.encoders[0], note_encoded, &record);
		vuk_output_remove_packet_callback(output, note_sent, &record);
		vuk_output_stop(output);
		vuk_test::wait_until([&] { return !vuk_output_active(output); }, 30s);
	}
	vuk_output_release(output);
	vuk_service_release(service);
	vuk_remove_raw_video_callback(note_drawn, &record);
	vuk_set_output_source(0, nullptr);
	vuk_scene_release(dark);
	vuk_scene_release(light);
	relay.reset();
}
BENCHMARK(GlassToSubscriber)
	->ArgNames({"draft_14", "zerolatency"})
	->Args({0, 0})
	->Args({1, 0})
	->Args({0, 1})
	->Args({1, 1})
	->Iterations(40)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

void print_figures()
{
	for (const auto &[flavour, out] : figures)
		std::printf("glass to subscriber over %s: p50 %.1f ms, p95 %.1f ms (target p50 under 400 ms); "
			    "the encoder alone: p50 %.1f ms, p95 %.1f ms; from the encoder's packet to the decoded "
			    "picture: p50 %.1f ms\n",
			    flavour.c_str(), out.p50_ms, out.p95_ms, out.encoder_p50_ms, out.encoder_p95_ms,
			    out.after_encoder_p50_ms);
}

} // namespace

[[maybe_unused]] const bool glass_to_subscriber_figures = vuk_bench::after_run(print_figures);
