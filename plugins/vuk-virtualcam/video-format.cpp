// The format table, the media types built from it and the reverse mapping from a host's types.
#include "video-format.h"

#include "com-runtime.h"

namespace {

// One row feeds both the size calculation and the bitmap header of a media type. Rows with 0 bits
// per pixel (P010, HDYC, MJPG, H264) give an image size of 0, and so a media type with a sample
// size and bit rate of 0.
struct FormatEntry {
	video_format_code code;
	uint16_t bits_per_pixel;
	GUID subtype;
	uint16_t planes;
	DWORD compression;
};

// The array of five is four characters and the terminator, so a literal of another length does not
// compile.
constexpr GUID fourcc_subtype(const char (&code)[5])
{
	return fourcc_guid(make_fourcc(code));
}

constexpr FormatEntry format_table[] = {
	{VIDEO_FORMAT_ARGB32, 32, MEDIASUBTYPE_ARGB32, 1, make_fourcc("ARGB")},
	{VIDEO_FORMAT_RGB32, 32, MEDIASUBTYPE_RGB32, 1, make_fourcc("RGB4")},
	{VIDEO_FORMAT_I420, 12, fourcc_subtype("I420"), 3, make_fourcc("I420")},
	{VIDEO_FORMAT_NV12, 12, fourcc_subtype("NV12"), 2, make_fourcc("NV12")},
	{VIDEO_FORMAT_YV12, 12, fourcc_subtype("YV12"), 2, make_fourcc("YV12")},
	{VIDEO_FORMAT_Y800, 8, fourcc_subtype("Y800"), 1, make_fourcc("Y800")},
	{VIDEO_FORMAT_P010, 0, fourcc_subtype("P010"), 0, make_fourcc("P010")},
	{VIDEO_FORMAT_YVYU, 16, fourcc_subtype("YVYU"), 1, make_fourcc("YVYU")},
	{VIDEO_FORMAT_YUY2, 16, fourcc_subtype("YUY2"), 1, make_fourcc("YUY2")},
	{VIDEO_FORMAT_UYVY, 16, fourcc_subtype("UYVY"), 1, make_fourcc("UYVY")},
	{VIDEO_FORMAT_HDYC, 0, GUID_NULL, 0, make_fourcc("HDYC")},
	{VIDEO_FORMAT_MJPG, 0, fourcc_subtype("MJPG"), 0, make_fourcc("MJPG")},
	{VIDEO_FORMAT_H264, 0, fourcc_subtype("H264"), 0, make_fourcc("H264")},
};

// Codes 0, 1 and unlisted ones have every column zero.
constexpr FormatEntry no_format = {VIDEO_FORMAT_NONE, 0, GUID_NULL, 0, 0};

// A lookup cannot fail: an unlisted code gets no_format. Both results live in static storage, so
// the reference stays valid.
const FormatEntry &entry_of(video_format_code code)
{
	for (const auto &entry : format_table) {
		if (entry.code == code)
			return entry;
	}
	return no_format;
}

// Kept apart from format_table because the mapping back is not one to one: RGB24 and RGB32 both
// give RGB32, IYUV and I420 both give I420.
struct SubtypeMatch {
	GUID subtype;
	video_format_code code;
};

// In the order they are tried.
constexpr SubtypeMatch subtype_matches[] = {
	{MEDIASUBTYPE_RGB24, VIDEO_FORMAT_RGB32},    {MEDIASUBTYPE_RGB32, VIDEO_FORMAT_RGB32},
	{MEDIASUBTYPE_ARGB32, VIDEO_FORMAT_ARGB32},  {fourcc_subtype("I420"), VIDEO_FORMAT_I420},
	{fourcc_subtype("IYUV"), VIDEO_FORMAT_I420}, {fourcc_subtype("YV12"), VIDEO_FORMAT_YV12},
	{fourcc_subtype("NV12"), VIDEO_FORMAT_NV12}, {fourcc_subtype("Y800"), VIDEO_FORMAT_Y800},
	{fourcc_subtype("P010"), VIDEO_FORMAT_P010}, {fourcc_subtype("YVYU"), VIDEO_FORMAT_YVYU},
	{fourcc_subtype("YUY2"), VIDEO_FORMAT_YUY2}, {fourcc_subtype("UYVY"), VIDEO_FORMAT_UYVY},
	{fourcc_subtype("H264"), VIDEO_FORMAT_H264}, {fourcc_subtype("MJPG"), VIDEO_FORMAT_MJPG},
};

struct CompressionMatch {
	DWORD compression;
	video_format_code code;
};

// Searched only when no subtype matched. HDYC can be recognised only here, as it has no entry in
// subtype_matches.
constexpr CompressionMatch compression_matches[] = {
	{make_fourcc("H264"), VIDEO_FORMAT_H264},  {make_fourcc("NV12"), VIDEO_FORMAT_NV12},
	{make_fourcc("Y800"), VIDEO_FORMAT_Y800},  {make_fourcc("P010"), VIDEO_FORMAT_P010},
	{make_fourcc("I420"), VIDEO_FORMAT_I420},  {make_fourcc("IYUV"), VIDEO_FORMAT_I420},
	{make_fourcc("YV12"), VIDEO_FORMAT_YV12},  {make_fourcc("RGB2"), VIDEO_FORMAT_RGB32},
	{make_fourcc("RGB4"), VIDEO_FORMAT_RGB32}, {make_fourcc("YUY2"), VIDEO_FORMAT_YUY2},
	{make_fourcc("MJPG"), VIDEO_FORMAT_MJPG},  {make_fourcc("ARGB"), VIDEO_FORMAT_ARGB32},
	{make_fourcc("HDYC"), VIDEO_FORMAT_HDYC},  {make_fourcc("YVYU"), VIDEO_FORMAT_YVYU},
	{make_fourcc("UYVY"), VIDEO_FORMAT_UYVY},
};

constexpr size_t video_info_bitmap_offset = offsetof(VIDEOINFOHEADER, bmiHeader);
// The offset of bmiHeader in VIDEOINFOHEADER2: two rectangles (32 bytes), two DWORDs (8), the
// frame time (8) and six DWORDs (24).
constexpr size_t video_info2_bitmap_offset = 72;

} // namespace

uint16_t video_format_bits_per_pixel(video_format_code code)
{
	return entry_of(code).bits_per_pixel;
}

int32_t video_format_image_size(video_format_code code, int32_t width, int32_t height)
{
	// 32 bits per pixel is the most any code has.
	const int64_t largest = static_cast<int64_t>(width) * height * 4;
	// The limit is the same for each code: 23170 x 23170 passes with 2147395600 bytes, 23171 x
	// 23171 gives 0 even for 12-bit NV12.
	if (width <= 0 || height <= 0 || largest > INT32_MAX)
		return 0;
	// The product is formed in 64 bits and divided last, so only the final result is rounded down:
	// NV12 at 1920 x 1080 is 12 * 1920 * 1080 / 8 = 3110400.
	return static_cast<int32_t>(static_cast<int64_t>(video_format_bits_per_pixel(code)) * width * height / 8);
}

AM_MEDIA_TYPE make_video_media_type(video_format_code code, int32_t width, int32_t height, uint64_t interval)
{
	const FormatEntry &entry = entry_of(code);
	const int32_t image_size = video_format_image_size(code, width, height);
	AM_MEDIA_TYPE type{};
	type.majortype = MEDIATYPE_Video;
	type.subtype = entry.subtype;
	type.bFixedSizeSamples = TRUE;
	type.bTemporalCompression = FALSE;
	type.lSampleSize = static_cast<ULONG>(image_size);
	type.formattype = FORMAT_VideoInfo;

	// When this fails, the type goes back with a null pbFormat and a cbFormat of 0, which
	// free_media_type accepts.
	auto *info = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
	if (!info)
		return type;
	*info = {};
	info->rcSource = {0, 0, width, height};
	info->rcTarget = info->rcSource;
	// Whole bytes per second are computed first, then turned into bits: 3110400 bytes at an
	// interval of 333333 give 93312093 bytes, or 746496744 bits, a second.
	const uint64_t bit_rate = interval == 0 ? 0 : static_cast<uint64_t>(image_size) * 10'000'000 / interval * 8;
	info->dwBitRate = static_cast<DWORD>(bit_rate);
	info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(interval);
	info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	info->bmiHeader.biWidth = width;
	info->bmiHeader.biHeight = height;
	info->bmiHeader.biPlanes = entry.planes;
	info->bmiHeader.biBitCount = entry.bits_per_pixel;
	info->bmiHeader.biCompression = entry.compression;
	info->bmiHeader.biSizeImage = static_cast<DWORD>(image_size);
	// Length and pointer are set together, because free_media_type decides by the length whether
	// there is a block to free.
	type.cbFormat = sizeof(VIDEOINFOHEADER);
	type.pbFormat = reinterpret_cast<BYTE *>(info);
	return type;
}

bool video_format_from_media_type(const AM_MEDIA_TYPE *type, video_format_code *code)
{
	if (!type || type->majortype != MEDIATYPE_Video)
		return false;
	*code = VIDEO_FORMAT_UNRECOGNISED;
	// The subtype comes first, so a type with a known subtype is recognised even without a format
	// block.
	for (const auto &match : subtype_matches) {
		if (type->subtype == match.subtype) {
			*code = match.code;
			return true;
		}
	}
	size_t bitmap_offset;
	if (type->formattype == FORMAT_VideoInfo)
		bitmap_offset = video_info_bitmap_offset;
	else if (type->formattype == FORMAT_VideoInfo2)
		bitmap_offset = video_info2_bitmap_offset;
	else
		return false;
	// A host's format block is read only as far as it reaches.
	if (!type->pbFormat || type->cbFormat < bitmap_offset + sizeof(BITMAPINFOHEADER))
		return false;
	BITMAPINFOHEADER bitmap;
	// Copied into a local because the block is plain bytes with no promised alignment for the
	// header. The check above asks for 48 + 40 = 88 bytes, or 72 + 40 = 112 for FORMAT_VideoInfo2.
	std::memcpy(&bitmap, type->pbFormat + bitmap_offset, sizeof(bitmap));
	for (const auto &match : compression_matches) {
		if (bitmap.biCompression == match.compression) {
			*code = match.code;
			return true;
		}
	}
	return false;
}

// Clearing what was released makes a second call do nothing. The record itself stays, so this also
// suits types on the stack.
void free_media_type(AM_MEDIA_TYPE *type)
{
	if (type->cbFormat != 0) {
		CoTaskMemFree(type->pbFormat);
		type->cbFormat = 0;
		type->pbFormat = nullptr;
	}
	if (type->pUnk) {
		type->pUnk->Release();
		type->pUnk = nullptr;
	}
}

void delete_media_type(AM_MEDIA_TYPE *type)
{
	if (!type)
		return;
	free_media_type(type);
	CoTaskMemFree(type);
}

bool copy_media_type(AM_MEDIA_TYPE *destination, const AM_MEDIA_TYPE *source)
{
	// The destination must already be a valid or zeroed type, since its old block and reference
	// are released here. It must not be the source record, whose block would be gone before the
	// copy.
	free_media_type(destination);
	if (!source) {
		*destination = {};
		return true;
	}
	*destination = *source;
	bool complete = true;
	if (source->cbFormat != 0 && source->pbFormat) {
		// The assignment above copied the source's pointer, so it is replaced here before two
		// records can claim one block.
		destination->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(source->cbFormat));
		if (destination->pbFormat) {
			std::memcpy(destination->pbFormat, source->pbFormat, source->cbFormat);
		} else {
			// The length must not outlive the missing block, or a reader would trust it.
			destination->cbFormat = 0;
			complete = false;
		}
	} else {
		destination->cbFormat = 0;
		destination->pbFormat = nullptr;
	}
	// This reference belongs to the copy and is the one free_media_type later releases.
	if (destination->pUnk)
		destination->pUnk->AddRef();
	return complete;
}

AM_MEDIA_TYPE *clone_media_type(const AM_MEDIA_TYPE *source)
{
	auto *copy = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
	if (!copy)
		return nullptr;
	*copy = {};
	// The record has to be zeroed before this call, which starts by freeing its destination. The
	// result is dropped, so a copy that lost its format block is still returned; a null source
	// gives an empty record.
	copy_media_type(copy, source);
	return copy;
}
