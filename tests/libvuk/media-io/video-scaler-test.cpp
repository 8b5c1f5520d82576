// The CPU scaler: result codes, a known colour converted within one code, copies to wider rows.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/video-frame.h"
#include "libvuk/media-io/video-scaler.h"

#include <cstdlib>

namespace {

// Creates scalers between pairs of formats, runs small pictures through them and compares the
// resulting bytes and result codes. Both ends of a conversion are described by requests built
// here, with partial range and Rec. 709 as defaults, so a test spells out only what matters to it.
// The caller supplies the source and destination planes with their row sizes, and a created scaler
// is destroyed at the end of its test or loop pass.
video_scale_request request(video_format format, uint32_t width, uint32_t height,
			    video_range_type range = VIDEO_RANGE_PARTIAL, video_colorspace space = VIDEO_CS_709)
{
	return {format, width, height, range, space};
}

TEST(VideoScaler, AnswersItsResultCodes)
{
	const video_scale_request nv12 = request(VIDEO_FORMAT_NV12, 64, 32);
	const struct {
		// Destination first, matching the argument order of video_scaler_create.
		video_format dst, src;
		int code;
	} cases[] = {
		{VIDEO_FORMAT_AYUV, VIDEO_FORMAT_NV12, VIDEO_SCALER_BAD_CONVERSION},
		{VIDEO_FORMAT_I420, VIDEO_FORMAT_V210, VIDEO_SCALER_BAD_CONVERSION},
		{VIDEO_FORMAT_R10L, VIDEO_FORMAT_NV12, VIDEO_SCALER_BAD_CONVERSION},
		{VIDEO_FORMAT_NONE, VIDEO_FORMAT_NV12, VIDEO_SCALER_BAD_CONVERSION},
		{VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12, VIDEO_SCALER_SUCCESS},
		{VIDEO_FORMAT_BGRX, VIDEO_FORMAT_P010, VIDEO_SCALER_SUCCESS},
		{VIDEO_FORMAT_P416, VIDEO_FORMAT_YA2L, VIDEO_SCALER_SUCCESS},
	};
	for (const auto &c : cases) {
		video_scaler_t *scaler = nullptr;
		const video_scale_request dst = request(c.dst, 64, 32), src = request(c.src, 64, 32);
		EXPECT_EQ(video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_FAST_BILINEAR), c.code)
			<< get_video_format_name(c.dst) << " from " << get_video_format_name(c.src);
		// The pointer is set only on success, so the destroy below also receives null for the
		// refused pairs.
		EXPECT_EQ(scaler != nullptr, c.code == 0);
		video_scaler_destroy(scaler);
	}
	// Without a place to store the scaler the answer is a plain failure, even though the request
	// itself is valid.
	EXPECT_EQ(video_scaler_create(nullptr, &nv12, &nv12, VIDEO_SCALE_DEFAULT), VIDEO_SCALER_FAILED);
	video_scaler_destroy(nullptr);
	EXPECT_FALSE(video_scaler_scale(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(VideoScaler, LogsAFailedAllocationAndReturnsFailed)
{
	log_capture log;
	video_scaler_t *scaler = nullptr;
	// Both formats are supported, so creation gets past the format check; the 0x0 destination is
	// what makes av_image_alloc fail.
	const video_scale_request src = request(VIDEO_FORMAT_NV12, 64, 32), dst = request(VIDEO_FORMAT_I420, 0, 0);
	EXPECT_EQ(video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_BICUBIC), VIDEO_SCALER_FAILED);
	EXPECT_EQ(scaler, nullptr);
	ASSERT_EQ(log.texts(LOG_WARNING).size(), 1u);
	// rfind with position 0 tests for a prefix. The text after the minus sign is FFmpeg's error
	// number and is left open.
	EXPECT_EQ(log.texts(LOG_WARNING)[0].rfind("video_scaler_create: av_image_alloc failed: -", 0), 0u);
}

// Rec. 709 limited range: Y 63, Cb 102, Cr 240 is pure red (255, 0, 0).
TEST(VideoScaler, ConvertsAKnownColourWithinOneCode)
{
	const uint32_t w = 16, h = 8;
	video_frame src, dst;
	video_frame_init(&src, VIDEO_FORMAT_I444, w, h);
	video_frame_init(&dst, VIDEO_FORMAT_RGBA, w, h);
	// w * h bytes per plane: I444 chroma has full resolution, and the fill counts on rows of
	// exactly 16 bytes.
	memset(src.data[0], 63, w * h);
	memset(src.data[1], 102, w * h);
	memset(src.data[2], 240, w * h);

	// The fast filter takes libswscale's table path, which may miss by one more code.
	const struct {
		video_scale_type type;
		int tolerance;
	} cases[] = {{VIDEO_SCALE_POINT, 1},
		     {VIDEO_SCALE_BILINEAR, 1},
		     {VIDEO_SCALE_BICUBIC, 1},
		     {VIDEO_SCALE_DEFAULT, 2},
		     {VIDEO_SCALE_FAST_BILINEAR, 2}};
	for (const auto [type, tolerance] : cases) {
		video_scaler_t *scaler = nullptr;
		const video_scale_request from = request(VIDEO_FORMAT_I444, w, h);
		// Full range at the destination, so pure red is 255 and not the limited-range peak.
		const video_scale_request to = request(VIDEO_FORMAT_RGBA, w, h, VIDEO_RANGE_FULL);
		ASSERT_EQ(video_scaler_create(&scaler, &to, &from, type), 0);
		ASSERT_TRUE(video_scaler_scale(scaler, dst.data, dst.linesize, src.data, src.linesize));
		for (uint32_t i = 0; i < w * h; i++) {
			const uint8_t *px = dst.data[0] + i * 4;
			// Red is subtracted as int and can only fall short of 255, hence abs. Green and blue
			// should be 0, so their value is itself the error.
			ASSERT_LE(std::abs(px[0] - 255), tolerance) << "type " << type << " pixel " << i;
			ASSERT_LE(px[1], tolerance) << "type " << type << " pixel " << i;
			ASSERT_LE(px[2], tolerance) << "type " << type << " pixel " << i;
		}
		video_scaler_destroy(scaler);
	}
	video_frame_free(&src);
	video_frame_free(&dst);
}

TEST(VideoScaler, CopiesIntoWiderOutputRowsRowByRow)
{
	const uint32_t w = 16, h = 6;
	video_frame src;
	video_frame_init(&src, VIDEO_FORMAT_NV12, w, h);
	// Values 16 to 111, different for every pixel, so a shifted row or column shows up.
	for (uint32_t i = 0; i < w * h; i++)
		src.data[0][i] = uint8_t(16 + i);
	memset(src.data[1], 128, w * h / 2);

	uint8_t luma[40 * h], u[40 * h / 2], v[40 * h / 2];
	// The filler marks bytes the scaler must leave alone; the pointer comparison picks the larger
	// size for luma.
	for (uint8_t *plane : {luma, u, v})
		memset(plane, 0xee, plane == luma ? sizeof(luma) : sizeof(u));
	uint8_t *out[MAX_AV_PLANES] = {luma, u, v};
	// All rows are 40 bytes apart, though luma uses 16 of them and chroma 8.
	const uint32_t out_linesize[MAX_AV_PLANES] = {40, 40, 40};

	video_scaler_t *scaler = nullptr;
	const video_scale_request from = request(VIDEO_FORMAT_NV12, w, h), to = request(VIDEO_FORMAT_I420, w, h);
	ASSERT_EQ(video_scaler_create(&scaler, &to, &from, VIDEO_SCALE_FAST_BILINEAR), 0);
	ASSERT_TRUE(video_scaler_scale(scaler, out, out_linesize, src.data, src.linesize));
	for (uint32_t y = 0; y < h; y++) {
		for (uint32_t x = 0; x < w; x++)
			EXPECT_EQ(luma[y * 40 + x], src.data[0][y * w + x]) << x << "," << y;
		// The last byte of the row lies outside the picture, so a copy of whole 40-byte rows would
		// overwrite it.
		EXPECT_EQ(luma[y * 40 + 39], 0xee) << y;
	}
	for (uint32_t y = 0; y < h / 2; y++) {
		for (uint32_t x = 0; x < w / 2; x++) {
			// NV12's interleaved chroma has been split into two planes of 8x3 samples.
			EXPECT_EQ(u[y * 40 + x], 128) << x << "," << y;
			EXPECT_EQ(v[y * 40 + x], 128) << x << "," << y;
		}
		EXPECT_EQ(u[y * 40 + 39], 0xee) << y;
	}
	video_scaler_destroy(scaler);
	video_frame_free(&src);
}

} // namespace
