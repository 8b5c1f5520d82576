// Signs test files as the update server does (RSASSA-PKCS1-v1_5, SHA-512, hexadecimal) with the
// test key pairs of tests/fixtures/update, and installs the matching public key as the program's.
#pragma once

#include "support/test-paths.hpp"

#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <sys/random.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace update_signing {

inline const std::filesystem::path fixtures = std::filesystem::path(test_paths::fixtures) / "update";

inline std::string read_fixture(const char *name)
{
	std::ifstream file(fixtures / name, std::ios::binary);
	std::stringstream contents;
	contents << file.rdbuf();
	return contents.str();
}

inline int random_bytes(void *, unsigned char *output, size_t length)
{
	size_t filled = 0;
	while (filled < length) {
		const ssize_t got = getrandom(output + filled, length - filled, 0);
		if (got > 0)
			filled += static_cast<size_t>(got);
	}
	return 0;
}

// The hexadecimal signature of the data with the named private key of the fixtures.
inline std::string sign(const std::string &data, const char *key_file = "test-signing-key.pem")
{
	const std::string pem = read_fixture(key_file);
	mbedtls_pk_context key;
	mbedtls_pk_init(&key);
	if (mbedtls_pk_parse_key(&key, reinterpret_cast<const unsigned char *>(pem.c_str()), pem.size() + 1, nullptr,
				 0) != 0) {
		mbedtls_pk_free(&key);
		throw std::runtime_error(std::string("cannot parse ") + key_file);
	}
	unsigned char digest[64];
	mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA512), reinterpret_cast<const unsigned char *>(data.data()),
		   data.size(), digest);
	unsigned char signature[MBEDTLS_PK_SIGNATURE_MAX_SIZE];
	size_t length = 0;
	const int result = mbedtls_pk_sign(&key, MBEDTLS_MD_SHA512, digest, sizeof(digest), signature, &length,
					   random_bytes, nullptr);
	mbedtls_pk_free(&key);
	if (result != 0)
		throw std::runtime_error("signing failed");
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (size_t i = 0; i < length; i++) {
		hex += digits[signature[i] >> 4];
		hex += digits[signature[i] & 0xf];
	}
	return hex;
}

// Puts the fixtures' public key where the program looks for its key, below the data folder.
inline void install_public_key(const std::filesystem::path &data_folder)
{
	std::filesystem::create_directories(data_folder);
	std::ofstream(data_folder / "VUKPublicRSAKey.pem", std::ios::binary) << read_fixture("test-public-key.pem");
}

} // namespace update_signing
