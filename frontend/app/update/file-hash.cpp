// Hashing a file in blocks of 64 KiB, so that it is never held in memory whole.
#include "app/update/file-hash.hpp"

#include "libvuk/util/base.h"

#include <blake2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Computes a file's BLAKE2b digest and writes it as text. CalculateFileHash feeds the blocks to
// the hash state in order, with HashFileCloser closing the file on each return path after opening;
// FileHashHex turns the 20 bytes into 40 digits, the high half of each byte first.
struct HashFileCloser {
	void operator()(FILE *file) const { fclose(file); }
};

constexpr size_t hash_block_size = 65536;

} // namespace

bool CalculateFileHash(const char *path, uint8_t (&hash)[file_hash_size])
{
	if (!path) {
		blog(LOG_DEBUG, "%s: %s", "CalculateFileHash", "no path");
		return false;
	}
	blake2b_param param;
	memset(&param, 0, sizeof(param));
	// Fanout and depth 1 select plain sequential hashing. The length enters the hash itself, so
	// these 20 bytes are not the start of a longer digest.
	param.digest_length = file_hash_size;
	param.fanout = 1;
	param.depth = 1;
	blake2b_state state;
	if (blake2b_init_param(&state, &param) != 0)
		return false;

	std::unique_ptr<FILE, HashFileCloser> file(fopen(path, "rb"));
	if (!file)
		return false;
	std::vector<uint8_t> block(hash_block_size);
	for (;;) {
		const size_t read = fread(block.data(), 1, block.size(), file.get());
		if (ferror(file.get()))
			return false;
		if (blake2b_update(&state, block.data(), read) != 0)
			return false;
		// A short block without an error is the end of the file: 131072 bytes take two full rounds
		// and a third that reads 0.
		if (read < block.size())
			break;
	}
	return blake2b_final(&state, hash, file_hash_size) == 0;
}

std::string FileHashHex(const uint8_t (&hash)[file_hash_size])
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (uint8_t byte : hash) {
		text += digits[byte >> 4];
		text += digits[byte & 0xf];
	}
	return text;
}
