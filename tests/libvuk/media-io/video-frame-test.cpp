// Frames: plane layouts of every format, one aligned allocation, copies across line sizes.
#include <gtest/gtest.h>

#include "libvuk/media-io/video-frame.h"
#include "libvuk/util/bmem.h"

#include <vector>

namespace {

// The length of linesize doubles as the expected number of planes.
struct LayoutCase {
	video_format format;
	std::vector<uint32_t> linesize;
	std::vector<uint32_t> heights;
};

// At 1281 x 721 every rounding rule shows: "/2" rounds up to 641 and 361.
TEST(VideoFrame, LaysOutThePlanesOfEveryFormat)
{
	const uint32_t w = 1281, h = 721;
	// Rounding depends on the format: I010 chroma rows are w = 1281 bytes, not 2 * 641 = 1282.
	// V210 rounds the width up to 1296 and packs each 6 pixels into 16 bytes, giving 3456.
	const LayoutCase cases[] = {
		{VIDEO_FORMAT_NONE, {}, {}},
		{VIDEO_FORMAT_I420, {w, 641, 641}, {h, 361, 361}},
		{VIDEO_FORMAT_NV12, {w, w}, {h, 361}},
		{VIDEO_FORMAT_YVYU, {2 * w}, {h}},
		{VIDEO_FORMAT_YUY2, {2 * w}, {h}},
		{VIDEO_FORMAT_UYVY, {2 * w}, {h}},
		{VIDEO_FORMAT_RGBA, {4 * w}, {h}},
		{VIDEO_FORMAT_BGRA, {4 * w}, {h}},
		{VIDEO_FORMAT_BGRX, {4 * w}, {h}},
		{VIDEO_FORMAT_Y800, {w}, {h}},
		{VIDEO_FORMAT_I444, {w, w, w}, {h, h, h}},
		{VIDEO_FORMAT_BGR3, {3 * w}, {h}},
		{VIDEO_FORMAT_I422, {w, 641, 641}, {h, h, h}},
		{VIDEO_FORMAT_I40A, {w, 641, 641, w}, {h, 361, 361, h}},
		{VIDEO_FORMAT_I42A, {w, 641, 641, w}, {h, h, h, h}},
		{VIDEO_FORMAT_YUVA, {w, w, w, w}, {h, h, h, h}},
		{VIDEO_FORMAT_AYUV, {4 * w}, {h}},
		{VIDEO_FORMAT_I010, {2 * w, w, w}, {h, 361, 361}},
		{VIDEO_FORMAT_P010, {2 * w, 2 * w}, {h, 361}},
		{VIDEO_FORMAT_I210, {2 * w, w, w}, {h, h, h}},
		{VIDEO_FORMAT_I412, {2 * w, 2 * w, 2 * w}, {h, h, h}},
		{VIDEO_FORMAT_YA2L, {2 * w, 2 * w, 2 * w, 2 * w}, {h, h, h, h}},
		{VIDEO_FORMAT_P216, {2 * w, 2 * w}, {h, h}},
		{VIDEO_FORMAT_P416, {2 * w, 4 * w}, {h, h}},
		{VIDEO_FORMAT_V210, {1296 / 6 * 16}, {h}},
		{VIDEO_FORMAT_R10L, {4 * w}, {h}},
	};
	for (const LayoutCase &c : cases) {
		SCOPED_TRACE(get_video_format_name(c.format));
		uint32_t linesize[MAX_AV_PLANES], heights[MAX_AV_PLANES];
		ASSERT_EQ(video_frame_get_plane_layout(c.format, w, h, linesize, heights), c.linesize.size());

		video_frame frame;
		video_frame_init(&frame, c.format, w, h);
		size_t offset = 0;
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			// Entries beyond the format's planes must be written as 0, since the arrays start
			// uninitialised.
			const bool used = i < c.linesize.size();
			EXPECT_EQ(linesize[i], used ? c.linesize[i] : 0u) << "plane " << i;
			EXPECT_EQ(heights[i], used ? c.heights[i] : 0u) << "plane " << i;
			EXPECT_EQ(frame.linesize[i], used ? c.linesize[i] : 0u) << "plane " << i;
			if (!used) {
				EXPECT_EQ(frame.data[i], nullptr);
				continue;
			}
			EXPECT_EQ(size_t(frame.data[i] - frame.data[0]), offset) << "plane " << i;
			EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.data[i]) % 32, 0u) << "plane " << i;
			// Each plane is padded to a multiple of 32 so that the next one starts aligned. The
			// I420 luma plane is 1281 * 721 = 923601 bytes, so the second plane begins at 923616.
			offset += (size_t(c.linesize[i]) * c.heights[i] + 31) / 32 * 32;
		}
		video_frame_free(&frame);
		EXPECT_EQ(frame.data[0], nullptr);
	}
}

TEST(VideoFrame, SizesV210RowsInGroupsOf48Pixels)
{
	// 1280 is not a multiple of 48 and rounds up to 1296, or 3456 bytes; 1920 is 40 groups
	// already, or 5120 bytes.
	uint32_t linesize[MAX_AV_PLANES], heights[MAX_AV_PLANES];
	video_frame_get_plane_layout(VIDEO_FORMAT_V210, 1280, 720, linesize, heights);
	EXPECT_EQ(linesize[0], 3456u);
	video_frame_get_plane_layout(VIDEO_FORMAT_V210, 1920, 1080, linesize, heights);
	EXPECT_EQ(linesize[0], 5120u);
}

TEST(VideoFrame, LeavesAnEmptyFrameForNoPlanesOrNoSize)
{
	// An unchanged allocation count shows that empty frames own no memory, which is why the loop
	// never frees them.
	const long before = bnum_allocs();
	const struct {
		video_format format;
		uint32_t width, height;
	} cases[] = {{VIDEO_FORMAT_NONE, 64, 64},
		     {VIDEO_FORMAT_NV12, 0, 64},
		     {VIDEO_FORMAT_NV12, 64, 0},
		     {static_cast<video_format>(26), 64, 64}};
	for (const auto &c : cases) {
		// Left uninitialised on purpose for the checks: init has to clear every plane itself, even
		// when it allocates nothing.
		video_frame frame;
		video_frame_init(&frame, c.format, c.width, c.height);
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			EXPECT_EQ(frame.data[i], nullptr);
			EXPECT_EQ(frame.linesize[i], 0u);
		}
	}
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(VideoFrame, CopiesPlanesWholeOrRowByRow)
{
	video_frame src, same, wide;
	video_frame_init(&src, VIDEO_FORMAT_I420, 6, 4);
	video_frame_init(&same, VIDEO_FORMAT_I420, 6, 4);
	// The planes start from 0, 64 and 128, so bytes copied from the wrong plane would show. At 6 x
	// 4, luma has 4 rows of 6 bytes and chroma 2 rows of 3.
	for (size_t p = 0; p < 3; p++)
		for (uint32_t i = 0; i < src.linesize[p] * (p ? 2 : 4); i++)
			src.data[p][i] = uint8_t(p * 64 + i);

	video_frame_copy(&same, &src, VIDEO_FORMAT_I420, 4);
	for (size_t p = 0; p < 3; p++)
		EXPECT_EQ(0, memcmp(same.data[p], src.data[p], src.linesize[p] * (p ? 2 : 4))) << p;

	// A wider destination gets each row at its own stride, the rest left alone.
	video_frame_init(&wide, VIDEO_FORMAT_I420, 10, 4);
	// Luma source bytes go no higher than 23, so 0xee can only be filler that was not overwritten.
	memset(wide.data[0], 0xee, 10 * 4);
	video_frame_copy(&wide, &src, VIDEO_FORMAT_I420, 4);
	for (uint32_t y = 0; y < 4; y++) {
		EXPECT_EQ(0, memcmp(wide.data[0] + y * 10, src.data[0] + y * 6, 6)) << y;
		// Checks the first byte after the six copied ones; a copy that used the destination's line
		// size would overwrite it.
		EXPECT_EQ(wide.data[0][y * 10 + 6], 0xee) << y;
	}
	// Chroma has its own pair of strides, 5 in the destination and 3 in the source.
	for (uint32_t y = 0; y < 2; y++)
		EXPECT_EQ(0, memcmp(wide.data[2] + y * 5, src.data[2] + y * 3, 3)) << y;

	// Formats outside the table copy nothing.
	memset(same.data[0], 0, 6 * 4);
	// The source holds 1 at this position, so the 0 checked next survives only if nothing was
	// copied.
	video_frame_copy(&same, &src, static_cast<video_format>(26), 4);
	EXPECT_EQ(same.data[0][1], 0);

	video_frame_free(&src);
	video_frame_free(&same);
	video_frame_free(&wide);
}

} // namespace
