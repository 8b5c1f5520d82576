// The 20-byte BLAKE2b digest by which the update server tells whether a kept copy is current.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t file_hash_size = 20;

// False when the file cannot be opened or read.
bool CalculateFileHash(const char *path, uint8_t (&hash)[file_hash_size]);
// The digest as lower-case hexadecimal digits.
std::string FileHashHex(const uint8_t (&hash)[file_hash_size]);
