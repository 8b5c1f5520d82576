// Reads PEM files section by section, for the trust anchors given as files.
#pragma once

#include "moq-lite/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace moq_native {

struct PemError {
	std::string message;
	std::string cause;
};

// The DER bytes of the first certificate section; other kinds of section are skipped. No
// certificate at all gives "no roots found".
moq_lite::Result<std::vector<uint8_t>, PemError> read_first_certificate(const std::string &path);

} // namespace moq_native
