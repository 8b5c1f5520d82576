// What a mix converts its picture into on the GPU: per output format the techniques of the
// conversion effect, the plane targets, and the colour matrix rows the conversion reads.
#include "core/vuk-core-internal.hpp"

#include "graphics/matrix4.h"
#include "media-io/media-formats.h"

#include <cstring>

namespace {

// Sets up how a mix's picture becomes its output format. One table, keyed by output format, feeds
// both mix_set_conversion_techniques, which stores the plane techniques and inverse sizes in the
// mix, and mix_plane_target, which gives the size and format of a plane. A format missing from the
// table means no GPU conversion. The render format, render colour space and colour matrix are
// worked out without the table. The functions that take a mix read mix->ovi, so it must be filled
// in before they run.
struct plane_target {
	// Zero marks a plane the format does not have: the {} entries below leave it zero, and
	// mix_plane_target tests it before it divides.
	uint32_t width_divisor;
	uint32_t height_divisor;
	gs_color_format format;
};

// The order must match the rows of techniques in the table, which are indexed by these values.
enum transfer { TRANSFER_PQ, TRANSFER_HLG, TRANSFER_SRGB, TRANSFER_COUNT };

struct format_conversion {
	video_format format;
	// Per transfer, the technique of each plane; formats without HDR use the same for all three.
	const char *techniques[TRANSFER_COUNT][3];
	plane_target targets[3];
	// When set, the chroma passes get 1 / output width through width_i; otherwise they get 0.
	bool inverse_width;
	bool inverse_height;
};

// Writes the same three names into each transfer row, so the lookup by transfer needs no special
// case for 8-bit formats.
#define SAME_FOR_ALL(a, b, c)                                                                                          \
	{                                                                                                              \
		{a, b, c}, {a, b, c},                                                                                  \
		{                                                                                                      \
			a, b, c                                                                                        \
		}                                                                                                      \
	}

// Divisors are relative to the output size. At 1920x1080 the second plane of P010 is 960x540, that
// of P216 is 960x1080 because only its width is halved, and that of P416 stays 1920x1080.
const format_conversion conversions[] = {
	{VIDEO_FORMAT_I420,
	 SAME_FOR_ALL("Planar_Y", "Planar_U_Left", "Planar_V_Left"),
	 {{1, 1, GS_R8}, {2, 2, GS_R8}, {2, 2, GS_R8}},
	 true,
	 false},
	{VIDEO_FORMAT_NV12,
	 SAME_FOR_ALL("NV12_Y", "NV12_UV", nullptr),
	 {{1, 1, GS_R8}, {2, 2, GS_R8G8}, {}},
	 true,
	 false},
	{VIDEO_FORMAT_I444,
	 SAME_FOR_ALL("Planar_Y", "Planar_U", "Planar_V"),
	 {{1, 1, GS_R8}, {1, 1, GS_R8}, {1, 1, GS_R8}},
	 false,
	 false},
	{VIDEO_FORMAT_I010,
	 {{"I010_PQ_Y", "I010_PQ_U", "I010_PQ_V"},
	  {"I010_HLG_Y", "I010_HLG_U", "I010_HLG_V"},
	  {"I010_SRGB_Y", "I010_SRGB_U", "I010_SRGB_V"}},
	 {{1, 1, GS_R16}, {2, 2, GS_R16}, {2, 2, GS_R16}},
	 true,
	 true},
	{VIDEO_FORMAT_P010,
	 {{"P010_PQ_Y", "P010_PQ_UV", nullptr},
	  {"P010_HLG_Y", "P010_HLG_UV", nullptr},
	  {"P010_SRGB_Y", "P010_SRGB_UV", nullptr}},
	 {{1, 1, GS_R16}, {2, 2, GS_RG16}, {}},
	 true,
	 true},
	{VIDEO_FORMAT_P216,
	 {{"P216_PQ_Y", "P216_PQ_UV", nullptr},
	  {"P216_HLG_Y", "P216_HLG_UV", nullptr},
	  {"P216_SRGB_Y", "P216_SRGB_UV", nullptr}},
	 {{1, 1, GS_R16}, {2, 1, GS_RG16}, {}},
	 true,
	 true},
	{VIDEO_FORMAT_P416,
	 {{"P416_PQ_Y", "P416_PQ_UV", nullptr},
	  {"P416_HLG_Y", "P416_HLG_UV", nullptr},
	  {"P416_SRGB_Y", "P416_SRGB_UV", nullptr}},
	 {{1, 1, GS_R16}, {1, 1, GS_RG16}, {}},
	 true,
	 true},
};

#undef SAME_FOR_ALL

// Every colour space other than the two HDR ones takes the SRGB row, so an unexpected value still
// gives a valid index.
transfer transfer_of(int32_t colorspace)
{
	if (colorspace == VIDEO_CS_2100_PQ)
		return TRANSFER_PQ;
	if (colorspace == VIDEO_CS_2100_HLG)
		return TRANSFER_HLG;
	return TRANSFER_SRGB;
}

const format_conversion *find_conversion(int32_t format)
{
	for (const format_conversion &entry : conversions)
		if (entry.format == format)
			return &entry;
	return nullptr;
}

} // namespace

void mix_set_conversion_techniques(video_mix *mix)
{
	// Cleared first, so that a format outside the table leaves no techniques or sizes from an
	// earlier setting. The stored names are string literals that the mix does not own.
	std::memset(mix->conversion_techs, 0, sizeof(mix->conversion_techs));
	mix->conversion_needed = false;
	mix->conversion_width_i = 0.0f;
	mix->conversion_height_i = 0.0f;

	const format_conversion *entry = find_conversion(mix->ovi.output_format);
	if (!entry)
		return;
	const transfer kind = transfer_of(mix->ovi.colorspace);
	for (int plane = 0; plane < 3; plane++)
		mix->conversion_techs[plane] = entry->techniques[kind][plane];
	mix->conversion_needed = true;
	// Taken from the full output width, not the chroma plane's: 1920 gives 1/1920 even where the
	// plane is 960 wide.
	if (entry->inverse_width)
		mix->conversion_width_i = 1.0f / static_cast<float>(mix->ovi.output_width);
	if (entry->inverse_height)
		mix->conversion_height_i = 1.0f / static_cast<float>(mix->ovi.output_height);
}

// The plane must be 0 to 2. On false the three results are left untouched, so callers have to skip
// the plane.
bool mix_plane_target(const video_mix *mix, int plane, uint32_t *width, uint32_t *height, gs_color_format *format)
{
	const format_conversion *entry = find_conversion(mix->ovi.output_format);
	if (!entry || !entry->targets[plane].width_divisor)
		return false;
	*width = mix->ovi.output_width / entry->targets[plane].width_divisor;
	*height = mix->ovi.output_height / entry->targets[plane].height_divisor;
	*format = entry->targets[plane].format;
	return true;
}

// Decides by output format alone; the listed formats of more than 8 bits get half floats, so the
// picture keeps its precision until it is converted.
gs_color_format mix_render_format(int32_t output_format)
{
	switch (output_format) {
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
	case VIDEO_FORMAT_I210:
	case VIDEO_FORMAT_I412:
	case VIDEO_FORMAT_YA2L:
	case VIDEO_FORMAT_P216:
	case VIDEO_FORMAT_P416:
		return GS_RGBA16F;
	// Without a GPU conversion the frame is the download of this texture: its bytes must be in
	// the output's own order.
	case VIDEO_FORMAT_RGBA:
		return GS_RGBA;
	default:
		return GS_BGRA;
	}
}

gs_color_space mix_render_space(int32_t output_format, int32_t colorspace)
{
	// Tested before the format, so an HDR colour space gives the extended space even with an 8-bit
	// format such as NV12.
	if (colorspace == VIDEO_CS_2100_PQ || colorspace == VIDEO_CS_2100_HLG)
		return GS_CS_709_EXTENDED;
	switch (output_format) {
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
	case VIDEO_FORMAT_P216:
	case VIDEO_FORMAT_P416:
		return GS_CS_SRGB_16F;
	default:
		return GS_CS_SRGB;
	}
}

void mix_set_color_matrix(video_mix *mix)
{
	// Identity is stored first and stays in place for RGB formats and for a failed parameter
	// lookup, so the matrix is never left unset.
	matrix4 identity;
	matrix4_identity(&identity);
	std::memcpy(mix->color_matrix, &identity, sizeof(mix->color_matrix));
	const video_format format = static_cast<video_format>(mix->ovi.output_format);
	if (!format_is_yuv(format))
		return;

	float to_rgb[16];
	float range_min[3];
	float range_max[3];
	if (!video_format_get_parameters_for_format(static_cast<video_colorspace>(mix->ovi.colorspace),
						    static_cast<video_range_type>(mix->ovi.range), format, to_rgb,
						    range_min, range_max))
		return;
	// The media library gives the YUV to RGB matrix, while the conversion goes from RGB to YUV,
	// hence the inverse.
	matrix4 forward;
	matrix4 inverse;
	std::memcpy(&forward, to_rgb, sizeof(forward));
	matrix4_inv(&inverse, &forward);
	// The rows are kept as Cb, Y, Cr, constant: the order the conversion pass reads them in.
	std::swap(inverse.x, inverse.y);
	std::memcpy(mix->color_matrix, &inverse, sizeof(mix->color_matrix));
}
