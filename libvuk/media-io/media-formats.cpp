// Names of the media enumerations, the YUV test and the capture-device fourcc map.
#include "media-formats.h"

#include <array>

namespace {

// Answers queries about pixel formats, colour spaces and scale filters from constant tables. The
// format queries read one shared table through facts(), while the colour space and scale names
// index small local arrays. In these lookups the enum value is the array index, so table order has
// to follow media-formats.h. The fourcc lookup searches a list of pairs instead.
struct format_facts {
	const char *name;
	bool yuv;
	uint32_t bits;
};

// A new format needs its row at the index of its enum value: VIDEO_FORMAT_P010 is 18, so
// formats[18] is the P010 row.
constexpr std::array<format_facts, 26> formats = {{
	{"None", false, 8},  {"I420", true, 8},  {"NV12", true, 8},  {"YVYU", true, 8},  {"YUY2", true, 8},
	{"UYVY", true, 8},   {"RGBA", false, 8}, {"BGRA", false, 8}, {"BGRX", false, 8}, {"Y800", false, 8},
	{"I444", true, 8},   {"BGR3", false, 8}, {"I422", true, 8},  {"I40A", true, 8},  {"I42A", true, 8},
	{"YUVA", true, 8},   {"AYUV", true, 8},  {"I010", true, 10}, {"P010", true, 10}, {"I210", true, 10},
	{"I412", true, 12},  {"YA2L", true, 12}, {"P216", true, 16}, {"P416", true, 16}, {"v210", true, 10},
	{"R10l", false, 10},
}};

const format_facts &facts(video_format format)
{
	// A negative value becomes a huge size_t, so the single upper bound check sends it to the None
	// row too.
	const auto index = static_cast<size_t>(format);
	return index < formats.size() ? formats[index] : formats[0];
}

constexpr uint32_t fourcc(const char (&code)[5])
{
	// The uint8_t casts keep a character above 127 from sign-extending over the other bytes.
	// "YUY2" gives 0x32595559.
	return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
	       uint32_t(uint8_t(code[3])) << 24;
}

struct fourcc_entry {
	uint32_t code;
	video_format format;
};

// Matching is exact and case-sensitive, hence separate entries for 2vuy and 2Vuy. Were a code
// listed twice, the first entry would win.
constexpr fourcc_entry fourcc_map[] = {
	{fourcc("UYVY"), VIDEO_FORMAT_UYVY}, {fourcc("HDYC"), VIDEO_FORMAT_UYVY}, {fourcc("UYNV"), VIDEO_FORMAT_UYVY},
	{fourcc("UYNY"), VIDEO_FORMAT_UYVY}, {fourcc("uyv1"), VIDEO_FORMAT_UYVY}, {fourcc("2vuy"), VIDEO_FORMAT_UYVY},
	{fourcc("2Vuy"), VIDEO_FORMAT_UYVY}, {fourcc("YUY2"), VIDEO_FORMAT_YUY2}, {fourcc("Y422"), VIDEO_FORMAT_YUY2},
	{fourcc("V422"), VIDEO_FORMAT_YUY2}, {fourcc("VYUY"), VIDEO_FORMAT_YUY2}, {fourcc("YUNV"), VIDEO_FORMAT_YUY2},
	{fourcc("yuv2"), VIDEO_FORMAT_YUY2}, {fourcc("yuvs"), VIDEO_FORMAT_YUY2}, {fourcc("YVYU"), VIDEO_FORMAT_YVYU},
	{fourcc("Y800"), VIDEO_FORMAT_Y800},
};

} // namespace

extern "C" {

const char *get_video_format_name(video_format format)
{
	return facts(format).name;
}

const char *get_video_colorspace_name(video_colorspace space)
{
	static const char *const names[] = {"Default", "Rec. 601",       "Rec. 709",
					    "sRGB",    "Rec. 2100 (PQ)", "Rec. 2100 (HLG)"};
	const auto index = static_cast<size_t>(space);
	return index < std::size(names) ? names[index] : names[0];
}

const char *get_vuk_scale_type_name(vuk_scale_type type)
{
	static const char *const names[] = {"Disabled", "Point", "Bicubic", "Bilinear", "Lanczos", "Area"};
	const auto index = static_cast<size_t>(type);
	return index < std::size(names) ? names[index] : names[0];
}

bool format_is_yuv(video_format format)
{
	return facts(format).yuv;
}

uint32_t get_video_format_bits(video_format format)
{
	return facts(format).bits;
}

video_format video_format_from_fourcc(uint32_t code)
{
	for (const fourcc_entry &entry : fourcc_map)
		if (entry.code == code)
			return entry.format;
	return VIDEO_FORMAT_NONE;
}

} // extern "C"
