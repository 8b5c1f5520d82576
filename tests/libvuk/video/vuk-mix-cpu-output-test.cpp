// The mix's output stage on the CPU against the GPU's, on the OpenGL back-end (headless): frames of
// a moving picture recorded through each path, with each scale filter and at each output size,
// match plane by plane within one code value.
#include "platform/libvuk-opengl/opengl-test-support.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/video-info.hpp"
#include "support/wait-until.hpp"

#include "libvuk/core/vuk-core-internal.hpp"
#include "libvuk/graphics/effect.h"
#include "libvuk/video/vuk-mix-cpu-output.hpp"
#include "libvuk/vuk.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t moving_width = 1920, moving_height = 1080;
// An odd count, so that frames the pacing skips in turns still leave every pattern seen.
constexpr int pattern_count = 5;
// Rows of the flat band on top that names the pattern in every plane.
constexpr uint32_t marker_rows = 96;

uint8_t marker_level(int pattern)
{
	return uint8_t(30 + pattern * 45);
}

// One frame of the moving picture: ramps, bars, a checked box with hard edges from black to white
// and thin lines, all shifted along with the pattern; a band of the pattern's own grey on top.
std::vector<uint8_t> moving_picture(int pattern)
{
	std::vector<uint8_t> bgra(size_t(moving_width) * moving_height * 4);
	const uint32_t shift = uint32_t(pattern) * 37;
	for (uint32_t y = 0; y < moving_height; y++)
		for (uint32_t x = 0; x < moving_width; x++) {
			uint8_t *p = &bgra[(size_t(y) * moving_width + x) * 4];
			const uint32_t moved = x + shift;
			p[0] = uint8_t(moved * 255 / (moving_width + 200));
			p[1] = uint8_t((y * 3 + shift) & 0xff);
			p[2] = uint8_t(((moved / 40) % 2) ? 230 : 12);
			p[3] = 255;
			if (moved % 640 > 200 && moved % 640 < 440 && y > 300 && y < 700)
				p[0] = p[1] = p[2] = ((moved / 3 + y / 3) % 2) ? 255 : 0;
			if (moved % 97 == 0 || (y + shift) % 89 == 0)
				p[0] = p[1] = p[2] = 255;
			if (y < marker_rows)
				p[0] = p[1] = p[2] = marker_level(pattern);
		}
	return bgra;
}

// The source: a new pattern each frame it draws, from textures it makes on its first draw.
struct moving_source {
	std::array<gs_texture *, pattern_count> textures = {};
	int frame = 0;
};

void render_moving(void *data, gs_effect *)
{
	moving_source *source = static_cast<moving_source *>(data);
	if (!source->textures[0])
		for (int pattern = 0; pattern < pattern_count; pattern++) {
			const std::vector<uint8_t> pixels = moving_picture(pattern);
			const uint8_t *levels[] = {pixels.data()};
			source->textures[pattern] =
				gs_texture_create(moving_width, moving_height, GS_BGRA, 1, levels, 0);
		}
	gs_texture *texture = source->textures[source->frame++ % pattern_count];
	gs_effect *effect = vuk_get_base_effect(VUK_EFFECT_DEFAULT);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(texture, 0, 0, 0);
}

vuk_source_info moving_source_type()
{
	vuk_source_info info = {};
	info.id = "cpu_output_moving_picture";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	info.get_name = [](void *) { return "Moving picture"; };
	info.create = [](vuk_data *, vuk_source *) -> void * { return new moving_source; };
	info.destroy = [](void *data) {
		moving_source *source = static_cast<moving_source *>(data);
		vuk_enter_graphics();
		for (gs_texture *texture : source->textures)
			gs_texture_destroy(texture);
		vuk_leave_graphics();
		delete source;
	};
	info.get_width = [](void *) -> uint32_t { return moving_width; };
	info.get_height = [](void *) -> uint32_t { return moving_height; };
	info.video_render = render_moving;
	return info;
}

// The planes of one frame, each tightly packed.
struct frame_planes {
	std::array<std::vector<uint8_t>, 3> planes;
};

struct plane_shape {
	uint32_t width_bytes, rows;
};

// Per pattern the first frame that showed it, told by the band's luma.
struct recorded_patterns {
	std::mutex mutex;
	std::array<plane_shape, 3> shapes = {};
	std::array<frame_planes, pattern_count> frames;
	std::array<bool, pattern_count> seen = {};
	int seen_count = 0;

	void record(const video_data *frame)
	{
		const uint8_t luma = frame->data[0][size_t(8) * frame->linesize[0] + shapes[0].width_bytes / 2];
		int pattern = -1;
		for (int p = 0; p < pattern_count; p++)
			if (std::abs(int(luma) - (16 + int(marker_level(p)) * 219 / 255)) <= 3)
				pattern = p;
		std::lock_guard lock(mutex);
		if (pattern < 0 || seen[pattern])
			return;
		for (int plane = 0; plane < 3; plane++) {
			std::vector<uint8_t> &copy = frames[pattern].planes[plane];
			for (uint32_t row = 0; row < shapes[plane].rows; row++) {
				const uint8_t *start = frame->data[plane] + size_t(row) * frame->linesize[plane];
				copy.insert(copy.end(), start, start + shapes[plane].width_bytes);
			}
		}
		seen[pattern] = true;
		seen_count++;
	}
};

void record_frame(void *param, video_data *frame)
{
	static_cast<recorded_patterns *>(param)->record(frame);
}

struct output_case {
	video_format format;
	uint32_t width, height;
	vuk_scale_type scale_type;
	const char *name;
	friend void PrintTo(const output_case &c, std::ostream *out) { *out << c.name; }
};

std::array<plane_shape, 3> shapes_of(const output_case &c)
{
	const plane_shape luma = {c.width, c.height};
	if (c.format == VIDEO_FORMAT_NV12)
		return {luma, plane_shape{c.width, c.height / 2}, plane_shape{}};
	if (c.format == VIDEO_FORMAT_I420)
		return {luma, plane_shape{c.width / 2, c.height / 2}, plane_shape{c.width / 2, c.height / 2}};
	return {luma, luma, luma};
}

class mix_cpu_output_test : public ::testing::TestWithParam<output_case> {
      protected:
	void SetUp() override
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		const vuk_source_info info = moving_source_type();
		vuk_register_source(&info);
		source = vuk_source_create(info.id, "Moving", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		vuk_set_output_source(0, source);
	}

	void TearDown() override
	{
		vuk_set_output_source(0, nullptr);
		vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
	}

	// Every pattern's frame through one path.
	void record(bool on_the_cpu, recorded_patterns &recorded)
	{
		const output_case &c = GetParam();
		const std::string module = opengl_test::module_path();
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info(module.c_str(), c.format);
		ovi.output_width = c.width;
		ovi.output_height = c.height;
		ovi.scale_type = c.scale_type;
		// The graphics start with the first reset; the choice holds for the mixes made after it.
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		vuk_set_mix_output_stage_on_the_cpu(on_the_cpu);
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		{
			mutex_lock lock(&vuk->video.state.mixes_mutex);
			ASSERT_EQ(vuk_main_mix()->cpu_output != nullptr, on_the_cpu) << "the mix took the other path";
		}
		recorded.shapes = shapes_of(c);
		ASSERT_TRUE(vuk_add_raw_video_callback(nullptr, record_frame, &recorded));
		const bool all_seen = vuk_test::wait_until([&] {
			std::lock_guard lock(recorded.mutex);
			return recorded.seen_count == pattern_count;
		});
		ASSERT_TRUE(vuk_remove_raw_video_callback(record_frame, &recorded));
		ASSERT_TRUE(all_seen) << (on_the_cpu ? "CPU" : "GPU") << " path showed " << recorded.seen_count
				      << " of the patterns";
	}

	vuk_source *source = nullptr;
};

TEST_P(mix_cpu_output_test, MovingFramesMatchTheGpuStageWithinOneCode)
{
	recorded_patterns gpu, cpu;
	ASSERT_NO_FATAL_FAILURE(record(false, gpu));
	ASSERT_NO_FATAL_FAILURE(record(true, cpu));
	const char *plane_names[] = {"Y", "first chroma", "second chroma"};
	for (int pattern = 0; pattern < pattern_count; pattern++)
		for (int plane = 0; plane < 3; plane++) {
			const std::vector<uint8_t> &want = gpu.frames[pattern].planes[plane];
			const std::vector<uint8_t> &got = cpu.frames[pattern].planes[plane];
			ASSERT_EQ(got.size(), want.size());
			int worst = 0;
			size_t worst_at = 0, differing = 0;
			for (size_t i = 0; i < got.size(); i++) {
				const int difference = std::abs(int(got[i]) - int(want[i]));
				differing += difference != 0;
				if (difference > worst) {
					worst = difference;
					worst_at = i;
				}
			}
			const uint32_t row_bytes = gpu.shapes[plane].width_bytes;
			EXPECT_LE(worst, 1)
				<< GetParam().name << " pattern " << pattern << " plane " << plane_names[plane] << ": "
				<< differing << " codes differ, at byte " << worst_at % row_bytes << " of row "
				<< worst_at / row_bytes << " by " << worst << " (GPU " << int(want[worst_at])
				<< ", CPU " << int(got[worst_at]) << ")";
		}
}

// Each filter the mix chooses for 1920x1080: from its scale type at 720p, the low-resolution one
// below half size, plain bilinear within 16 pixels, none at the base size.
INSTANTIATE_TEST_SUITE_P(
	Outputs, mix_cpu_output_test,
	::testing::Values(output_case{VIDEO_FORMAT_NV12, 1280, 720, VUK_SCALE_BICUBIC, "Nv12Bicubic720p"},
			  output_case{VIDEO_FORMAT_NV12, 1280, 720, VUK_SCALE_BILINEAR, "Nv12Bilinear720p"},
			  output_case{VIDEO_FORMAT_NV12, 1280, 720, VUK_SCALE_LANCZOS, "Nv12Lanczos720p"},
			  output_case{VIDEO_FORMAT_NV12, 1280, 720, VUK_SCALE_AREA, "Nv12Area720p"},
			  output_case{VIDEO_FORMAT_NV12, 640, 360, VUK_SCALE_BICUBIC, "Nv12LowResolution360p"},
			  output_case{VIDEO_FORMAT_NV12, 1904, 1072, VUK_SCALE_BICUBIC, "Nv12NearlyTheBaseSize"},
			  output_case{VIDEO_FORMAT_NV12, 1920, 1080, VUK_SCALE_BICUBIC, "Nv12Unscaled1080p"},
			  output_case{VIDEO_FORMAT_I420, 1280, 720, VUK_SCALE_BICUBIC, "I420Bicubic720p"},
			  output_case{VIDEO_FORMAT_I444, 1280, 720, VUK_SCALE_LANCZOS, "I444Lanczos720p"},
			  output_case{VIDEO_FORMAT_I444, 1920, 1080, VUK_SCALE_BICUBIC, "I444Unscaled1080p"}),
	[](const ::testing::TestParamInfo<output_case> &info) { return std::string(info.param.name); });

} // namespace
