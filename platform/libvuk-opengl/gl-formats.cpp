// The GL storage of every colour format, and the GL error checks and messages the other files
// share.
#include "gl-internal.hpp"

namespace vuk_gl {

namespace {

// Maps each colour format to the GL formats, pixel type, size and channel swizzle it is stored
// with, and derives row and image sizes from that. The table is built once, on first use, and is
// constant afterwards; format_info gives the ordinary entry, uploaded_format_info the one for
// textures whose bytes are kept in the order they arrive. Both return null for a format outside
// the table, and the size functions then return 0. Apart from the table, check_gl logs pending GL
// errors and info_log fetches the compile or link messages.
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2;
constexpr GLenum COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3;

FormatInfo plain(GLenum internal_format, GLenum format, GLenum type, uint32_t bits)
{
	FormatInfo info;
	info.internal_format = internal_format;
	info.format = format;
	info.type = type;
	info.bits_per_pixel = bits;
	return info;
}

FormatInfo srgb(GLenum format)
{
	FormatInfo info = plain(GL_SRGB8_ALPHA8, format, GL_UNSIGNED_BYTE, 32);
	info.srgb_capable = true;
	return info;
}

// Compressed data is handed to GL in blocks, without a client format or pixel type, so both stay
// 0.
FormatInfo compressed(GLenum internal_format, uint32_t bits)
{
	FormatInfo info = plain(internal_format, 0, 0, bits);
	info.compressed = true;
	return info;
}

// The arguments name what a shader reads as red, green, blue and alpha. GS_A8 is kept in the red
// channel and read as (0, 0, 0, red); GS_BGRX reads alpha as one, whatever its fourth byte holds.
FormatInfo swizzled(FormatInfo info, GLint r, GLint g, GLint b, GLint a)
{
	info.swizzle[0] = r;
	info.swizzle[1] = g;
	info.swizzle[2] = b;
	info.swizzle[3] = a;
	return info;
}

// Blue-first bytes kept as they come, in the red, green and blue channels, and sampled through a
// swizzle that swaps red and blue back: drivers copy an upload in the texture's own channel order
// as it is, where a reorder is a pass over every byte (3 ms a 1080p picture on llvmpipe).
FormatInfo stored_as_given(FormatInfo info)
{
	if (info.format != GL_BGRA || info.type != GL_UNSIGNED_BYTE)
		return info;
	info.format = GL_RGBA;
	// Each channel is tested once, so a red turned blue is not turned back. GS_BGRX goes from
	// (red, green, blue, one) to (blue, green, red, one): its first byte, blue, now lies in the
	// red channel, and the shader's blue reads it from there.
	for (GLint &channel : info.swizzle)
		channel = channel == GL_RED ? GL_BLUE : channel == GL_BLUE ? GL_RED : channel;
	return info;
}

struct FormatTable {
	FormatInfo entries[GS_RG16 + 1];
	FormatInfo reordered[GS_RG16 + 1];
	// The entry itself where keeping the bytes as given changes nothing, so that equal pointers
	// mean equal storage.
	const FormatInfo *uploaded[GS_RG16 + 1] = {};

	// The uploaded pointers lead into this same object, so a copy of the table would still point
	// at the original; format_table hands out a reference to its one static instance.
	FormatTable()
	{
		entries[GS_A8] = swizzled(plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 8), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
		entries[GS_R8] = plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 8);
		entries[GS_RGBA] = srgb(GL_RGBA);
		entries[GS_BGRX] = swizzled(srgb(GL_BGRA), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
		entries[GS_BGRA] = srgb(GL_BGRA);
		entries[GS_R10G10B10A2] = plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 32);
		entries[GS_RGBA16] = plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 64);
		entries[GS_R16] = plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 16);
		entries[GS_RGBA16F] = plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 64);
		entries[GS_RGBA32F] = plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, 128);
		entries[GS_RG16F] = plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, 32);
		entries[GS_RG32F] = plain(GL_RG32F, GL_RG, GL_FLOAT, 64);
		entries[GS_R16F] = plain(GL_R16F, GL_RED, GL_HALF_FLOAT, 16);
		entries[GS_R32F] = plain(GL_R32F, GL_RED, GL_FLOAT, 32);
		entries[GS_DXT1] = compressed(COMPRESSED_RGBA_S3TC_DXT1, 4);
		entries[GS_DXT3] = compressed(COMPRESSED_RGBA_S3TC_DXT3, 8);
		entries[GS_DXT5] = compressed(COMPRESSED_RGBA_S3TC_DXT5, 8);
		entries[GS_R8G8] = plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 16);
		entries[GS_RGBA_UNORM] = plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32);
		entries[GS_BGRX_UNORM] =
			swizzled(plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 32), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
		entries[GS_BGRA_UNORM] = plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 32);
		entries[GS_RG16] = plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 32);
		for (int format = 0; format <= GS_RG16; format++) {
			reordered[format] = stored_as_given(entries[format]);
			// Comparing the client format is enough, because stored_as_given changes the swizzle
			// only together with it.
			const bool same = reordered[format].format == entries[format].format;
			uploaded[format] = same ? &entries[format] : &reordered[format];
		}
	}
};

const char *error_name(GLenum error)
{
	switch (error) {
	case GL_INVALID_ENUM:
		return "GL_INVALID_ENUM";
	case GL_INVALID_VALUE:
		return "GL_INVALID_VALUE";
	case GL_INVALID_OPERATION:
		return "GL_INVALID_OPERATION";
	case GL_INVALID_FRAMEBUFFER_OPERATION:
		return "GL_INVALID_FRAMEBUFFER_OPERATION";
	case GL_OUT_OF_MEMORY:
		return "GL_OUT_OF_MEMORY";
	default:
		return "unknown error";
	}
}

const FormatTable &format_table()
{
	static const FormatTable table;
	return table;
}

} // namespace

const FormatInfo *format_info(gs_color_format format)
{
	if (format <= GS_UNKNOWN || format > GS_RG16)
		return nullptr;
	return &format_table().entries[format];
}

const FormatInfo *uploaded_format_info(gs_color_format format)
{
	if (format <= GS_UNKNOWN || format > GS_RG16)
		return nullptr;
	return format_table().uploaded[format];
}

// Bytes in one tightly packed row; for a compressed format, in one row of blocks. A block has 16
// texels, so it takes bits * 16 / 8 = bits * 2 bytes: DXT1 at width 10 is 3 blocks of 8 bytes, 24
// in all.
uint32_t row_bytes(gs_color_format format, uint32_t width)
{
	const FormatInfo *info = format_info(format);
	if (!info)
		return 0;
	if (info->compressed) // rows of 4x4 blocks
		return (width + 3) / 4 * info->bits_per_pixel * 2;
	// Multiplied in 64 bits, as width times 128 bits would overflow 32 from a width of 2^25 on.
	return static_cast<uint32_t>((uint64_t)width * info->bits_per_pixel / 8);
}

uint32_t image_bytes(gs_color_format format, uint32_t width, uint32_t height)
{
	const FormatInfo *info = format_info(format);
	if (!info)
		return 0;
	// Partial blocks count as whole ones: a DXT1 image of 10 by 10 has 3 rows of 24 bytes, 72 in
	// all.
	if (info->compressed)
		return row_bytes(format, width) * ((height + 3) / 4);
	return row_bytes(format, width) * height;
}

// Returns false if any error was pending. An error may stem from any GL call since the last check,
// so the name logged tells where it was noticed, not always where it arose.
bool check_gl(const char *function)
{
	bool clean = true;
	// Each glGetError call returns and clears one flag, and several can be set. The limit ends the
	// loop even if errors keep coming.
	for (int i = 0; i < 8; i++) {
		const GLenum error = glGetError();
		if (error == GL_NO_ERROR)
			break;
		blog(LOG_ERROR, "%s: OpenGL error %s (0x%X)", function, error_name(error), error);
		clean = false;
	}
	return clean;
}

std::string info_log(GLuint object, bool program)
{
	GLint length = 0;
	if (program)
		glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
	else
		glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
	std::string text(length > 0 ? (size_t)length : 0, '\0');
	if (length > 0 && program)
		glGetProgramInfoLog(object, length, nullptr, text.data());
	else if (length > 0)
		glGetShaderInfoLog(object, length, nullptr, text.data());
	// The length GL reports includes the terminating zero, which is trimmed here along with
	// trailing newlines.
	while (!text.empty() && (text.back() == '\0' || text.back() == '\n'))
		text.pop_back();
	return text;
}

} // namespace vuk_gl
