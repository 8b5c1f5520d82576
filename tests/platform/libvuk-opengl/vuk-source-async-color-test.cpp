// Asynchronous frames through the core on the OpenGL back-end, headless: 75 % colour bars of each
// planar and packed format converted against a C++ reference of the same matrix, the CPU's
// conversion of 4:2:0 frames against the GPU pass's, PQ and HLG frames in linear light, and each
// deinterlacing mode on a frame whose fields differ.
#include "opengl-test-support.hpp"
#include "support/joined.hpp"
#include "support/test-paths.hpp"
#include "support/source-frame2.hpp"
#include "support/video-info.hpp"

#include "libvuk/vuk.h"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-video-internal.hpp"
#include "support/ns-units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// A picture's bytes in red, green, blue, alpha order, whichever of RGBA and BGRA it is kept in.
std::vector<uint8_t> red_first_bytes(gs_texture *picture)
{
	std::vector<uint8_t> bytes = opengl_test::read_back(picture, 4);
	// Red and blue trade places and green and alpha stay: BGRA bytes 10 20 30 255 become 30 20 10
	// 255. Pictures from the two conversion sides can then be compared byte by byte.
	if (gs_texture_get_color_format(picture) != GS_RGBA)
		for (size_t i = 0; i + 3 < bytes.size(); i += 4)
			std::swap(bytes[i], bytes[i + 2]);
	return bytes;
}

using vuk_test::ms;
using vuk_test::second;
// Six pixels are exactly one V210 group, and an even number, so neither a group nor a chroma pair
// straddles two bars. Another width would mix colours at the edges.
constexpr uint32_t bar_width = 6;
constexpr uint32_t color_frame_width = 8 * bar_width;
// Four rows give 4:2:0 formats two chroma rows and give each field of an interlaced picture two
// lines.
constexpr uint32_t color_frame_height = 4;

using rgb = std::array<double, 3>;

// 75 % bars: white, yellow, cyan, green, magenta, red, blue, black.
const rgb bars[8] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
		     {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75},    {0, 0, 0}};

// The frame's YCbCr-to-RGB matrix and range, the way the core hands them to the conversion.
struct color_parameters {
	// Row-major 4x4: the first three entries of a row weigh Y, Cb and Cr and the fourth is added
	// as an offset. The last row is not used here.
	float matrix[16];
	float range_min[3];
	float range_max[3];
};

rgb decode(const color_parameters &p, rgb yuv)
{
	// Clamping comes before the matrix, so codes outside the nominal range count as its nearest
	// end.
	for (int i = 0; i < 3; i++)
		yuv[i] = std::clamp(yuv[i], double(p.range_min[i]), double(p.range_max[i]));
	rgb out;
	for (int row = 0; row < 3; row++)
		out[row] = p.matrix[row * 4] * yuv[0] + p.matrix[row * 4 + 1] * yuv[1] +
			   p.matrix[row * 4 + 2] * yuv[2] + p.matrix[row * 4 + 3];
	return out;
}

// The normalised Y, Cb, Cr that the matrix turns into the colour: its 3 x 3 part inverted.
rgb encode(const color_parameters &p, const rgb &color)
{
	double m[3][3];
	double v[3];
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			m[r][c] = p.matrix[r * 4 + c];
		// With the offset column taken off, what is left is a plain 3 x 3 system, solved below
		// through cofactors. The matrix must be invertible, since the result is divided by its
		// determinant.
		v[r] = color[r] - p.matrix[r * 4 + 3];
	}
	const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
			   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
			   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
	// Taking the next two rows and columns cyclically builds the sign into the cofactor. For (0,
	// 1) it yields m12 * m20 - m10 * m22, which is already the negated minor.
	auto cofactor = [&](int r, int c) {
		const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
		return m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
	};
	rgb yuv;
	// The inverse is the transposed cofactor matrix over the determinant, which is why the row
	// index runs along the sum and i picks the column.
	for (int i = 0; i < 3; i++)
		yuv[i] = (cofactor(0, i) * v[0] + cofactor(1, i) * v[1] + cofactor(2, i) * v[2]) / det;
	return yuv;
}

int to_code(double normalised, int bits)
{
	// The clamp keeps the code within its bits, so later casts to uint8_t can't wrap. A value of
	// 0.5 gives 127.5, rounded to 128, in 8 bits and 512 in 10 bits.
	return int(std::lround(std::clamp(normalised, 0.0, 1.0) * (std::pow(2.0, bits) - 1.0)));
}

float half_to_float(uint16_t half)
{
	const int exponent = (half >> 10) & 0x1f;
	const int mantissa = half & 0x3ff;
	const float sign = (half & 0x8000) ? -1.0f : 1.0f;
	// Exponent zero means a subnormal number, which has no implicit leading one, so the mantissa
	// counts in steps of 2^-24.
	if (exponent == 0)
		return sign * std::ldexp(float(mantissa), -24);
	// The implicit one is put back as 0x400, and 25 is the bias of 15 plus the ten mantissa bits.
	// For 0x3800 the exponent is 14 and the mantissa 0, so 1024 * 2^-11 = 0.5.
	return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

// One bar's three codes. For BGRA frames the same fields carry red, green and blue in that order.
struct bar_codes {
	int y, cb, cr;
};

// Writes the bars' codes into the planes of a frame of the format.
void fill_planes(vuk_source_frame &frame, const bar_codes (&codes)[8])
{
	// Pixel 47 falls in bar 7, the last one, so a frame must not be wider than color_frame_width
	// or the lookup runs past the eight codes.
	auto bar = [](uint32_t x) { return x / bar_width; };
	for (uint32_t row = 0; row < frame.height; row++) {
		uint8_t *line[MAX_AV_PLANES];
		// These pointers step one plane row per picture row, so entries 1 and 2 are dereferenced
		// only for I444, whose chroma has full height. The 4:2:0 formats go through chroma_line,
		// where picture rows 0 and 1 both write chroma row 0.
		for (int i = 0; i < MAX_AV_PLANES; i++)
			line[i] = frame.data[i] ? frame.data[i] + size_t(frame.linesize[i]) * row : nullptr;
		uint8_t *chroma_line[2] = {
			frame.data[1] ? frame.data[1] + size_t(frame.linesize[1]) * (row / 2) : nullptr,
			frame.data[2] ? frame.data[2] + size_t(frame.linesize[2]) * (row / 2) : nullptr};
		for (uint32_t x = 0; x < frame.width; x++) {
			const bar_codes &c = codes[bar(x)];
			switch (frame.format) {
			case VIDEO_FORMAT_I420:
				line[0][x] = uint8_t(c.y);
				chroma_line[0][x / 2] = uint8_t(c.cb);
				chroma_line[1][x / 2] = uint8_t(c.cr);
				break;
			case VIDEO_FORMAT_NV12:
				line[0][x] = uint8_t(c.y);
				// Rounding x down to even finds the pair: pixels 6 and 7 both write Cb to byte 6
				// and Cr to byte 7. The second write repeats the first, because a pair lies within
				// one bar.
				chroma_line[0][x / 2 * 2] = uint8_t(c.cb);
				chroma_line[0][x / 2 * 2 + 1] = uint8_t(c.cr);
				break;
			case VIDEO_FORMAT_YUY2:
				line[0][x * 2] = uint8_t(c.y);
				// Bytes run Y Cb Y Cr, so an even pixel carries the pair's Cb and the odd one its
				// Cr.
				line[0][x * 2 + 1] = uint8_t(x % 2 == 0 ? c.cb : c.cr);
				break;
			case VIDEO_FORMAT_I444:
				line[0][x] = uint8_t(c.y);
				line[1][x] = uint8_t(c.cb);
				line[2][x] = uint8_t(c.cr);
				break;
			case VIDEO_FORMAT_P010: {
				auto *luma = reinterpret_cast<uint16_t *>(line[0]);
				auto *chroma = reinterpret_cast<uint16_t *>(chroma_line[0]);
				// Ten-bit codes sit in the high bits of each 16-bit word: 940 is stored as 60160,
				// with the low six bits clear.
				luma[x] = uint16_t(c.y << 6);
				chroma[x / 2 * 2] = uint16_t(c.cb << 6);
				chroma[x / 2 * 2 + 1] = uint16_t(c.cr << 6);
				break;
			}
			case VIDEO_FORMAT_BGRA:
				// Blue comes first in memory, hence the reversed field order.
				line[0][x * 4] = uint8_t(c.cr);
				line[0][x * 4 + 1] = uint8_t(c.cb);
				line[0][x * 4 + 2] = uint8_t(c.y);
				line[0][x * 4 + 3] = 255;
				break;
			default:
				break;
			}
		}
		// V210 packs six pixels into four words, so it is written group by group, outside the
		// per-pixel loop.
		if (frame.format == VIDEO_FORMAT_V210) {
			// Per six pixels: (Cb0 Y0 Cr0) (Y1 Cb2 Y2) (Cr2 Y3 Cb4) (Y4 Cr4 Y5), low bits first.
			auto *words = reinterpret_cast<uint32_t *>(line[0]);
			for (uint32_t group = 0; group < frame.width / 6; group++) {
				// The group's first pixel decides for all six, as a group covers exactly one bar.
				// The 48 pixels of a row make eight groups.
				const bar_codes &c = codes[bar(group * 6)];
				auto word = [](int a, int b, int d) {
					return uint32_t(a) | uint32_t(b) << 10 | uint32_t(d) << 20;
				};
				words[group * 4] = word(c.cb, c.y, c.cr);
				words[group * 4 + 1] = word(c.y, c.cb, c.y);
				words[group * 4 + 2] = word(c.cr, c.y, c.cb);
				words[group * 4 + 3] = word(c.y, c.cr, c.y);
			}
		}
	}
}

// Drives a source by hand: with the core's graphics thread off, a test delivers a frame, sets the
// video time, ticks and renders, then reads back either the converted picture or the target it was
// drawn into. Nothing advances between those steps, so results do not depend on timing.
class async_color_test : public ::testing::Test {
      protected:
	void SetUp() override
	{
		setenv("EGL_PLATFORM", "surfaceless", 0);
		// Set before the video reset, which would otherwise start the thread that ticks and
		// renders by itself. TearDown turns it back on for later tests in the process.
		vuk_set_graphics_thread_disabled(true);
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		vuk_add_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		module = opengl_test::module_path();
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info(module.c_str(), VIDEO_FORMAT_NV12);
		ASSERT_EQ(vuk_reset_video(&ovi), 0);
		vuk_source_info info = {};
		info.id = "async_bars";
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
		info.get_name = [](void *) { return "Bars"; };
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		vuk_register_source(&info);
		source = vuk_source_create_private("async_bars", "Bars", nullptr);
		ASSERT_NE(source, nullptr);
		vuk_enter_graphics();
		// As large as the frames, so a drawn bar keeps its pixel columns and the same sampling
		// positions work for picture and target.
		target =
			gs_texture_create(color_frame_width, color_frame_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		vuk_leave_graphics();
	}

	void TearDown() override
	{
		// The texture belongs to the graphics context, so it must go before the shutdown ends that
		// context.
		vuk_enter_graphics();
		gs_texture_destroy(target);
		vuk_leave_graphics();
		vuk_source_release(source);
		vuk_shutdown();
		vuk_remove_data_path(vuk_test::joined({test_paths::effects, "/"}).c_str());
		vuk_set_graphics_thread_disabled(false);
	}

	void tick(uint64_t now)
	{
		vuk->video.state.video_time.store(now);
		vuk_source_video_tick(source, 0.016f);
	}

	// Draws the source into the test's target at that video time; in linear light, as the mix
	// draws, the picture is decoded from sRGB and encoded again.
	void render_at(uint64_t now, bool linear_light = false)
	{
		// The time is stored again here, apart from tick, because a deinterlacing test renders at
		// another moment than it ticked, to choose the field.
		vuk->video.state.video_time.store(now);
		vuk_enter_graphics();
		opengl_test::begin_target(target);
		// The earlier setting is put back after the draw, so one render's choice does not leak
		// into the next.
		const bool previous_linear = gs_set_linear_srgb(linear_light);
		vuk_source_video_render(source);
		gs_set_linear_srgb(previous_linear);
		gs_set_render_target(nullptr, nullptr);
		vuk_leave_graphics();
	}

	// Each frame starts the clock afresh, so it is shown at once.
	// Delivered through the second record form, whose explicit range holds for RGB formats too.
	void show(vuk_source_frame &frame, bool linear_light = false)
	{
		vuk_source_output_video(source, nullptr);
		// Timestamps go up by a second from one frame to the next across the whole test, so none
		// repeats.
		frame.timestamp = next_timestamp += second;
		const vuk_source_frame2 form = vuk_test::as_frame2(frame);
		vuk_source_output_video2(source, &form);
		// Tick and render both run at the frame's own timestamp, in that order, so its picture can
		// be read as soon as this returns. The caller keeps ownership of the frame and frees it.
		tick(frame.timestamp);
		render_at(frame.timestamp, linear_light);
	}

	// The test target's bytes.
	std::vector<uint8_t> target_pixels()
	{
		vuk_enter_graphics();
		std::vector<uint8_t> pixels = opengl_test::read_back(target, 4);
		vuk_leave_graphics();
		return pixels;
	}

	// The conversion's result (or the single texture) at the centre of each bar, as RGB 0..1
	// in the picture's own storage: codes for 8-bit targets, values for float ones.
	std::vector<rgb> picture_bars()
	{
		vuk_enter_graphics();
		gs_texture *picture = async_texture_set_picture(source->video.texture.current);
		const gs_color_format format = gs_texture_get_color_format(picture);
		// A half-float texel takes 8 bytes instead of 4, which changes both the read-back size and
		// the offsets below.
		const bool half_float = format == GS_RGBA16F;
		const std::vector<uint8_t> pixels = opengl_test::read_back(picture, half_float ? 8 : 4);
		vuk_leave_graphics();
		std::vector<rgb> values;
		for (uint32_t b = 0; b < 8 && !pixels.empty(); b++) {
			const size_t x = b * bar_width + 2;
			// Samples row 1, two pixels into the bar and so away from its edges. For bar 1, x is 8
			// and the offset (48 + 8) * 4 = 224 bytes in an 8-bit picture; read_back packs rows
			// without padding.
			const size_t offset = (color_frame_width + x) * (half_float ? 8 : 4);
			if (half_float) {
				uint16_t half[3];
				// Copied out because the byte vector gives no uint16_t objects to point at. Alpha,
				// the fourth half, is left behind.
				std::memcpy(half, &pixels[offset], sizeof(half));
				values.push_back(
					{half_to_float(half[0]), half_to_float(half[1]), half_to_float(half[2])});
			} else if (format == GS_RGBA || format == GS_RGBA_UNORM) {
				values.push_back({pixels[offset] / 255.0, pixels[offset + 1] / 255.0,
						  pixels[offset + 2] / 255.0});
			} else {
				// Formats other than the ones above are read as BGRA, with red at byte 2.
				values.push_back({pixels[offset + 2] / 255.0, pixels[offset + 1] / 255.0,
						  pixels[offset] / 255.0});
			}
		}
		return values;
	}

	// The test target's row colours at column 8, as BGRA bytes.
	std::vector<std::array<int, 3>> target_rows()
	{
		vuk_enter_graphics();
		const std::vector<uint8_t> pixels = opengl_test::read_back(target, 4);
		vuk_leave_graphics();
		std::vector<std::array<int, 3>> rows;
		for (uint32_t y = 0; y < color_frame_height && !pixels.empty(); y++) {
			// Row 2 starts at pixel 96, so its sample lies at (96 + 8) * 4 = 416. Each entry is
			// stored as red, green, blue, turned round from the target's BGRA.
			const size_t offset = (size_t(y) * color_frame_width + 8) * 4;
			rows.push_back({pixels[offset + 2], pixels[offset + 1], pixels[offset]});
		}
		return rows;
	}

	// The test target's colour at the centre of each bar in its first row, as RGB 0..1.
	std::vector<rgb> target_bars()
	{
		vuk_enter_graphics();
		const std::vector<uint8_t> pixels = opengl_test::read_back(target, 4);
		vuk_leave_graphics();
		std::vector<rgb> values;
		for (uint32_t b = 0; b < 8 && !pixels.empty(); b++) {
			const size_t offset = (b * bar_width + 2) * 4;
			values.push_back(
				{pixels[offset + 2] / 255.0, pixels[offset + 1] / 255.0, pixels[offset] / 255.0});
		}
		return values;
	}

	vuk_source *source = nullptr;
	gs_texture *target = nullptr;
	std::string module;
	uint64_t next_timestamp = 0;
};

// One format, matrix and range to convert; case_name turns it into the label that failures carry,
// such as "NV12 709 limited".
struct bars_case {
	video_format format;
	video_colorspace space;
	bool full_range;
};

std::string case_name(const bars_case &c)
{
	return std::string(get_video_format_name(c.format)) + (c.space == VIDEO_CS_601 ? " 601" : " 709") +
	       (c.full_range ? " full" : " limited");
}

// GoogleTest finds this by argument lookup and prints the readable name for a parameter instead of
// its raw bytes.
void PrintTo(const bars_case &c, std::ostream *os)
{
	*os << case_name(c);
}

// A frame of the bars in the case's format, with the colours its conversion must give.
struct bars_frame {
	bars_frame() = default;
	// The frame owns its pixel memory, released through data[0] in the destructor. A copy would
	// release the same block twice.
	bars_frame(const bars_frame &) = delete;
	bars_frame &operator=(const bars_frame &) = delete;
	~bars_frame() { bfree(frame.data[0]); }

	vuk_source_frame frame = {};
	// The colours as sRGB-encoded values from 0 to 1, also for formats whose conversion yields
	// linear light.
	rgb expected[8] = {};
	// The 10-bit conversions store linear light in a float target.
	bool linear = false;
};

// Results go out through the reference because fatal assertions need a void function. Such a
// failure only leaves this function, so callers check HasFatalFailure before using the frame.
void make_bars(const bars_case &c, bars_frame &made)
{
	const std::string name = case_name(c);
	const bool rgb_format = c.format == VIDEO_FORMAT_BGRA;
	const int bits = c.format == VIDEO_FORMAT_P010 || c.format == VIDEO_FORMAT_V210 ? 10 : 8;
	color_parameters params = {};
	ASSERT_TRUE(video_format_get_parameters_for_format(c.space,
							   c.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL,
							   c.format, params.matrix, params.range_min, params.range_max))
		<< name;

	bar_codes codes[8];
	for (int b = 0; b < 8; b++) {
		rgb &expected = made.expected[b];
		if (rgb_format) {
			// RGB frames carry the colour itself, stretched to 16..235 when limited.
			auto code = [&](double v) {
				// Limited range puts 0.75 at 16 + 164.25, stored as 180; full range stores 191.
				return c.full_range ? to_code(v, 8) : int(std::lround(16 + v * 219));
			};
			codes[b] = {code(bars[b][0]), code(bars[b][1]), code(bars[b][2])};
			for (int i = 0; i < 3; i++) {
				// Worked back from the stored code, not from the bar, so the rounding is not held
				// against the conversion: 180 gives 164 / 219, about 0.749.
				const int stored = i == 0 ? codes[b].y : i == 1 ? codes[b].cb : codes[b].cr;
				expected[i] =
					c.full_range ? stored / 255.0 : std::clamp((stored - 16) / 219.0, 0.0, 1.0);
			}
			continue;
		}
		const rgb yuv = encode(params, bars[b]);
		codes[b] = {to_code(yuv[0], bits), to_code(yuv[1], bits), to_code(yuv[2], bits)};
		const double scale = std::pow(2.0, bits) - 1.0;
		// The reference decodes the rounded codes with the same matrix, so the test measures the
		// conversion's error and not that of quantising its input.
		expected = decode(params, {codes[b].y / scale, codes[b].cb / scale, codes[b].cr / scale});
		// Checks the reference itself: a wrong inverse in encode would give codes that decode to
		// something other than the bar.
		for (int i = 0; i < 3; i++)
			ASSERT_NEAR(expected[i], bars[b][i], 2.0 / 255) << name << " reference of bar " << b;
	}

	vuk_source_frame_init(&made.frame, c.format, color_frame_width, color_frame_height);
	// The frame carries its own matrix and range, the same ones the reference was computed with.
	std::memcpy(made.frame.color_matrix, params.matrix, sizeof(params.matrix));
	std::memcpy(made.frame.color_range_min, params.range_min, sizeof(params.range_min));
	std::memcpy(made.frame.color_range_max, params.range_max, sizeof(params.range_max));
	made.frame.full_range = c.full_range;
	fill_planes(made.frame, codes);
	made.linear = bits == 10;
}

void expect_bars(const std::vector<rgb> &got, const bars_frame &made, const std::string &name)
{
	ASSERT_EQ(got.size(), 8u) << name;
	for (int b = 0; b < 8; b++)
		for (int i = 0; i < 3; i++) {
			// Linear results are encoded first, so that the tolerance of two codes means the same
			// for every format. Values below zero, which a float target can hold, count as black.
			const double value =
				made.linear ? opengl_test::linear_to_srgb(std::max(got[b][i], 0.0)) : got[b][i];
			EXPECT_NEAR(value * 255, made.expected[b][i] * 255, 2.0)
				<< name << " bar " << b << " channel " << i;
		}
}

TEST_F(async_color_test, ConvertsColourBarsWithinTwoCodesOfTheReference)
{
	// Seven formats, two matrices and two ranges make 28 cases.
	std::vector<bars_case> cases;
	for (video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12, VIDEO_FORMAT_YUY2, VIDEO_FORMAT_I444,
				    VIDEO_FORMAT_P010, VIDEO_FORMAT_V210, VIDEO_FORMAT_BGRA})
		for (video_colorspace space : {VIDEO_CS_601, VIDEO_CS_709})
			for (bool full : {true, false})
				cases.push_back({format, space, full});

	for (const bars_case &c : cases) {
		bars_frame made;
		make_bars(c, made);
		ASSERT_FALSE(HasFatalFailure());
		show(made.frame);
		expect_bars(picture_bars(), made, case_name(c));
	}
}

// Codes of every value in every plane, from a fixed seed.
void fill_noise(vuk_source_frame &frame, uint32_t seed)
{
	const uint32_t chroma_rows = frame.height / 2;
	// Row counts of 4:2:0 planes. NV12 has no third plane, so the loop below stops after two.
	const uint32_t rows[] = {frame.height, chroma_rows, chroma_rows};
	for (int plane = 0; plane < 3 && frame.data[plane]; plane++)
		for (size_t i = 0; i < size_t(frame.linesize[plane]) * rows[plane]; i++) {
			// Unsigned arithmetic wraps modulo 2^32 and makes the sequence repeatable. The top
			// byte is taken because the low bits of such a generator repeat after short periods.
			seed = seed * 1664525u + 1013904223u;
			frame.data[plane][i] = uint8_t(seed >> 24);
		}
}

TEST_F(async_color_test, ConvertsOnTheCpuWithinOneCodeOfTheConversionPass)
{
	// Remembered because the loop overrides the core's own choice, which is put back at the end.
	const bool chosen_at_start = vuk->video.state.frames_convert_on_the_cpu;
	for (video_format format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12})
		for (video_colorspace space : {VIDEO_CS_601, VIDEO_CS_709})
			for (bool full : {true, false}) {
				const std::string name = case_name({format, space, full});
				// Two pixels past a whole number of the CPU's vectors.
				bars_frame made;
				vuk_source_frame_init(&made.frame, format, 70, 34);
				made.frame.full_range = full;
				ASSERT_TRUE(video_format_get_parameters_for_format(
					space, full ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, format,
					made.frame.color_matrix, made.frame.color_range_min,
					made.frame.color_range_max));
				// The seed follows from the case, so a failing case meets the same bytes on every
				// run.
				fill_noise(made.frame, uint32_t(format) * 4 + uint32_t(space) * 2 + full);

				// Indexed by the side that converted: 0 for the GPU pass, 1 for the CPU.
				std::vector<uint8_t> pictures[2];
				for (bool on_the_cpu : {false, true}) {
					vuk->video.state.frames_convert_on_the_cpu = on_the_cpu;
					// Prepared afresh, the textures are made for the side chosen now.
					source->video.texture.prepared = false;
					show(made.frame);
					// Proves that the requested side really did the work; otherwise the comparison
					// could set one conversion against itself.
					ASSERT_EQ(source->video.texture.cpu_conversion, on_the_cpu) << name;
					vuk_enter_graphics();
					pictures[on_the_cpu] = red_first_bytes(
						async_texture_set_picture(source->video.texture.current));
					vuk_leave_graphics();
				}
				// Also catches an empty read-back, which would leave the loop below with nothing
				// to compare.
				ASSERT_EQ(pictures[0].size(), size_t(70 * 34 * 4)) << name;
				ASSERT_EQ(pictures[1].size(), pictures[0].size()) << name;
				int largest = 0;
				for (size_t i = 0; i < pictures[0].size(); i++)
					if (i % 4 != 3)
						largest = std::max(largest, std::abs(pictures[0][i] - pictures[1][i]));
				EXPECT_LE(largest, 1) << name;
			}
	vuk->video.state.frames_convert_on_the_cpu = chosen_at_start;
}

// The CPU's picture is copied onto a target of its size that it covers pixel for pixel; the
// target must show what the conversion pass and the draw showed, as stored and in linear light.
TEST_F(async_color_test, CopiesTheCpuConvertedPictureAsTheConversionPassAndDrawShowedIt)
{
	const bool chosen_at_start = vuk->video.state.frames_convert_on_the_cpu;
	bars_frame made;
	vuk_source_frame_init(&made.frame, VIDEO_FORMAT_I420, color_frame_width, color_frame_height);
	ASSERT_TRUE(video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_I420,
							   made.frame.color_matrix, made.frame.color_range_min,
							   made.frame.color_range_max));
	fill_noise(made.frame, 11);
	vuk_enter_graphics();
	opengl_test::begin_target(target);
	// Confirms the condition under which the picture can be copied instead of drawn: the
	// projection and viewport from begin_target map a frame of this size one to one.
	EXPECT_TRUE(gs_maps_pixel_for_pixel(color_frame_width, color_frame_height));
	gs_set_render_target(nullptr, nullptr);
	vuk_leave_graphics();
	for (bool linear_light : {false, true}) {
		std::vector<uint8_t> shown[2];
		for (bool on_the_cpu : {false, true}) {
			vuk->video.state.frames_convert_on_the_cpu = on_the_cpu;
			source->video.texture.prepared = false;
			show(made.frame, linear_light);
			shown[on_the_cpu] = target_pixels();
		}
		ASSERT_EQ(shown[0].size(), size_t(color_frame_width) * color_frame_height * 4);
		ASSERT_EQ(shown[1].size(), shown[0].size());
		// Alpha is compared too, unlike in the picture test above, since the copy must leave the
		// whole target as the draw did.
		int largest = 0;
		for (size_t i = 0; i < shown[0].size(); i++)
			largest = std::max(largest, std::abs(shown[0][i] - shown[1][i]));
		EXPECT_LE(largest, 1) << (linear_light ? "in linear light" : "as stored");
	}
	vuk->video.state.frames_convert_on_the_cpu = chosen_at_start;
}

// Each case on a core just started: nothing has drawn since the video reset.
class preloaded_after_reset_test : public async_color_test, public ::testing::WithParamInterface<bars_case> {};

TEST_P(preloaded_after_reset_test, ShowsAPreloadedFrameInItsColoursAtOnce)
{
	const bars_case c = GetParam();
	// Then once more after another draw left back-face culling on.
	for (const bool culling_left_on : {false, true}) {
		const std::string name = case_name(c) + (culling_left_on ? " after culling was left on" : "");
		bars_frame made;
		make_bars(c, made);
		ASSERT_FALSE(HasFatalFailure());
		if (culling_left_on) {
			vuk_enter_graphics();
			// Stands for state another draw left behind. The conversion has to give the same bars
			// whatever cull mode it finds.
			gs_set_cull_mode(GS_BACK);
			vuk_leave_graphics();
		}
		made.frame.timestamp = next_timestamp += second;
		const vuk_source_frame2 form = vuk_test::as_frame2(made.frame);
		vuk_source_preload_video2(source, &form);
		// No tick comes between this and the render: the preloaded frame has to be ready for the
		// very next draw.
		vuk_source_show_preloaded_video(source);
		render_at(made.frame.timestamp);
		expect_bars(picture_bars(), made, name);
		// The test's target takes the draw as it comes: linear light stays linear there too.
		expect_bars(target_bars(), made, name + " drawn");
	}
}

INSTANTIATE_TEST_SUITE_P(EachConversionFormat, preloaded_after_reset_test,
			 ::testing::Values(bars_case{VIDEO_FORMAT_I420, VIDEO_CS_709, false},
					   bars_case{VIDEO_FORMAT_NV12, VIDEO_CS_709, false},
					   bars_case{VIDEO_FORMAT_YUY2, VIDEO_CS_709, false},
					   bars_case{VIDEO_FORMAT_I444, VIDEO_CS_601, true},
					   bars_case{VIDEO_FORMAT_P010, VIDEO_CS_709, false},
					   bars_case{VIDEO_FORMAT_V210, VIDEO_CS_709, false},
					   bars_case{VIDEO_FORMAT_BGRA, VIDEO_CS_709, false}),
			 [](const ::testing::TestParamInfo<bars_case> &info) {
				 // Test names must be unique and hold only letters, digits and underscores, so the
				 // format's name alone serves while each format appears once.
				 return std::string(get_video_format_name(info.param.format));
			 });

double pq_to_linear(double v)
{
	// The PQ curve's constants. The result is a fraction of 10000 nits: a signal of 1 gives
	// 0.1640625 / 0.1640625 = 1, and the max turns the darkest signals into zero.
	const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
	const double p = std::pow(v, 1.0 / m2);
	return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double hlg_to_scene(double v)
{
	// The inverse HLG curve, square below the middle and exponential above. Both halves meet at a
	// signal of 0.5, which gives 0.25 / 3, or one twelfth.
	const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
	return v <= 0.5 ? v * v / 3.0 : (std::exp((v - c) / a) + b) / 12.0;
}

rgb rec2020_to_rec709(const rgb &v)
{
	// Each row sums to 1, so greys pass unchanged. Saturated colours can come out below zero or
	// above one and are not clamped, as the conversion's float target holds them too.
	const double m[3][3] = {{1.660491002108, -0.587641138789, -0.072849863319},
				{-0.124550474521, 1.132899897125, -0.008349422604},
				{-0.018150763354, -0.100578898008, 1.118729661362}};
	rgb out;
	for (int r = 0; r < 3; r++)
		out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
	return out;
}

TEST_F(async_color_test, DecodesPqAndHlgFramesToLinearLightRelativeToSdrWhite)
{
	const float white = vuk_get_video_sdr_white_level();
	for (uint8_t trc : {uint8_t(VIDEO_TRC_PQ), uint8_t(VIDEO_TRC_HLG)}) {
		const bool pq = trc == VIDEO_TRC_PQ;
		color_parameters params = {};
		ASSERT_TRUE(video_format_get_parameters_for_format(pq ? VIDEO_CS_2100_PQ : VIDEO_CS_2100_HLG,
								   VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_I420,
								   params.matrix, params.range_min, params.range_max));
		// Signals of 0.25 to 0.85 in each bar, all below the clamp.
		bar_codes codes[8];
		rgb expected[8];
		for (int b = 0; b < 8; b++) {
			// Maps a bar's 0 to 0.25 and its 0.75 to 0.85.
			const rgb signal = {0.25 + 0.6 * bars[b][0] / 0.75, 0.25 + 0.6 * bars[b][1] / 0.75,
					    0.25 + 0.6 * bars[b][2] / 0.75};
			const rgb yuv = encode(params, signal);
			codes[b] = {to_code(yuv[0], 8), to_code(yuv[1], 8), to_code(yuv[2], 8)};
			rgb stored = decode(params, {codes[b].y / 255.0, codes[b].cb / 255.0, codes[b].cr / 255.0});
			rgb light;
			// PQ is absolute, so its fraction of 10000 nits is divided by the SDR white level. HLG
			// is relative to the scene and first needs the display's gamma.
			if (pq) {
				for (int i = 0; i < 3; i++)
					light[i] = pq_to_linear(std::clamp(stored[i], 0.0, 1.0)) * 10000.0 / white;
			} else {
				for (int i = 0; i < 3; i++)
					light[i] = hlg_to_scene(std::clamp(stored[i], 0.0, 1.0));
				// The display's system gamma 1.2 at a 1000-nit peak, then that peak over SDR white.
				const double y = 0.2627 * light[0] + 0.678 * light[1] + 0.0593 * light[2];
				// Multiplying each channel by y^0.2 raises luminance from y to y^1.2 and keeps the
				// ratios between channels. y is taken before the loop changes them.
				for (int i = 0; i < 3; i++)
					light[i] *= std::pow(y, 0.2) * 1000.0 / white;
			}
			expected[b] = rec2020_to_rec709(light);
		}
		vuk_source_frame frame = {};
		vuk_source_frame_init(&frame, VIDEO_FORMAT_I420, color_frame_width, color_frame_height);
		std::memcpy(frame.color_matrix, params.matrix, sizeof(params.matrix));
		std::memcpy(frame.color_range_min, params.range_min, sizeof(params.range_min));
		std::memcpy(frame.color_range_max, params.range_max, sizeof(params.range_max));
		// Names the transfer curve to undo; the matrix alone does not tell PQ from HLG.
		frame.trc = trc;
		fill_planes(frame, codes);
		show(frame);
		bfree(frame.data[0]);

		const std::vector<rgb> got = picture_bars();
		ASSERT_EQ(got.size(), 8u);
		// The values are linear and can exceed 1, so the tolerance grows with them: an expected
		// 2.0 may be off by 0.03.
		for (int b = 0; b < 8; b++)
			for (int i = 0; i < 3; i++)
				EXPECT_NEAR(got[b][i], expected[b][i], 0.01 + std::abs(expected[b][i]) * 0.01)
					<< (pq ? "PQ" : "HLG") << " bar " << b << " channel " << i;
	}
}

struct deinterlace_case {
	vuk_deinterlace_mode mode;
	// Whether the render falls in the second field's time; the modes ending in 2X show another
	// field then.
	bool frame2;
	// Rows 0 to 3 as 'r' (the top field's red), 'b' (the bottom field's blue) or 'm' (both
	// averaged in linear light).
	const char *rows;
};

TEST_F(async_color_test, EachDeinterlaceModeShowsTheFieldsAsItsReferenceSays)
{
	const deinterlace_case cases[] = {
		{VUK_DEINTERLACE_MODE_DISCARD, false, "rrrr"},
		{VUK_DEINTERLACE_MODE_DISCARD_2X, false, "rrrr"},
		{VUK_DEINTERLACE_MODE_DISCARD_2X, true, "bbbb"},
		{VUK_DEINTERLACE_MODE_BLEND, false, "mmmm"},
		{VUK_DEINTERLACE_MODE_BLEND_2X, false, "mmmm"},
		{VUK_DEINTERLACE_MODE_BLEND_2X, true, "mmmm"},
		{VUK_DEINTERLACE_MODE_LINEAR, false, "rrrr"},
		{VUK_DEINTERLACE_MODE_LINEAR_2X, true, "bbbb"},
		// A still picture: the other field is predicted from the same lines before and after.
		{VUK_DEINTERLACE_MODE_YADIF, false, "rbrb"},
		{VUK_DEINTERLACE_MODE_YADIF_2X, true, "rbrb"},
	};
	// Averaging in linear light gives 188, far enough from the 128 that averaging stored codes
	// would give to tell the two apart.
	const int mixed = int(std::lround(opengl_test::linear_to_srgb(0.5) * 255));
	for (const deinterlace_case &c : cases) {
		// Ends the previous case's playback before the mode changes, so no earlier frame counts as
		// this case's previous one.
		vuk_source_output_video(source, nullptr);
		vuk_source_set_deinterlace_mode(source, c.mode);
		vuk_source_frame frame = {};
		vuk_source_frame_init(&frame, VIDEO_FORMAT_BGRA, color_frame_width, color_frame_height);
		frame.full_range = true;
		for (uint32_t y = 0; y < color_frame_height; y++)
			for (uint32_t x = 0; x < color_frame_width; x++) {
				uint8_t *pixel = frame.data[0] + size_t(frame.linesize[0]) * y + x * 4;
				// Even rows form the top field, red, and odd rows the bottom field, blue, so a
				// row's colour tells which field it came from.
				const bool top = y % 2 == 0;
				pixel[0] = top ? 0 : 255;
				pixel[1] = 0;
				pixel[2] = top ? 255 : 0;
				pixel[3] = 255;
			}
		const uint64_t first = next_timestamp += second;
		frame.timestamp = first;
		vuk_source_output_video(source, &frame);
		// The same picture is delivered again 40 ms later, because deinterlacing works with a
		// previous frame. The check after the tick makes sure one was kept.
		frame.timestamp = first + 40 * ms;
		vuk_source_output_video(source, &frame);
		bfree(frame.data[0]);
		tick(first + 40 * ms);
		ASSERT_NE(source->video.prev_frame, nullptr) << c.mode;
		const async_deinterlace_state &state = source->video.deinterlace;
		const uint64_t second_field = state.frame_timestamp + state.offset + 19 * ms;
		// Rendering at this moment shows the second field and one nanosecond earlier still the
		// first, so the 2X cases pin the switch from both sides.
		render_at(c.frame2 ? second_field : second_field - 1);

		const std::vector<std::array<int, 3>> rows = target_rows();
		ASSERT_EQ(rows.size(), 4u) << c.mode;
		for (size_t y = 0; y < 4; y++) {
			const char kind = c.rows[y];
			// In red, green, blue order, as target_rows returns them.
			const std::array<int, 3> want = kind == 'r'   ? std::array<int, 3>{255, 0, 0}
							: kind == 'b' ? std::array<int, 3>{0, 0, 255}
								      : std::array<int, 3>{mixed, 0, mixed};
			for (int i = 0; i < 3; i++)
				EXPECT_NEAR(rows[y][i], want[i], 2)
					<< "mode " << c.mode << (c.frame2 ? " second" : " first") << " row " << y
					<< " channel " << i;
		}
		vuk_source_set_deinterlace_mode(source, VUK_DEINTERLACE_MODE_DISABLE);
	}
}

} // namespace
