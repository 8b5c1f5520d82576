// NV12 and P010 textures and staging surfaces: a picture drawn into both planes comes back in one
// mapping, luma rows then chroma rows, within one code value of the BT.709 limited conversion.
#include "color-conversion-support.hpp"

#include <cstring>

using namespace opengl_test;

namespace {

constexpr uint32_t width = 16, height = 8;

// The picture in sRGB-encoded values: ramps across and down, so that both the columns and the
// rows that chroma averages show.
void picture_rgb(uint32_t x, uint32_t y, double rgb[3])
{
	rgb[0] = (20 + 13 * x + 3 * y) / 255.0;
	rgb[1] = (220 - 9 * x - 11 * y) / 255.0;
	rgb[2] = (60 + 5 * x + 17 * y) / 255.0;
}

struct TwoPlaneCase {
	const char *name;
	bool (*create)(gs_texture **, gs_texture **, uint32_t, uint32_t, uint32_t);
	gs_stagesurface *(*create_surface)(uint32_t, uint32_t);
	bool (*available)(void);
	gs_color_format luma_format, chroma_format;
	const char *luma_technique, *chroma_technique;
	int bits;
	uint32_t bytes_per_code;
	bool linear_source; // the mix holds linear light, encoded with the sRGB curve on the way
};

const TwoPlaneCase two_plane_cases[] = {
	{"NV12", gs_texture_create_nv12, gs_stagesurface_create_nv12, gs_nv12_available, GS_R8, GS_R8G8, "NV12_Y",
	 "NV12_UV", 8, 1, false},
	{"P010", gs_texture_create_p010, gs_stagesurface_create_p010, gs_p010_available, GS_R16, GS_RG16, "P010_SRGB_Y",
	 "P010_SRGB_UV", 10, 2, true},
};

// The mix's picture: 8-bit BGRA as stored, or linear light in 32-bit floats.
gs_texture *source_texture(bool linear)
{
	std::vector<uint8_t> bgra;
	std::vector<float> rgba;
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			double rgb[3];
			picture_rgb(x, y, rgb);
			for (int c = 0; c < 3; c++)
				rgba.push_back((float)srgb_to_linear(rgb[c]));
			rgba.push_back(1.0f);
			for (int c : {2, 1, 0})
				bgra.push_back((uint8_t)std::lround(rgb[c] * 255));
			bgra.push_back(255);
		}
	if (linear) {
		const uint8_t *levels[] = {reinterpret_cast<const uint8_t *>(rgba.data())};
		return gs_texture_create(width, height, GS_RGBA32F, 1, levels, 0);
	}
	const uint8_t *levels[] = {bgra.data()};
	return gs_texture_create(width, height, GS_BGRA, 1, levels, 0);
}

// One chroma fetch as the GPU's linear sampler takes it: the 2x2 block whose left column is
// `left` (clamped at the edge), averaged in the light the source holds, then encoded.
void block_rgb(int left, uint32_t top, bool linear, double rgb[3])
{
	double sum[3] = {};
	for (int dx = 0; dx < 2; dx++)
		for (uint32_t dy = 0; dy < 2; dy++) {
			double pixel[3];
			picture_rgb((uint32_t)std::max(left + dx, 0), top + dy, pixel);
			for (int c = 0; c < 3; c++)
				sum[c] += linear ? srgb_to_linear(pixel[c]) : pixel[c];
		}
	for (int c = 0; c < 3; c++)
		rgb[c] = linear ? linear_to_srgb(sum[c] / 4) : sum[c] / 4;
}

// Chroma sits on the left column of its pair: the fetch between its own two columns and the one
// between it and its left neighbour, averaged.
void chroma_rgb(uint32_t column, uint32_t row, bool linear, double rgb[3])
{
	double own[3], left[3];
	block_rgb((int)column * 2, row * 2, linear, own);
	block_rgb((int)column * 2 - 1, row * 2, linear, left);
	for (int c = 0; c < 3; c++)
		rgb[c] = (own[c] + left[c]) / 2;
}

// A code as the plane stores it: 8 bits as they are, 10 bits in the high bits of a word.
int stored_code(const uint8_t *at, uint32_t bytes_per_code)
{
	if (bytes_per_code == 1)
		return *at;
	uint16_t word;
	memcpy(&word, at, 2);
	EXPECT_EQ(word & 0x3F, 0) << "the low six bits stay clear";
	return word >> 6;
}

void draw_picture(gs_effect *effect, const TwoPlaneCase &c, const Forward &f, gs_texture *source, gs_texture *luma,
		  gs_texture *chroma)
{
	draw_plane(effect, &f, c.luma_technique, source, luma, 1.0f / width, 1.0f / height);
	draw_plane(effect, &f, c.chroma_technique, source, chroma, 1.0f / width, 1.0f / height);
}

class OpenGLTwoPlane : public ContextFixture {
      protected:
	void SetUp() override
	{
		ContextFixture::SetUp();
		effect = gs_effect_create_from_file(effect_path("format_conversion.effect").c_str(), nullptr);
		ASSERT_NE(effect, nullptr);
	}

	gs_effect *effect = nullptr;
};

} // namespace

TEST_F(OpenGLTwoPlane, DrawsAndStagesBothPlanesWithinOneCodeOfTheCpuConversion)
{
	for (const TwoPlaneCase &c : two_plane_cases) {
		SCOPED_TRACE(c.name);
		EXPECT_TRUE(c.available());
		gs_texture *luma = nullptr, *chroma = nullptr;
		// The encode path's flags: nothing is shared here, so the keyed-lock flag is ignored.
		ASSERT_TRUE(c.create(&luma, &chroma, width, height, GS_RENDER_TARGET | GS_SHARED_KM_TEX));
		EXPECT_EQ(gs_texture_get_color_format(luma), c.luma_format);
		EXPECT_EQ(gs_texture_get_color_format(chroma), c.chroma_format);
		EXPECT_EQ(gs_texture_get_width(chroma), width / 2);
		EXPECT_EQ(gs_texture_get_height(chroma), height / 2);
		gs_stagesurface *surface = c.create_surface(width, height);
		ASSERT_NE(surface, nullptr);
		gs_texture *source = source_texture(c.linear_source);
		ASSERT_NE(source, nullptr);

		const Forward f = forward_matrix(0.0722, 0.2126, false, c.bits);
		draw_picture(effect, c, f, source, luma, chroma);
		gs_stage_texture(surface, luma);

		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_stagesurface_map(surface, &data, &linesize));
		EXPECT_EQ(linesize, width * c.bytes_per_code);
		for (uint32_t y = 0; y < height; y++)
			for (uint32_t x = 0; x < width; x++) {
				double rgb[3];
				picture_rgb(x, y, rgb);
				EXPECT_NEAR(stored_code(data + y * linesize + x * c.bytes_per_code, c.bytes_per_code),
					    code(apply(f.rows[0], rgb), c.bits), 1)
					<< "Y at " << x << "," << y;
			}
		const uint8_t *chroma_rows = data + (size_t)linesize * height;
		for (uint32_t y = 0; y < height / 2; y++)
			for (uint32_t x = 0; x < width / 2; x++) {
				double rgb[3];
				chroma_rgb(x, y, c.linear_source, rgb);
				const uint8_t *at = chroma_rows + y * linesize + x * 2 * c.bytes_per_code;
				EXPECT_NEAR(stored_code(at, c.bytes_per_code), code(apply(f.rows[1], rgb), c.bits), 1)
					<< "Cb at " << x << "," << y;
				EXPECT_NEAR(stored_code(at + c.bytes_per_code, c.bytes_per_code),
					    code(apply(f.rows[2], rgb), c.bits), 1)
					<< "Cr at " << x << "," << y;
			}
		gs_stagesurface_unmap(surface);

		gs_stagesurface_destroy(surface);
		gs_texture_destroy(source);
		gs_texture_destroy(luma);
		gs_texture_destroy(chroma);
	}
}

TEST_F(OpenGLTwoPlane, CopyingTheLumaPlaneCopiesTheWholePicture)
{
	const TwoPlaneCase &c = two_plane_cases[0];
	gs_texture *luma = nullptr, *chroma = nullptr, *copy_luma = nullptr, *copy_chroma = nullptr;
	ASSERT_TRUE(gs_texture_create_nv12(&luma, &chroma, width, height, GS_RENDER_TARGET));
	ASSERT_TRUE(gs_texture_create_nv12(&copy_luma, &copy_chroma, width, height, GS_RENDER_TARGET));
	gs_texture *source = source_texture(false);
	draw_picture(effect, c, forward_matrix(0.0722, 0.2126, false, 8), source, luma, chroma);

	gs_copy_texture(copy_luma, luma);

	EXPECT_EQ(read_back(copy_luma, 1), read_back(luma, 1));
	const std::vector<uint8_t> copied_chroma = read_back(copy_chroma, 2);
	EXPECT_EQ(copied_chroma, read_back(chroma, 2));
	EXPECT_NE(copied_chroma, std::vector<uint8_t>(copied_chroma.size(), 0));
	for (gs_texture *t : {source, luma, chroma, copy_luma, copy_chroma})
		gs_texture_destroy(t);
}

TEST_F(OpenGLTwoPlane, ALumaPlaneWithoutItsChromaIsNotStaged)
{
	gs_texture *luma = nullptr, *chroma = nullptr;
	ASSERT_TRUE(gs_texture_create_nv12(&luma, &chroma, width, height, GS_RENDER_TARGET));
	gs_texture *lone_luma = gs_texture_create(width, height, GS_R8, 1, nullptr, 0);
	gs_stagesurface *surface = gs_stagesurface_create_nv12(width, height);
	ASSERT_NE(surface, nullptr);
	gs_texture_destroy(chroma); // unlinks itself: the luma plane no longer stands for a picture

	log_capture log;
	gs_stage_texture(surface, luma);
	gs_stage_texture(surface, lone_luma);
	const std::string refusal = "device_stage_texture: a 16x8 texture of format 2 does not fit "
				    "a 16x8 surface of format 2";
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{refusal, refusal}));
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	EXPECT_FALSE(gs_stagesurface_map(surface, &data, &linesize));

	gs_stagesurface_destroy(surface);
	gs_texture_destroy(luma);
	gs_texture_destroy(lone_luma);
}

TEST_F(OpenGLTwoPlane, OddSizesAreRefusedBeforeTheBackEnd)
{
	gs_texture *luma = nullptr, *chroma = nullptr;
	log_capture log;
	EXPECT_FALSE(gs_texture_create_p010(&luma, &chroma, width + 1, height, 0));
	EXPECT_EQ(gs_stagesurface_create_nv12(width, height + 1), nullptr);
	EXPECT_EQ(log.texts(LOG_ERROR),
		  (std::vector<std::string>{"P010 textures must have dimensions divisible by 2.",
					    "NV12 textures must have dimensions divisible by 2."}));
}
