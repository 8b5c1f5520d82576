// Signature checks with mbedTLS; the public key is read once and kept for the rest of the process.
#include "app/update/data-signature.hpp"

#include "app/app-paths.hpp"
#include "app/update/quick-file.hpp"
#include "libvuk/util/base.h"

#include <mbedtls/md.h>
#include <mbedtls/pk.h>

#include <mutex>
#include <vector>

namespace {

// Verifies a hexadecimal signature over a block of data. CheckDataSignature turns away malformed
// signature text, then under signature_mutex loads the key text if there is none and lets
// verify_signature parse the key, hash the data and check the result. The helpers report failure
// by throwing std::string, which CheckDataSignature logs and turns into false. An empty
// public_key_text means that no key is loaded, the state ForgetDataSignatureKey restores.
std::mutex signature_mutex;
std::string public_key_text;

// Frees the mbedTLS context on each way out, thrown failures included. Copying is disabled because
// two copies would free the same context.
struct PublicKey {
	PublicKey() { mbedtls_pk_init(&context); }
	~PublicKey() { mbedtls_pk_free(&context); }
	PublicKey(const PublicKey &) = delete;
	PublicKey &operator=(const PublicKey &) = delete;
	mbedtls_pk_context context;
};

int hex_digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Characters that are no hexadecimal digits are skipped.
std::vector<unsigned char> decode_hex(const std::string &text)
{
	std::vector<unsigned char> bytes;
	// The first digit of a pair waits in high, where -1 means none: "4f" stores 4, then pushes 4
	// << 4 | 15, which is 79. A lone last digit is dropped.
	int high = -1;
	for (char c : text) {
		const int value = hex_digit_value(c);
		if (value < 0)
			continue;
		if (high < 0) {
			high = value;
		} else {
			bytes.push_back(static_cast<unsigned char>(high << 4 | value));
			high = -1;
		}
	}
	return bytes;
}

// The caller holds signature_mutex. The shared text is set only after a successful read, so a
// failed attempt is repeated by the next check.
void load_public_key()
{
	std::string path;
	if (!FindDataFile("VUKPublicRSAKey.pem", path))
		throw std::string("Could not find VUK public key file!");
	std::string text;
	if (!QuickReadFile(path.c_str(), text))
		throw std::string("Could not read VUK public key file!");
	public_key_text = std::move(text);
}

void verify_signature(const std::string &name, const std::string &data, const std::string &hexSignature)
{
	const std::string failed = "Signature check failed for " + name;
	PublicKey key;
	// The PEM parser counts the terminating NUL.
	const auto *pem = reinterpret_cast<const unsigned char *>(public_key_text.c_str());
	if (mbedtls_pk_parse_public_key(&key.context, pem, public_key_text.size() + 1) != 0)
		throw failed;
	unsigned char digest[64];
	const mbedtls_md_info_t *sha512 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA512);
	if (!sha512 ||
	    mbedtls_md(sha512, reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest) != 0)
		throw failed;
	const std::vector<unsigned char> signature = decode_hex(hexSignature);
	if (mbedtls_pk_verify(&key.context, MBEDTLS_MD_SHA512, digest, sizeof(digest), signature.data(),
			      signature.size()) != 0)
		throw failed;
}

} // namespace

bool CheckDataSignature(const std::string &name, const std::string &data, const std::string &hexSignature)
{
	try {
		// An odd number of digits cannot spell whole bytes. These tests come before the lock, so a
		// signature they reject does not cause the key file to be read.
		if (hexSignature.empty() || hexSignature.size() > 0xFFFF || hexSignature.size() % 2 != 0)
			throw "Missing or invalid signature for " + name + ": " + hexSignature;
		std::lock_guard<std::mutex> lock(signature_mutex);
		if (public_key_text.empty())
			load_public_key();
		verify_signature(name, data, hexSignature);
		return true;
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "CheckDataSignature", text.c_str());
		return false;
	}
}

void ForgetDataSignatureKey()
{
	std::lock_guard<std::mutex> lock(signature_mutex);
	public_key_text.clear();
}
