// The base effect files: each compiles with its techniques and parameters, and the colour
// conversions give the codes of the BT.601 and BT.709 matrices.
#include "color-conversion-support.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/util/bmem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace opengl_test;

namespace {

// Draws through the effect files on the real back-end and compares the pixels read back with
// values worked out on the CPU. The conversion tests set matrix rows and draw one plane at a time
// with draw_plane, while the scaling and gradient tests loop over a technique themselves and draw
// a sprite. Parameters are set before the technique begins, and the target is unbound before it is
// read. Computed references allow a difference of one code for rounding; the comparison of two
// techniques allows none.
class OpenGLEffects : public ContextFixture {
      protected:
	gs_effect *load(const char *file)
	{
		// The error text belongs to the caller and is freed here once it has been printed. A
		// function that returns a value cannot use ASSERT, so a failed load is recorded and null
		// returned: callers have to check for it.
		char *error = nullptr;
		gs_effect *effect = gs_effect_create_from_file(effect_path(file).c_str(), &error);
		EXPECT_NE(effect, nullptr) << file << ": " << (error ? error : "");
		bfree(error);
		return effect;
	}
};

// One effect file with the names that must be found in it after compiling. The names are plain
// pointers, so the strings behind them have to live as long as the table.
struct EffectCase {
	const char *file;
	std::vector<const char *> techniques;
	std::vector<const char *> params;
};

const std::vector<const char *> draw_family = {"Draw", "DrawMultiply", "DrawTonemap", "DrawMultiplyTonemap"};
const std::vector<const char *> scale_params = {"ViewProj", "image", "base_dimension", "base_dimension_i",
						"multiplier"};

// Builds the list of conversion technique names. The pointers returned for generated names lead
// into a static vector, so that they stay valid after the return.
std::vector<const char *> conversion_techniques()
{
	std::vector<const char *> names = {"Planar_Y",      "Planar_U", "Planar_V", "Planar_U_Left",
					   "Planar_V_Left", "NV12_Y",   "NV12_UV"};
	static std::vector<std::string> kept;
	for (const char *t : {"PQ", "HLG", "SRGB"}) {
		for (const char *plane : {"I010_%s_Y", "I010_%s_U", "I010_%s_V", "P010_%s_Y", "P010_%s_UV", "P216_%s_Y",
					  "P216_%s_UV", "P416_%s_Y", "P416_%s_UV"}) {
			char name[64];
			// Puts the transfer name in place of %s: "P010_%s_UV" with "HLG" becomes P010_HLG_UV.
			// Three transfers by nine patterns give 27 names.
			snprintf(name, sizeof(name), plane, t);
			kept.push_back(name);
		}
	}
	for (const char *reverse : {"RGB_Limited",
				    "I420_Reverse",
				    "I420_PQ_Reverse",
				    "I420_HLG_Reverse",
				    "NV12_Reverse",
				    "NV12_PQ_Reverse",
				    "NV12_HLG_Reverse",
				    "YVYU_Reverse",
				    "YUY2_Reverse",
				    "YUY2_PQ_Reverse",
				    "YUY2_HLG_Reverse",
				    "UYVY_Reverse",
				    "Y800_Full",
				    "Y800_Limited",
				    "I444_Reverse",
				    "BGR3_Full",
				    "BGR3_Limited",
				    "I422_Reverse",
				    "I40A_Reverse",
				    "I42A_Reverse",
				    "YUVA_Reverse",
				    "AYUV_Reverse",
				    "I010_SRGB_Reverse",
				    "I010_PQ_2020_709_Reverse",
				    "I010_HLG_2020_709_Reverse",
				    "P010_SRGB_Reverse",
				    "P010_PQ_2020_709_Reverse",
				    "P010_HLG_2020_709_Reverse",
				    "I210_Reverse",
				    "I210_PQ_Reverse",
				    "I210_HLG_Reverse",
				    "I412_Reverse",
				    "I412_PQ_Reverse",
				    "I412_HLG_Reverse",
				    "YA2L_Reverse"})
		kept.push_back(reverse);
	// Pointers are taken only when kept has stopped growing. Growth moves the strings, and a short
	// string may keep its characters inside itself, so an earlier pointer could be left dangling.
	for (const std::string &name : kept)
		names.push_back(name.c_str());
	return names;
}

// The first list is taken by value, so appending to it leaves the shared draw_family as it was.
std::vector<const char *> with(std::vector<const char *> a, const std::vector<const char *> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

} // namespace

TEST_F(OpenGLEffects, EveryBaseEffectCompilesWithItsTechniquesAndParameters)
{
	const EffectCase cases[] = {
		{"default.effect",
		 with(draw_family, {"DrawNonlinearAlpha", "DrawNonlinearAlphaMultiply"}),
		 {"ViewProj", "image", "multiplier"}},
		{"default_rect.effect", draw_family, {"ViewProj", "image", "multiplier"}},
		{"opaque.effect", draw_family, {"ViewProj", "image", "multiplier"}},
		{"solid.effect", {"Solid", "SolidColored", "Random"}, {"ViewProj", "color"}},
		{"repeat.effect", {"Draw"}, {"ViewProj", "image", "scale"}},
		{"premultiplied_alpha.effect", {"Draw"}, {"ViewProj", "image"}},
		{"bicubic_scale.effect", draw_family, scale_params},
		{"lanczos_scale.effect", draw_family, scale_params},
		{"bilinear_lowres_scale.effect", draw_family, scale_params},
		{"area.effect",
		 with(draw_family,
		      {"DrawUpscale", "DrawUpscaleMultiply", "DrawUpscaleTonemap", "DrawUpscaleMultiplyTonemap"}),
		 scale_params},
		{"format_conversion.effect",
		 conversion_techniques(),
		 {"image",       "image1",          "image2",
		  "image3",      "color_vec0",      "color_vec1",
		  "color_vec2",  "color_range_min", "color_range_max",
		  "width",       "height",          "width_i",
		  "height_i",    "width_d2",        "height_d2",
		  "width_x2_i",  "height_x2_i",     "sdr_white_nits_over_maximum",
		  "hdr_lw",      "hdr_lmax",        "maximum_over_sdr_white_nits",
		  "hlg_exponent"}},
	};
	for (const EffectCase &c : cases) {
		gs_effect *effect = load(c.file);
		// The load has already recorded the failure; going on lets the remaining files be checked
		// in the same run.
		if (!effect)
			continue;
		for (const char *technique : c.techniques)
			EXPECT_NE(gs_effect_get_technique(effect, technique), nullptr) << c.file << " " << technique;
		for (const char *param : c.params)
			EXPECT_NE(gs_effect_get_param_by_name(effect, param), nullptr) << c.file << " " << param;
	}
}

TEST_F(OpenGLEffects, ConvertsToNV12AndI420WithinOneCodeOfTheMatrices)
{
	gs_effect *effect = load("format_conversion.effect");
	ASSERT_NE(effect, nullptr);

	// Columns ramp so that the left-sited chroma shows which columns it came from.
	const uint32_t w = 8, h = 4;
	std::vector<uint8_t> bgra(w * h * 4);
	double rgb[8][3];
	for (uint32_t x = 0; x < w; x++) {
		// The ramps stay within a byte: from column 0 to column 7 red runs from 30 to 205, green
		// from 200 down to 60 and blue from 90 to 167.
		rgb[x][0] = (30 + 25 * x) / 255.0;
		rgb[x][1] = (200 - 20 * x) / 255.0;
		rgb[x][2] = (90 + 11 * x) / 255.0;
		for (uint32_t y = 0; y < h; y++) {
			uint8_t *p = &bgra[(y * w + x) * 4];
			// The texture is blue first while rgb is red first, hence the crossed indices.
			p[0] = (uint8_t)std::lround(rgb[x][2] * 255);
			p[1] = (uint8_t)std::lround(rgb[x][1] * 255);
			p[2] = (uint8_t)std::lround(rgb[x][0] * 255);
			p[3] = 255;
		}
	}
	const uint8_t *levels[] = {bgra.data()};
	gs_texture *source = gs_texture_create(w, h, GS_BGRA, 1, levels, 0);
	gs_texture *luma = gs_texture_create(w, h, GS_R8, 1, nullptr, GS_RENDER_TARGET);
	gs_texture *chroma = gs_texture_create(w / 2, h / 2, GS_R8G8, 1, nullptr, GS_RENDER_TARGET);
	gs_texture *cb_plane = gs_texture_create(w / 2, h / 2, GS_R8, 1, nullptr, GS_RENDER_TARGET);

	const struct {
		const char *name;
		double kb, kr;
		bool full;
	} spaces[] = {{"601 limited", 0.114, 0.299, false},
		      {"601 full", 0.114, 0.299, true},
		      {"709 limited", 0.0722, 0.2126, false},
		      {"709 full", 0.0722, 0.2126, true}};
	for (const auto &space : spaces) {
		const Forward f = forward_matrix(space.kb, space.kr, space.full, 8);
		draw_plane(effect, &f, "NV12_Y", source, luma, 1.0f / w, 1.0f / h);
		// The chroma targets are half the size, yet the steps passed are still those of the
		// source, 1/8 and 1/4, because the filter mixes neighbouring source columns.
		draw_plane(effect, &f, "NV12_UV", source, chroma, 1.0f / w, 1.0f / h);
		draw_plane(effect, &f, "Planar_U_Left", source, cb_plane, 1.0f / w, 1.0f / h);

		const std::vector<uint8_t> y_codes = read_back(luma, 1);
		const std::vector<uint8_t> uv_codes = read_back(chroma, 2);
		const std::vector<uint8_t> u_codes = read_back(cb_plane, 1);
		ASSERT_EQ(y_codes.size(), w * h);
		// The rows of the source are alike, so the first row of codes is enough. In 709 limited,
		// column 0 is (30, 200, 90): its luma of 155.9, scaled by 219/255 and raised by 16, gives
		// code 150.
		for (uint32_t x = 0; x < w; x++)
			EXPECT_NEAR(y_codes[x], code(apply(f.rows[0], rgb[x]), 8), 1)
				<< space.name << " Y column " << x;
		// Chroma column i sits on luma column 2i: 1/4, 1/2, 1/4 of its neighbours.
		for (uint32_t i = 1; i < w / 2; i++) {
			// Column 0 is left out because its left neighbour would lie outside the picture. For i
			// = 1 red mixes columns 1, 2 and 3: 0.25 * 55 + 0.5 * 80 + 0.25 * 105 = 80. Chroma
			// centred between columns 2 and 3 would give 92.5 instead, so wrong siting shows.
			double mixed[3];
			for (int c = 0; c < 3; c++)
				mixed[c] = 0.25 * rgb[2 * i - 1][c] + 0.5 * rgb[2 * i][c] + 0.25 * rgb[2 * i + 1][c];
			const int cb = code(apply(f.rows[1], mixed), 8);
			const int cr = code(apply(f.rows[2], mixed), 8);
			EXPECT_NEAR(uv_codes[i * 2], cb, 1) << space.name << " Cb column " << i;
			EXPECT_NEAR(uv_codes[i * 2 + 1], cr, 1) << space.name << " Cr column " << i;
			// The planar and the interleaved techniques have to give the same Cb, so both are held
			// to one reference.
			EXPECT_NEAR(u_codes[i], cb, 1) << space.name << " planar Cb column " << i;
		}
	}
	gs_texture_destroy(source);
	gs_texture_destroy(luma);
	gs_texture_destroy(chroma);
	gs_texture_destroy(cb_plane);
}

TEST_F(OpenGLEffects, ConvertsLinearLightToP010CodesInTheHighBits)
{
	gs_effect *effect = load("format_conversion.effect");
	ASSERT_NE(effect, nullptr);
	// At 10 bits the limited range scales by four: black is at 64 and white at 940 out of 1023.
	const Forward f = forward_matrix(0.0722, 0.2126, false, 10);

	// Half floats of 0.25, 0.5 and 1.0 in linear light.
	const uint16_t half_pixel[4] = {0x3400, 0x3800, 0x3C00, 0x3C00};
	std::vector<uint16_t> pixels;
	for (int i = 0; i < 4; i++)
		pixels.insert(pixels.end(), half_pixel, half_pixel + 4);
	const uint8_t *levels[] = {reinterpret_cast<const uint8_t *>(pixels.data())};
	gs_texture *source = gs_texture_create(2, 2, GS_RGBA16F, 1, levels, 0);
	gs_texture *luma = gs_texture_create(2, 2, GS_R16, 1, nullptr, GS_RENDER_TARGET);
	draw_plane(effect, &f, "P010_SRGB_Y", source, luma, 0.5f, 0.5f);
	const std::vector<uint8_t> bytes = read_back(luma, 2);
	ASSERT_EQ(bytes.size(), 8u);

	// The sRGB encoding curve. The source holds linear light, but the matrix works on encoded
	// values, so the reference has to encode each channel first.
	auto encode = [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; };
	const double nonlinear[3] = {encode(0.25), encode(0.5), encode(1.0)};
	// The encoded channels are about 0.537, 0.735 and 1.0, which gives a luma of 0.712 and a code
	// of 64 + 876 * 0.712, about 688.
	const int expected = code(apply(f.rows[0], nonlinear), 10);
	uint16_t stored;
	// The four pixels are equal, so the first two bytes stand for the plane. The ten-bit code sits
	// above six empty bits: 688 is stored as 688 * 64 = 44032.
	memcpy(&stored, bytes.data(), 2);
	EXPECT_EQ(stored & 0x3F, 0) << "the low six bits stay clear";
	EXPECT_NEAR(stored >> 6, expected, 1);
	gs_texture_destroy(source);
	gs_texture_destroy(luma);
}

TEST_F(OpenGLEffects, ReversesNV12BackToTheColour)
{
	gs_effect *effect = load("format_conversion.effect");
	ASSERT_NE(effect, nullptr);
	// BT.709 limited: Y 126, Cb 100, Cr 180 back to RGB through the YCbCr to RGB rows.
	const double ys = 255.0 / 219.0, cs = 255.0 / 112.0;
	const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
	const double by = 16.0 / 255.0, bc = 128.0 / 255.0;
	// The last entry of each row gathers the offsets of luma and chroma into one constant. The red
	// row, for example, is ys * (Y - by) + (1 - kr) * cs * (Cr - bc) multiplied out.
	const double rows[3][4] = {{ys, 0.0, (1 - kr) * cs, -(ys * by + (1 - kr) * cs * bc)},
				   {ys, -(1 - kb) * kb * cs / kg, -(1 - kr) * kr * cs / kg,
				    -(ys * by - (1 - kb) * kb * cs * bc / kg - (1 - kr) * kr * cs * bc / kg)},
				   {ys, (1 - kb) * cs, 0.0, -(ys * by + (1 - kb) * cs * bc)}};
	const char *names[] = {"color_vec0", "color_vec1", "color_vec2"};
	for (int i = 0; i < 3; i++) {
		vec4 v;
		vec4_set(&v, (float)rows[i][0], (float)rows[i][1], (float)rows[i][2], (float)rows[i][3]);
		gs_effect_set_vec4(gs_effect_get_param_by_name(effect, names[i]), &v);
	}
	const uint8_t y_plane[16] = {126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126};
	const uint8_t uv_plane[8] = {100, 180, 100, 180, 100, 180, 100, 180};
	const uint8_t *y_levels[] = {y_plane};
	const uint8_t *uv_levels[] = {uv_plane};
	gs_texture *y_tex = gs_texture_create(4, 4, GS_R8, 1, y_levels, 0);
	gs_texture *uv_tex = gs_texture_create(2, 2, GS_R8G8, 1, uv_levels, 0);
	gs_texture *target = gs_texture_create(4, 4, GS_BGRX, 1, nullptr, GS_RENDER_TARGET);
	// draw_plane sets only the first image and the two texel steps, so the chroma texture and the
	// extra step are set here, before it begins the technique. Its null rows argument keeps it
	// from replacing the rows set above.
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image1"), uv_tex);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "width_x2_i"), 0.5f / 4);
	draw_plane(effect, nullptr, "NV12_Reverse", y_tex, target, 0.25f, 0.25f);

	// Through the rows these codes come to about red 221, green 106 and blue 69.
	const double yuv[3] = {126 / 255.0, 100 / 255.0, 180 / 255.0};
	const std::vector<uint8_t> bgrx = read_back(target, 4);
	ASSERT_EQ(bgrx.size(), 64u);
	// The target is blue first, so red, channel 0, is found at byte 2.
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(bgrx[2 - c], code(apply(rows[c], yuv), 8), 1) << "channel " << c;
	gs_texture_destroy(y_tex);
	gs_texture_destroy(uv_tex);
	gs_texture_destroy(target);
}

TEST_F(OpenGLEffects, BicubicScaleKeepsAFlatPictureFlat)
{
	gs_effect *effect = load("bicubic_scale.effect");
	ASSERT_NE(effect, nullptr);
	std::vector<uint8_t> pixels(16 * 8 * 4);
	// Every fourth byte is alpha and stays at 255; the colour bytes are all 120. Filter weights
	// that did not add up to one would shift that level.
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = i % 4 == 3 ? 255 : 120;
	const uint8_t *levels[] = {pixels.data()};
	gs_texture *source = gs_texture_create(16, 8, GS_BGRA, 1, levels, 0);
	gs_texture *target = gs_texture_create(10, 5, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	vec2 size, inverse;
	vec2_set(&size, 16.0f, 8.0f);
	vec2_set(&inverse, 1.0f / 16.0f, 1.0f / 8.0f);
	// The source size and its reciprocal are separate parameters and have to be set as a pair from
	// the same texture.
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "base_dimension"), &size);
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "base_dimension_i"), &inverse);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), source);
	begin_target(target);
	// With blending off, the target receives the shader's own output and not a mix with what it
	// held before.
	gs_enable_blending(false);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(source, 0, 10, 5);
	gs_enable_blending(true);
	gs_set_render_target(nullptr, nullptr);
	// The loop goes over colour and alpha bytes alike, which is why 255 is accepted beside 119 to
	// 121.
	for (uint8_t value : read_back(target, 4))
		EXPECT_TRUE(value == 120 || value == 119 || value == 121 || value == 255) << (int)value;
	gs_texture_destroy(source);
	gs_texture_destroy(target);
}

namespace {

// Catmull-Rom weight of a tap at distance d from the sample point.
double catmull_rom(double d)
{
	// The curve is symmetric, so only the size of the distance matters. Halfway between two texels
	// the taps lie at 0.5 and 1.5 on both sides, with weights 0.5625 and -0.0625, and the four add
	// up to 1.
	d = std::fabs(d);
	if (d < 1.0)
		return (1.5 * d - 2.5) * d * d + 1.0;
	if (d < 2.0)
		return ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0;
	return 0.0;
}

// The sixteen taps around an output pixel's centre, edges clamped.
double bicubic_reference(const std::vector<uint8_t> &grey, int width, int height, double u, double v)
{
	// Texel centres lie at half positions, hence the 0.5 taken off. For the first of ten output
	// columns over a width of 16, u is 0.05 and x is 0.3, so the taps are columns -1 to 2.
	const double x = u * width - 0.5, y = v * height - 0.5;
	const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
	double sum = 0.0;
	for (int j = y0 - 1; j <= y0 + 2; j++)
		for (int i = x0 - 1; i <= x0 + 2; i++) {
			// Only the index is clamped. The weight below keeps the distance to the unclamped tap,
			// so the weights still add up to one and the edge texel counts for the taps beyond it.
			const int ci = std::clamp(i, 0, width - 1), cj = std::clamp(j, 0, height - 1);
			sum += catmull_rom(x - i) * catmull_rom(y - j) * grey[(size_t)cj * width + ci];
		}
	return sum;
}

} // namespace

TEST_F(OpenGLEffects, BicubicScaleMatchesTheSixteenTapFilterWithinOneCode)
{
	gs_effect *effect = load("bicubic_scale.effect");
	ASSERT_NE(effect, nullptr);
	constexpr int width = 16, height = 8, out_width = 10, out_height = 5;
	// A curved ramp, so that every weight counts, without values outside 0..255 after filtering.
	std::vector<uint8_t> grey((size_t)width * height);
	// The values run from 10 to 223, so the cast to a byte does not wrap.
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			grey[(size_t)y * width + x] = (uint8_t)(10 + x * x * 2 / 3 + 9 * y + (x * y) % 5);
	std::vector<uint8_t> pixels;
	// The same grey goes into the three colour channels, so checking one of them, green, is enough
	// later on.
	for (uint8_t g : grey)
		pixels.insert(pixels.end(), {g, g, g, 255});
	const uint8_t *levels[] = {pixels.data()};
	gs_texture *source = gs_texture_create(width, height, GS_BGRA, 1, levels, 0);
	gs_texture *target = gs_texture_create(out_width, out_height, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	vec2 size, inverse;
	vec2_set(&size, (float)width, (float)height);
	vec2_set(&inverse, 1.0f / width, 1.0f / height);
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "base_dimension"), &size);
	gs_effect_set_vec2(gs_effect_get_param_by_name(effect, "base_dimension_i"), &inverse);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), source);
	begin_target(target);
	gs_enable_blending(false);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(source, 0, out_width, out_height);
	gs_enable_blending(true);
	gs_set_render_target(nullptr, nullptr);

	const std::vector<uint8_t> scaled = read_back(target, 4);
	ASSERT_EQ(scaled.size(), (size_t)out_width * out_height * 4);
	for (int y = 0; y < out_height; y++)
		for (int x = 0; x < out_width; x++) {
			// The half added to x and y aims at the centre of the output pixel. Negative weights
			// can carry the sum past either end of the range, and an 8-bit target cannot hold
			// that, so the reference is clamped too.
			const double expected = std::clamp(
				bicubic_reference(grey, width, height, (x + 0.5) / out_width, (y + 0.5) / out_height),
				0.0, 255.0);
			EXPECT_NEAR(scaled[((size_t)y * out_width + x) * 4 + 1], expected, 1.0)
				<< "at " << x << "," << y;
		}
	gs_texture_destroy(source);
	gs_texture_destroy(target);
}

namespace {

// An opaque picture with every code in each channel, drawn stretched (so filtered between texels)
// the way a scene draws an asynchronous source under linear sRGB: sampled as linear light,
// blended over a background, encoded by framebuffer sRGB.
std::vector<uint8_t> draw_opaque_gradient(gs_effect *effect, const char *technique)
{
	constexpr uint32_t width = 256, height = 3;
	std::vector<uint8_t> pixels(width * height * 4);
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			uint8_t *pixel = &pixels[(y * width + x) * 4];
			// Blue rises and green falls by one code per column, while red wraps round a byte:
			// column 100 of the first row gives 700 - 512 = 188. As 7 is odd, red still passes
			// through all 256 codes.
			pixel[0] = uint8_t(x);
			pixel[1] = uint8_t(255 - x);
			pixel[2] = uint8_t(x * 7 + y * 50);
			// The swizzle of an opaque texture reads 1.0 whatever is stored.
			pixel[3] = uint8_t(x * 3);
		}
	const uint8_t *levels[] = {pixels.data()};
	gs_texture *source = gs_texture_create(width, height, GS_BGRX, 1, levels, 0);
	gs_texture *target = gs_texture_create(701, 7, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	begin_target(target);
	const vec4 background = {{{0.25f, 0.5f, 0.75f, 1.0f}}};
	gs_clear(GS_CLEAR_COLOR, &background, 1.0f, 0);
	// Decoding on sampling and encoding on writing belong together. With only one of them switched
	// on, the stored codes would be shifted by the sRGB curve.
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), source);
	gs_enable_framebuffer_srgb(true);
	// The background is weighted by one minus the source alpha, so it vanishes where alpha is 1.
	// An alpha read as less than that would let the clear colour through and change the result.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	while (gs_effect_loop(effect, technique))
		gs_draw_sprite(source, 0, 701, 7);
	// Blending and framebuffer sRGB are device state that outlasts the draw, so both are put back
	// before the read and before the next call of this helper.
	gs_reset_blend_state();
	gs_enable_framebuffer_srgb(false);
	gs_set_render_target(nullptr, nullptr);
	std::vector<uint8_t> drawn = read_back(target, 4);
	gs_texture_destroy(source);
	gs_texture_destroy(target);
	return drawn;
}

} // namespace

// The scene draws opaque pictures with the plain technique in place of the nonlinear-alpha one,
// which only differs where alpha is below 1: the two must agree to the bit.
TEST_F(OpenGLEffects, NonlinearAlphaOfAnOpaquePictureDrawsTheSameBitsAsThePlainDraw)
{
	gs_effect *effect = load("default.effect");
	ASSERT_NE(effect, nullptr);
	// Both draws use the same helper with freshly made textures, so the technique is the only
	// thing that differs between them.
	const std::vector<uint8_t> nonlinear = draw_opaque_gradient(effect, "DrawNonlinearAlpha");
	const std::vector<uint8_t> plain = draw_opaque_gradient(effect, "Draw");
	ASSERT_EQ(plain.size(), 701u * 7u * 4u);
	size_t differing = 0;
	// Differences are counted and checked once, which gives one failure in place of up to 19628,
	// the number of bytes in 701 by 7 pixels.
	for (size_t i = 0; i < plain.size(); i++)
		differing += plain[i] != nonlinear[i];
	EXPECT_EQ(differing, 0u);
	// The picture was drawn: the blue channel runs from 0 to 255 across the row.
	EXPECT_EQ(plain[0], 0);
	// Byte 700 * 4 is the blue of the last pixel in the first row. The background's blue lies
	// between the two ends, so neither 0 nor 255 could be left over from the clear.
	EXPECT_EQ(plain[700 * 4], 255);
}
