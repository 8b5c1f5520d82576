// Recordings on a busy machine: a picture that shows the frame time it was drawn at, recorded by an
// encoder that cannot keep up while every core is kept busy, and the file read back against the
// times the test asked for the start and the stop.
#include "media-probe.hpp"
#include "recording-fixture.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/vec4.h"
#include "libvuk/util/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t stamp_canvas_width = 640, stamp_canvas_height = 360;
// The frame number is drawn as 16 white or black blocks of 160 x 90, the lowest bit first.
constexpr int stamp_columns = 4, stamp_rows = 4;
constexpr float block_width = float(stamp_canvas_width) / stamp_columns,
		block_height = float(stamp_canvas_height) / stamp_rows;

std::atomic<uint64_t> stamp_epoch_ns{0};
// The frame times the stamp was drawn at, in order.
std::mutex drawn_mutex;
std::vector<int64_t> drawn_frames_ns;

// The first frame drawn at or after the time, or -1.
int64_t first_drawn_from(int64_t time_ns)
{
	std::lock_guard lock(drawn_mutex);
	const auto found = std::lower_bound(drawn_frames_ns.begin(), drawn_frames_ns.end(), time_ns);
	return found == drawn_frames_ns.end() ? -1 : *found;
}

uint64_t frame_interval_ns()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	return uint64_t(ovi.fps_den) * 1000000000ull / ovi.fps_num;
}

void draw_block(gs_effect *solid, float x, float y, float level)
{
	vec4 color;
	vec4_set(&color, level, level, level, 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
	gs_matrix_push();
	gs_matrix_translate3f(x, y, 0.0f);
	while (gs_effect_loop(solid, "Solid"))
		gs_draw_sprite(nullptr, 0, uint32_t(block_width), uint32_t(block_height));
	gs_matrix_pop();
}

// Draws the number of frame intervals from the epoch to the frame being drawn.
void render_stamp(void *, gs_effect *)
{
	const uint64_t interval = frame_interval_ns();
	const uint64_t now = vuk_get_video_frame_time();
	uint64_t unset = 0;
	// The first frame drawn is frame 0.
	stamp_epoch_ns.compare_exchange_strong(unset, now);
	const uint64_t frame = (now - stamp_epoch_ns.load() + interval / 2) / interval;
	{
		std::lock_guard lock(drawn_mutex);
		if (drawn_frames_ns.empty() || drawn_frames_ns.back() < int64_t(now))
			drawn_frames_ns.push_back(int64_t(now));
	}
	gs_effect *solid = vuk_get_base_effect(VUK_EFFECT_SOLID);
	for (int bit = 0; bit < stamp_columns * stamp_rows; bit++)
		draw_block(solid, float(bit % stamp_columns) * block_width, float(bit / stamp_columns) * block_height,
			   (frame >> bit) & 1 ? 1.0f : 0.0f);
}

vuk_source_info stamp_source_type()
{
	vuk_source_info info = {};
	info.id = "recording_frame_stamp";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Frame stamp"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return stamp_canvas_width; };
	info.get_height = [](void *) -> uint32_t { return stamp_canvas_height; };
	info.video_render = render_stamp;
	return info;
}

// The time a decoded picture was drawn at, on the core's clock, from its blocks.
int64_t stamp_of(const decoded_luma &picture)
{
	uint64_t frame = 0;
	for (int bit = 0; bit < stamp_columns * stamp_rows; bit++) {
		const int x = int((float(bit % stamp_columns) + 0.5f) * block_width) * picture.width /
			      int(stamp_canvas_width);
		const int y = int((float(bit / stamp_columns) + 0.5f) * block_height) * picture.height /
			      int(stamp_canvas_height);
		if (picture.at(x, y) > 128)
			frame |= uint64_t(1) << bit;
	}
	return int64_t(stamp_epoch_ns.load() + frame * frame_interval_ns());
}

// One spinning thread per core for as long as it lives, so that the encoder, the graphics and
// the audio threads all wait for the processor.
class busy_cores {
      public:
	busy_cores()
	{
		for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); core++)
			threads.emplace_back([this] {
				volatile uint64_t spin = 0;
				while (!stopping.load(std::memory_order_relaxed))
					spin = spin + 1;
			});
	}
	~busy_cores()
	{
		stopping = true;
		for (std::thread &thread : threads)
			thread.join();
	}
	busy_cores(const busy_cores &) = delete;
	busy_cores &operator=(const busy_cores &) = delete;

      private:
	std::atomic<bool> stopping{false};
	std::vector<std::thread> threads;
};

// What a recording's pictures say about when they were drawn.
struct recorded_pictures {
	size_t count = 0;
	// The core's time that the file's time 0 stands for: the latest of (drawn - shown) over the
	// pictures, since a picture repeated while the encoder lagged was drawn before it is shown.
	int64_t origin_ns = INT64_MIN;
	int64_t first_drawn_ns = 0;
	int64_t last_drawn_ns = 0;
	double last_seconds = 0.0;
};

recorded_pictures read_pictures(const std::string &path)
{
	std::vector<std::pair<int64_t, double>> stamps;
	const bool decoded = decode_video_pictures(
		path, [&](const decoded_luma &picture) { stamps.emplace_back(stamp_of(picture), picture.seconds); });
	recorded_pictures pictures;
	if (!decoded || stamps.empty())
		return pictures;
	pictures.count = stamps.size();
	for (const auto &[drawn_ns, seconds] : stamps)
		pictures.origin_ns = std::max(pictures.origin_ns, drawn_ns - int64_t(seconds * 1e9));
	pictures.first_drawn_ns = stamps.front().first;
	pictures.last_drawn_ns = stamps.back().first;
	pictures.last_seconds = stamps.back().second;
	return pictures;
}

class file_outputs_under_load : public plugin_test::recording_core {
      protected:
	void SetUp() override
	{
		recording_core::SetUp();
		const vuk_source_info info = stamp_source_type();
		vuk_register_source(&info);
		vuk_source *stamp = create_source("recording_frame_stamp", "Stamp", nullptr);
		ASSERT_NE(stamp, nullptr);
		stamp_epoch_ns = 0;
		drawn_frames_ns.clear();
		vuk_set_output_source(0, stamp);
	}
	void TearDown() override
	{
		vuk_set_output_source(0, nullptr);
		recording_core::TearDown();
	}
};

TEST_F(file_outputs_under_load, ARecordingHoldsEveryPictureFromTheStartToTheStop)
{
	const std::string path = folder.file("busy.mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", path.c_str());
	// A preset far slower than the pictures come, so that the encoder lags behind from the first
	// frame, with one B-frame between references: the file may show one reference picture drawn
	// after the stop, which the B-frames before the stop need.
	vuk_encoder *video = video_encoder("vuk_x264", "veryslow");
	ASSERT_NE(video, nullptr);
	vuk_data *b_frames = vuk_data_create();
	vuk_data_set_int(b_frames, "bf", 1);
	vuk_encoder_update(video, b_frames);
	vuk_data_release(b_frames);
	vuk_output *out =
		output("mp4_output", settings, video, {audio_encoder("ffmpeg_aac", 0), audio_encoder("ffmpeg_aac", 1)});
	vuk_data_release(settings);
	ASSERT_NE(out, nullptr);

	int64_t start_ns = 0, activated_ns = 0, stop_ns = 0;
	{
		busy_cores load;
		start_ns = int64_t(os_gettime_ns());
		ASSERT_TRUE(start(out));
		activated_ns = int64_t(os_gettime_ns());
		// The length only sets how far the encoder falls behind; the checks use the times taken.
		std::this_thread::sleep_until(std::chrono::steady_clock::now() + 5s);
		stop_ns = int64_t(os_gettime_ns());
		vuk_output_stop(out);
		ASSERT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_SUCCESS);
	}

	const probed_file file = probe_media_file(path);
	ASSERT_TRUE(file.opened);
	ASSERT_EQ(file.count("audio"), 2u);
	const recorded_pictures pictures = read_pictures(path);
	ASSERT_GT(pictures.count, 0u);
	const int64_t frame_ns = int64_t(frame_interval_ns());
	const double frame = double(frame_ns) / 1e9;
	// The first picture drawn once the output said it was active; nothing later may begin the file.
	const int64_t first_drawn_once_active_ns = first_drawn_from(activated_ns);
	ASSERT_GE(first_drawn_once_active_ns, 0);

	// The file begins with a picture drawn at or after the start, no later than the first one drawn
	// once the output was active, and shows it at the time it was drawn: time 0 stands for it.
	EXPECT_GE(pictures.first_drawn_ns, start_ns - frame_ns);
	EXPECT_LE(pictures.first_drawn_ns, first_drawn_once_active_ns);
	EXPECT_NEAR(double(pictures.origin_ns - pictures.first_drawn_ns) / 1e9, 0.0, frame / 2);
	// It ends at the stop: the last picture is shown up to it, and none drawn after the stop is
	// shown, but for the one reference picture the B-frame before the stop needs.
	const double recorded_seconds = double(stop_ns - pictures.origin_ns) / 1e9;
	EXPECT_GE(pictures.last_seconds + frame, recorded_seconds - frame);
	EXPECT_LE(pictures.last_seconds + frame, recorded_seconds + 3 * frame);
	EXPECT_LE(pictures.last_drawn_ns, stop_ns + 2 * frame_ns);
	// Sound is there for as long as pictures are, on each track.
	const probed_stream &video_stream = *file.first("video");
	for (const probed_stream &stream : file.streams)
		EXPECT_NEAR(stream.decoded_seconds(), video_stream.decoded_seconds(), 3 * frame) << stream.media_type;
	std::printf("file from %.3f s after the start to %.3f s before the stop; the last picture drawn %.3f s before "
		    "the stop\n",
		    double(pictures.origin_ns - start_ns) / 1e9,
		    double(stop_ns - pictures.origin_ns) / 1e9 - pictures.last_seconds - frame,
		    double(stop_ns - pictures.last_drawn_ns) / 1e9);
}

} // namespace
