// The format code table, the media types made from it and the mapping of a host's types back.
#include <gtest/gtest.h>

#include "com-runtime.h"
#include "video-format.h"

namespace {

// Lets a unique_ptr guard a media type that lives on the stack: the deleter releases what the
// record holds, not the record itself, and it runs even when an ASSERT leaves the test early.
struct MediaTypeFreer {
	void operator()(AM_MEDIA_TYPE *type) const { free_media_type(type); }
};

// One expected row per format code. The bits value is checked against both the table lookup and
// the header's biBitCount, and the image size is worked out from it.
struct TableRow {
	video_format_code code;
	uint16_t bits;
	GUID subtype;
	WORD planes;
	DWORD compression;
};

const GUID nv12_subtype = fourcc_guid(make_fourcc("NV12"));

// Builds a 640 × 360 type for each row and compares the record and its VIDEOINFOHEADER field by
// field.
TEST(VideoFormat, BuildsEachCodesMediaTypeFromTheTable)
{
	// The codes with 0 bits must still give a complete type, only with a zero sample size and bit
	// rate. HDYC has a compression code but a null subtype, and 777, which is no code of the
	// table, gives the same result as VIDEO_FORMAT_NONE.
	const TableRow rows[] = {
		{VIDEO_FORMAT_NONE, 0, GUID_NULL, 0, 0},
		{VIDEO_FORMAT_UNRECOGNISED, 0, GUID_NULL, 0, 0},
		{VIDEO_FORMAT_ARGB32, 32, MEDIASUBTYPE_ARGB32, 1, make_fourcc("ARGB")},
		{VIDEO_FORMAT_RGB32, 32, MEDIASUBTYPE_RGB32, 1, make_fourcc("RGB4")},
		{VIDEO_FORMAT_I420, 12, fourcc_guid(make_fourcc("I420")), 3, make_fourcc("I420")},
		{VIDEO_FORMAT_NV12, 12, nv12_subtype, 2, make_fourcc("NV12")},
		{VIDEO_FORMAT_YV12, 12, fourcc_guid(make_fourcc("YV12")), 2, make_fourcc("YV12")},
		{VIDEO_FORMAT_Y800, 8, fourcc_guid(make_fourcc("Y800")), 1, make_fourcc("Y800")},
		{VIDEO_FORMAT_P010, 0, fourcc_guid(make_fourcc("P010")), 0, make_fourcc("P010")},
		{VIDEO_FORMAT_YVYU, 16, fourcc_guid(make_fourcc("YVYU")), 1, make_fourcc("YVYU")},
		{VIDEO_FORMAT_YUY2, 16, fourcc_guid(make_fourcc("YUY2")), 1, make_fourcc("YUY2")},
		{VIDEO_FORMAT_UYVY, 16, fourcc_guid(make_fourcc("UYVY")), 1, make_fourcc("UYVY")},
		{VIDEO_FORMAT_HDYC, 0, GUID_NULL, 0, make_fourcc("HDYC")},
		{VIDEO_FORMAT_MJPG, 0, fourcc_guid(make_fourcc("MJPG")), 0, make_fourcc("MJPG")},
		{VIDEO_FORMAT_H264, 0, fourcc_guid(make_fourcc("H264")), 0, make_fourcc("H264")},
		{static_cast<video_format_code>(777), 0, GUID_NULL, 0, 0},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(testing::Message() << "code " << row.code);
		EXPECT_EQ(video_format_bits_per_pixel(row.code), row.bits);
		AM_MEDIA_TYPE type = make_video_media_type(row.code, 640, 360, 333333);
		std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> owner(&type);
		// NV12 gives 12 * 640 * 360 / 8 = 345600 bytes, and a row with 0 bits gives 0.
		const int32_t image_size = row.bits * 640 * 360 / 8;
		EXPECT_EQ(type.majortype, MEDIATYPE_Video);
		EXPECT_EQ(type.subtype, row.subtype);
		EXPECT_EQ(type.bFixedSizeSamples, TRUE);
		EXPECT_EQ(type.bTemporalCompression, FALSE);
		EXPECT_EQ(type.lSampleSize, static_cast<ULONG>(image_size));
		EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
		EXPECT_EQ(type.pUnk, nullptr);
		// 88 bytes are the 48 that come before the bitmap header in a VIDEOINFOHEADER plus the 40
		// of the bitmap header. This has to hold before the block is read through the cast below,
		// so it is an ASSERT.
		ASSERT_EQ(type.cbFormat, 88u);
		const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
		EXPECT_EQ(info->rcSource.right, 640);
		EXPECT_EQ(info->rcSource.bottom, 360);
		EXPECT_EQ(info->rcTarget.right, 640);
		// The interval is in units of 100 ns, so 10,000,000 of them make a second. The division
		// comes before the multiplication by 8 and drops its remainder: for NV12, 345600 *
		// 10000000 / 333333 = 10368010, times 8 is 82944080. Swapping the two steps would give a
		// slightly different number.
		EXPECT_EQ(info->dwBitRate, static_cast<DWORD>(uint64_t(image_size) * 10'000'000 / 333333 * 8));
		EXPECT_EQ(info->AvgTimePerFrame, 333333);
		EXPECT_EQ(info->bmiHeader.biSize, 40u);
		EXPECT_EQ(info->bmiHeader.biWidth, 640);
		EXPECT_EQ(info->bmiHeader.biHeight, 360);
		EXPECT_EQ(info->bmiHeader.biPlanes, row.planes);
		EXPECT_EQ(info->bmiHeader.biBitCount, row.bits);
		EXPECT_EQ(info->bmiHeader.biCompression, row.compression);
		EXPECT_EQ(info->bmiHeader.biSizeImage, static_cast<DWORD>(image_size));
	}
}

// Covers the two ends of the bit rate sum: a result too wide for its 32-bit field, and an interval
// of 0, which must give 0 and not a division by zero.
TEST(VideoFormat, StoresTheBitRatesLow32BitsAndNoneForNoInterval)
{
	AM_MEDIA_TYPE fast = make_video_media_type(VIDEO_FORMAT_YUY2, 3840, 2160, 1);
	std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> fast_owner(&fast);
	// 16588800 bytes a frame at ten million frames a second make 1327104000000000 bits a second,
	// of which the low 32 bits are 2055208960. The field is expected to wrap in this way, not to
	// stop at its largest value.
	const uint64_t rate = uint64_t(3840 * 2160 * 2) * 10'000'000 * 8;
	EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(fast.pbFormat)->dwBitRate, static_cast<DWORD>(rate));
	AM_MEDIA_TYPE still = make_video_media_type(VIDEO_FORMAT_NV12, 640, 360, 0);
	std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> still_owner(&still);
	EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(still.pbFormat)->dwBitRate, 0u);
}

// Makes a type as a host might send it: zero everywhere but for the GUIDs and the compression
// code. The bitmap header lies at bitmap_offset, which depends on the format type. The caller owns
// the block and has to free it.
AM_MEDIA_TYPE host_type(const GUID &subtype, const GUID &format_type, DWORD compression, size_t bitmap_offset)
{
	AM_MEDIA_TYPE type{};
	type.majortype = MEDIATYPE_Video;
	type.subtype = subtype;
	type.formattype = format_type;
	type.cbFormat = static_cast<ULONG>(bitmap_offset + sizeof(BITMAPINFOHEADER));
	type.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(type.cbFormat));
	std::memset(type.pbFormat, 0, type.cbFormat);
	// The code is copied by bytes at a computed offset, so that one function serves both header
	// layouts.
	std::memcpy(type.pbFormat + bitmap_offset + offsetof(BITMAPINFOHEADER, biCompression), &compression,
		    sizeof(compression));
	return type;
}

// The code is expected on failure too, since a video type that is not recognised still sets it.
struct ReadBackCase {
	GUID subtype;
	GUID format_type;
	DWORD compression;
	bool recognised;
	video_format_code code;
};

// A known subtype decides by itself, whatever the format type or compression say: NV12 wins over a
// YUY2 compression, and MJPG needs no format type. Otherwise the compression is used, but only
// under a format type that tells where the bitmap header lies, so NV12 under a null format type is
// not recognised.
TEST(VideoFormat, ReadsAHostsTypeBySubtypeThenByCompression)
{
	const GUID unknown = fourcc_guid(make_fourcc("ZZZZ"));
	const ReadBackCase cases[] = {
		{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 0, true, VIDEO_FORMAT_RGB32},
		{MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 0, true, VIDEO_FORMAT_RGB32},
		{MEDIASUBTYPE_ARGB32, FORMAT_VideoInfo, 0, true, VIDEO_FORMAT_ARGB32},
		{fourcc_guid(make_fourcc("IYUV")), FORMAT_VideoInfo, 0, true, VIDEO_FORMAT_I420},
		{nv12_subtype, FORMAT_VideoInfo, make_fourcc("YUY2"), true, VIDEO_FORMAT_NV12},
		{fourcc_guid(make_fourcc("MJPG")), GUID_NULL, 0, true, VIDEO_FORMAT_MJPG},
		{GUID_NULL, FORMAT_VideoInfo, make_fourcc("HDYC"), true, VIDEO_FORMAT_HDYC},
		{unknown, FORMAT_VideoInfo, make_fourcc("RGB2"), true, VIDEO_FORMAT_RGB32},
		{unknown, FORMAT_VideoInfo2, make_fourcc("UYVY"), true, VIDEO_FORMAT_UYVY},
		{unknown, FORMAT_VideoInfo, make_fourcc("ZZZZ"), false, VIDEO_FORMAT_UNRECOGNISED},
		{unknown, GUID_NULL, make_fourcc("NV12"), false, VIDEO_FORMAT_UNRECOGNISED},
	};
	for (const auto &c : cases) {
		// The bitmap header starts 48 bytes into a VIDEOINFOHEADER and 72 bytes into a
		// VIDEOINFOHEADER2.
		const size_t offset = c.format_type == FORMAT_VideoInfo2 ? 72 : 48;
		AM_MEDIA_TYPE type = host_type(c.subtype, c.format_type, c.compression, offset);
		std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> owner(&type);
		// No case expects YUY2, so a call that left the code alone would fail the check below.
		video_format_code code = VIDEO_FORMAT_YUY2;
		EXPECT_EQ(video_format_from_media_type(&type, &code), c.recognised) << "compression " << c.compression;
		EXPECT_EQ(code, c.code) << "compression " << c.compression;
	}
}

// The type made for HDYC has a null subtype, so the way back depends on the compression code
// alone.
TEST(VideoFormat, ReadsHdycBackFromTheTypeItMade)
{
	AM_MEDIA_TYPE type = make_video_media_type(VIDEO_FORMAT_HDYC, 16, 16, 1000);
	std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> owner(&type);
	video_format_code code = VIDEO_FORMAT_NONE;
	EXPECT_TRUE(video_format_from_media_type(&type, &code));
	EXPECT_EQ(code, VIDEO_FORMAT_HDYC);
}

// A major type other than video returns false and leaves the caller's code as it was, unlike a
// video type of unknown format, which sets VIDEO_FORMAT_UNRECOGNISED.
TEST(VideoFormat, LeavesTheCodeOfATypeThatIsNotVideo)
{
	AM_MEDIA_TYPE audio{};
	audio.majortype = fourcc_guid(make_fourcc("auds"));
	video_format_code code = VIDEO_FORMAT_I420;
	EXPECT_FALSE(video_format_from_media_type(&audio, &code));
	EXPECT_EQ(code, VIDEO_FORMAT_I420);
}

TEST(VideoFormat, ReadsNoFurtherThanAShortFormatBlock)
{
	// The block really has 72 + 40 = 112 bytes with NV12 in it, so a reader that ignored cbFormat
	// would recognise the type and fail the test. The compression code lies 16 bytes into the
	// bitmap header, at byte 88, just past the length set below.
	AM_MEDIA_TYPE type = host_type(fourcc_guid(make_fourcc("ZZZZ")), FORMAT_VideoInfo2, make_fourcc("NV12"), 72);
	std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFreer> owner(&type);
	type.cbFormat = 88; // holds a VIDEOINFOHEADER, not the longer header of this format type
	video_format_code code = VIDEO_FORMAT_NONE;
	EXPECT_FALSE(video_format_from_media_type(&type, &code));
	EXPECT_EQ(code, VIDEO_FORMAT_UNRECOGNISED);
}

TEST(VideoFormat, SizesNoImageForSizesNoFrameCanHave)
{
	EXPECT_EQ(video_format_image_size(VIDEO_FORMAT_NV12, 1920, 1080), 1920 * 1080 * 3 / 2);
	EXPECT_EQ(video_format_image_size(VIDEO_FORMAT_NV12, 0, 1080), 0);
	EXPECT_EQ(video_format_image_size(VIDEO_FORMAT_NV12, -2, 1080), 0);
	// 65536 * 65536 * 12 / 8 is 6442450944, more than a signed 32-bit size can hold, so the result
	// is 0 and not a wrapped number.
	EXPECT_EQ(video_format_image_size(VIDEO_FORMAT_NV12, 65536, 65536), 0);
	// H264 has 0 bits per pixel in the table, so even a valid size gives 0.
	EXPECT_EQ(video_format_image_size(VIDEO_FORMAT_H264, 1920, 1080), 0);
}

// An IUnknown that counts its references, to see copies take and give them back.
struct CountedUnknown final : IUnknown {
	virtual ~CountedUnknown() = default;
	HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
	ULONG AddRef() override { return ++count; }
	// Does not delete at zero, because the object lives on the test's stack and its count is read
	// after the last release.
	ULONG Release() override { return --count; }
	ULONG count = 1;
};

// Follows the count through each call: 1 for the source, 2 after the clone, 3 after the copy into
// target, 2 once target is emptied, 1 after the clone is deleted and 0 after the source is freed.
TEST(VideoFormat, DeepCopiesTheFormatBlockAndTakesAReferenceOnPunk)
{
	CountedUnknown unknown;
	AM_MEDIA_TYPE source = make_video_media_type(VIDEO_FORMAT_NV12, 64, 32, 1000);
	source.pUnk = &unknown;
	AM_MEDIA_TYPE *copy = clone_media_type(&source);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy->pbFormat, source.pbFormat);
	EXPECT_EQ(std::memcmp(copy->pbFormat, source.pbFormat, 88), 0);
	EXPECT_EQ(unknown.count, 2u);

	AM_MEDIA_TYPE target = make_video_media_type(VIDEO_FORMAT_YUY2, 8, 8, 1);
	EXPECT_TRUE(copy_media_type(&target, copy));
	EXPECT_EQ(target.subtype, nv12_subtype);
	EXPECT_EQ(unknown.count, 3u);
	// Copying from null empties the target: its reference is given back and its format block is
	// gone, so nothing in it needs freeing afterwards.
	EXPECT_TRUE(copy_media_type(&target, nullptr));
	EXPECT_EQ(target.cbFormat, 0u);
	EXPECT_EQ(target.pbFormat, nullptr);
	EXPECT_EQ(unknown.count, 2u);

	// The clone was allocated as a record of its own, so it needs delete_media_type; source is on
	// the stack and only its contents are freed.
	delete_media_type(copy);
	free_media_type(&source); // the source owned the first reference
	EXPECT_EQ(unknown.count, 0u);
	EXPECT_EQ(source.pUnk, nullptr);
	EXPECT_EQ(source.cbFormat, 0u);
}

// Cloning null returns a zeroed record, not null, and the caller still has to delete it.
TEST(VideoFormat, ClonesNothingIntoAZeroRecord)
{
	AM_MEDIA_TYPE *copy = clone_media_type(nullptr);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->majortype, GUID_NULL);
	EXPECT_EQ(copy->subtype, GUID_NULL);
	EXPECT_EQ(copy->formattype, GUID_NULL);
	EXPECT_EQ(copy->lSampleSize, 0u);
	EXPECT_EQ(copy->pUnk, nullptr);
	EXPECT_EQ(copy->cbFormat, 0u);
	EXPECT_EQ(copy->pbFormat, nullptr);
	delete_media_type(copy);
}

} // namespace
