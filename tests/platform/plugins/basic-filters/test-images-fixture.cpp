// The PNG writer of the filter tests: one IDAT chunk of zlib data, rows without prediction.
#include "test-images.hpp"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace plugin_test {

namespace {

// Appends the most significant byte first, as PNG stores its integers: 64 becomes 0, 0, 0, 64.
void put_u32(std::vector<uint8_t> &out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

// The length counts the body alone, while the checksum covers the four type letters and the body,
// hence the start mark taken after the length.
void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body)
{
	put_u32(out, uint32_t(body.size()));
	const size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), body.begin(), body.end());
	put_u32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

bool write_png(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgba)
{
	// Widened before multiplying, so large sizes do not wrap at 32 bits; the match also keeps the
	// row slices below within the pixels.
	if (rgba.size() != size_t(width) * height * 4)
		return false;
	std::vector<uint8_t> rows;
	for (uint32_t y = 0; y < height; y++) {
		// A zero before each row means no prediction, so a 64-pixel row takes 257 bytes.
		rows.push_back(0);
		rows.insert(rows.end(), rgba.begin() + size_t(y) * width * 4, rgba.begin() + size_t(y + 1) * width * 4);
	}
	// Starts as the worst-case capacity; compress overwrites it with the length actually used, to
	// which the buffer is then cut.
	uLongf packed_size = compressBound(uLong(rows.size()));
	std::vector<uint8_t> packed(packed_size);
	if (compress(packed.data(), &packed_size, rows.data(), uLong(rows.size())) != Z_OK)
		return false;
	packed.resize(packed_size);

	std::vector<uint8_t> header;
	put_u32(header, width);
	put_u32(header, height);
	header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
	std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	put_chunk(file, "IHDR", header);
	put_chunk(file, "IDAT", packed);
	put_chunk(file, "IEND", {});

	std::unique_ptr<FILE, int (*)(FILE *)> out(std::fopen(path.c_str(), "wb"), std::fclose);
	return out && std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
}

} // namespace plugin_test
