// Media enumerations: names, YUV and bit facts, the fourcc map and the colour matrices.
#include <gtest/gtest.h>

#include "libvuk/media-io/media-formats.h"

#include <cmath>
#include <string>

namespace {

// Packs four characters with the first in the lowest byte, so "UYVY" becomes 0x59565955. The
// parameter is a reference to an array of exactly five, so a literal of another length does not
// compile.
constexpr uint32_t fourcc(const char (&code)[5])
{
	// Each character passes through uint8_t first, because a signed char of 0x80 or more would
	// sign-extend and set the higher bytes too.
	return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
	       uint32_t(uint8_t(code[3])) << 24;
}

// The value is a plain int so that the table can also hold 26, one past the last named format.
struct FormatCase {
	int value;
	const char *name;
	bool yuv;
	uint32_t bits;
};

TEST(MediaFormats, NamesEachVideoFormatWithItsFacts)
{
	// The last row pins the fallback: an unlisted number is named "None", is not YUV and counts as
	// 8 bits. Y800 is also expected to be not YUV, although it carries luma.
	const FormatCase cases[] = {
		{0, "None", false, 8},  {1, "I420", true, 8},    {2, "NV12", true, 8},   {3, "YVYU", true, 8},
		{4, "YUY2", true, 8},   {5, "UYVY", true, 8},    {6, "RGBA", false, 8},  {7, "BGRA", false, 8},
		{8, "BGRX", false, 8},  {9, "Y800", false, 8},   {10, "I444", true, 8},  {11, "BGR3", false, 8},
		{12, "I422", true, 8},  {13, "I40A", true, 8},   {14, "I42A", true, 8},  {15, "YUVA", true, 8},
		{16, "AYUV", true, 8},  {17, "I010", true, 10},  {18, "P010", true, 10}, {19, "I210", true, 10},
		{20, "I412", true, 12}, {21, "YA2L", true, 12},  {22, "P216", true, 16}, {23, "P416", true, 16},
		{24, "v210", true, 10}, {25, "R10l", false, 10}, {26, "None", false, 8},
	};
	for (const FormatCase &c : cases) {
		const auto format = static_cast<video_format>(c.value);
		EXPECT_STREQ(get_video_format_name(format), c.name) << c.value;
		EXPECT_EQ(format_is_yuv(format), c.yuv) << c.value;
		EXPECT_EQ(get_video_format_bits(format), c.bits) << c.value;
	}
}

TEST(MediaFormats, NamesColourSpacesAndScaleTypes)
{
	// The position in the array is the enumerator's number, so reordering the enumeration breaks
	// this test.
	const char *const spaces[] = {"Default", "Rec. 601", "Rec. 709", "sRGB", "Rec. 2100 (PQ)", "Rec. 2100 (HLG)"};
	for (int i = 0; i < 6; i++)
		EXPECT_STREQ(get_video_colorspace_name(static_cast<video_colorspace>(i)), spaces[i]);
	const char *const scales[] = {"Disabled", "Point", "Bicubic", "Bilinear", "Lanczos", "Area"};
	for (int i = 0; i < 6; i++)
		EXPECT_STREQ(get_vuk_scale_type_name(static_cast<vuk_scale_type>(i)), scales[i]);
}

TEST(MediaFormats, CountsChannelsAndPlanesOfAudioLayouts)
{
	// The index is the speaker_layout value. 7 and 9 are expected to have no channels, while 8 has
	// eight.
	const uint32_t channels[] = {0, 1, 2, 3, 4, 5, 6, 0, 8, 0};
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(get_audio_channels(static_cast<speaker_layout>(i)), channels[i]) << i;
	// Planar audio has one plane for each channel, so six here; interleaved audio has a single
	// plane whatever the layout.
	EXPECT_EQ(get_audio_planes(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_5POINT1), 6u);
	EXPECT_EQ(get_audio_planes(AUDIO_FORMAT_16BIT, SPEAKERS_5POINT1), 1u);
	// The size is that of one frame within one plane: interleaved 16-bit stereo takes 2 bytes
	// times 2 channels, while planar formats count a single sample, even with eight channels.
	EXPECT_EQ(get_audio_size(AUDIO_FORMAT_16BIT, SPEAKERS_STEREO), 4u);
	EXPECT_EQ(get_audio_size(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO), 4u);
	EXPECT_EQ(get_audio_size(AUDIO_FORMAT_U8BIT_PLANAR, SPEAKERS_7POINT1), 1u);
}

TEST(MediaFormats, MapsCaptureFourccCodes)
{
	// Matching is case-sensitive: "UYVY" is known but "uyvy" is not, and both "2vuy" and "2Vuy"
	// have to be listed. NV12 is a real format that this map still answers with NONE.
	const struct {
		const char *code;
		video_format format;
	} cases[] = {
		{"UYVY", VIDEO_FORMAT_UYVY}, {"HDYC", VIDEO_FORMAT_UYVY}, {"UYNV", VIDEO_FORMAT_UYVY},
		{"UYNY", VIDEO_FORMAT_UYVY}, {"uyv1", VIDEO_FORMAT_UYVY}, {"2vuy", VIDEO_FORMAT_UYVY},
		{"2Vuy", VIDEO_FORMAT_UYVY}, {"YUY2", VIDEO_FORMAT_YUY2}, {"Y422", VIDEO_FORMAT_YUY2},
		{"V422", VIDEO_FORMAT_YUY2}, {"VYUY", VIDEO_FORMAT_YUY2}, {"YUNV", VIDEO_FORMAT_YUY2},
		{"yuv2", VIDEO_FORMAT_YUY2}, {"yuvs", VIDEO_FORMAT_YUY2}, {"YVYU", VIDEO_FORMAT_YVYU},
		{"Y800", VIDEO_FORMAT_Y800}, {"NV12", VIDEO_FORMAT_NONE}, {"uyvy", VIDEO_FORMAT_NONE},
	};
	for (const auto &c : cases) {
		// The table stores pointers, which have lost the array length that fourcc() needs. The
		// cast restores it, so each code must have four characters and its terminator, or the read
		// runs past the literal.
		const char(&code)[5] = *reinterpret_cast<const char(*)[5]>(c.code);
		EXPECT_EQ(video_format_from_fourcc(fourcc(code)), c.format) << c.code;
	}
}

TEST(ColorMatrices, Rec709PartialRangeHasTheStandardCoefficients)
{
	// The matrix is stored by rows: element row * 4 + column, with the constant offset in column
	// 3.
	float matrix[16], low[3], high[3];
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, matrix, low, high));
	EXPECT_NEAR(matrix[0], 255.0 / 219.0, 1e-6);
	// 0.7874 is 1 - 0.2126, the red weight taken from one. Chroma codes reach 112 either side of
	// the middle, which gives about 1.7927.
	EXPECT_NEAR(matrix[2], 0.7874 * 255.0 / 112.0, 1e-5);
	// The offset cancels what black luma (16) and neutral chroma (128) contribute: -(0.0731 +
	// 0.8999), about -0.9729.
	EXPECT_NEAR(matrix[3], -(255.0 / 219.0 * 16.0 / 255.0 + 0.7874 * 255.0 / 112.0 * 128.0 / 255.0), 1e-5);
	EXPECT_NEAR(matrix[9], 0.9278 * 255.0 / 112.0, 1e-5);
	// Green is what remains of luma once blue is taken out, hence the blue weight 0.0722 over the
	// green weight 0.7152: about -0.2132.
	EXPECT_NEAR(matrix[5], -0.9278 * 0.0722 * 255.0 / 112.0 / 0.7152, 1e-5);
	// Red takes nothing from the first chroma input, and blue (element 10) takes nothing from the
	// second.
	EXPECT_FLOAT_EQ(matrix[1], 0.0f);
	EXPECT_FLOAT_EQ(matrix[10], 0.0f);
	const float last_row[4] = {0, 0, 0, 1};
	for (int i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ(matrix[12 + i], last_row[i]);
	for (int i = 0; i < 3; i++)
		EXPECT_FLOAT_EQ(low[i], 16.0f / 255.0f);
	EXPECT_FLOAT_EQ(high[0], 235.0f / 255.0f);
	EXPECT_FLOAT_EQ(high[1], 240.0f / 255.0f);
	EXPECT_FLOAT_EQ(high[2], 240.0f / 255.0f);
}

TEST(ColorMatrices, FullRangeScalesLumaByOneAndChromaByTwo)
{
	float matrix[16], low[3], high[3];
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_FULL, matrix, low, high));
	EXPECT_FLOAT_EQ(matrix[0], 1.0f);
	// Full-range chroma runs half a unit either side of the middle, so the factor is twice 1 -
	// 0.2126, or 1.5748.
	EXPECT_NEAR(matrix[2], (1 - 0.2126) * 2.0, 1e-6);
	EXPECT_NEAR(matrix[9], (1 - 0.0722) * 2.0, 1e-6);
	for (int i = 0; i < 3; i++) {
		EXPECT_FLOAT_EQ(low[i], 0.0f);
		EXPECT_FLOAT_EQ(high[i], 1.0f);
	}
}

TEST(ColorMatrices, MapsBlackAndWhiteCodesOfEachSpaceToRgb)
{
	for (int space = 0; space <= 5; space++) {
		for (int range = 0; range <= 2; range++) {
			float m[16];
			// Both bound arrays are optional; a null pointer for each must still yield the matrix.
			ASSERT_TRUE(video_format_get_parameters(static_cast<video_colorspace>(space),
								static_cast<video_range_type>(range), m, nullptr,
								nullptr));
			// Only value 2 is full range; the default, 0, has to behave like partial.
			const bool full = range == 2;
			// The two Rec. 2100 spaces are computed with 10-bit codes, so 8-bit levels are
			// multiplied by 4 and divided by 1023: black is 64/1023.
			const double codes = space >= 4 ? 1023.0 : 255.0;
			const double s = space >= 4 ? 4.0 : 1.0;
			// Neutral chroma stays at code 128 in full range too, so it is slightly above one half
			// (128/255).
			const double black[3] = {full ? 0 : 16 * s / codes, 128 * s / codes, 128 * s / codes};
			const double white[3] = {full ? 1 : 235 * s / codes, 128 * s / codes, 128 * s / codes};
			for (int row = 0; row < 3; row++) {
				const float *r = m + row * 4;
				// Checks the whole row at once, offset included. For red in partial Rec. 709,
				// 0.0731 + 0.8999 - 0.9729 comes to 0 for black, and white's luma adds exactly 1.
				EXPECT_NEAR(r[0] * black[0] + r[1] * black[1] + r[2] * black[2] + r[3], 0.0, 1e-5)
					<< space << " " << range;
				EXPECT_NEAR(r[0] * white[0] + r[1] * white[1] + r[2] * white[2] + r[3], 1.0, 1e-5)
					<< space << " " << range;
			}
		}
	}
}

TEST(ColorMatrices, UsesTheFormatsBitsAndTheSpacesEntry)
{
	float low[3], high[3], m[16], rec2100[16], rec601[16], rec709[16], srgb[16], def[16];
	ASSERT_TRUE(video_format_get_parameters_for_format(VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_P010, m,
							   low, high));
	EXPECT_FLOAT_EQ(low[0], 64.0f / 1023.0f);
	EXPECT_FLOAT_EQ(high[0], 940.0f / 1023.0f);
	EXPECT_FLOAT_EQ(high[1], 960.0f / 1023.0f);
	EXPECT_FLOAT_EQ(high[2], 960.0f / 1023.0f);

	// The plain call is given no format, yet must match the P010 matrix above. This also ties HLG
	// to PQ and the default range to partial.
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_2100_HLG, VIDEO_RANGE_DEFAULT, rec2100, nullptr, nullptr));
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(rec2100[i], m[i]) << i;
	// 448 is the 8-bit chroma reach of 112 times 4, giving about 1.6836.
	EXPECT_NEAR(rec2100[2], (1 - 0.2627) * 1023.0 / 448.0, 1e-5);

	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, rec601, nullptr, nullptr));
	EXPECT_NEAR(rec601[2], (1 - 0.299) * 255.0 / 112.0, 1e-5);
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, rec709, nullptr, nullptr));
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL, srgb, nullptr, nullptr));
	ASSERT_TRUE(video_format_get_parameters(VIDEO_CS_DEFAULT, VIDEO_RANGE_PARTIAL, def, nullptr, nullptr));
	for (int i = 0; i < 16; i++) {
		EXPECT_FLOAT_EQ(srgb[i], rec709[i]);
		EXPECT_FLOAT_EQ(def[i], rec709[i]);
	}

	// 16-bit formats use 16 bits; the clamp keeps anything beyond at 16.
	ASSERT_TRUE(video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_P216, m, low,
							   nullptr));
	EXPECT_FLOAT_EQ(low[0], 16.0f * 256.0f / 65535.0f);
}

TEST(ColorMatrices, RefusesAnUnknownColourSpaceWritingNothing)
{
	float matrix[16], low[3], high[3];
	// 42 is a marker that no valid result here would leave in every element, so a partial write
	// before the refusal shows up.
	for (float &v : matrix)
		v = 42.0f;
	low[0] = high[0] = 42.0f;
	EXPECT_FALSE(
		video_format_get_parameters(static_cast<video_colorspace>(6), VIDEO_RANGE_FULL, matrix, low, high));
	EXPECT_FALSE(video_format_get_parameters_for_format(static_cast<video_colorspace>(6), VIDEO_RANGE_FULL,
							    VIDEO_FORMAT_NV12, matrix, low, high));
	// Exact comparison is right here, since an untouched float keeps its value bit for bit.
	for (float v : matrix)
		EXPECT_EQ(v, 42.0f);
	EXPECT_EQ(low[0], 42.0f);
	EXPECT_EQ(high[0], 42.0f);
}

} // namespace
