// The body of a "/certificate.sha256" reply turned into the bytes of a certificate pin.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/tls/config.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace moq_native {

// Hexadecimal digits, either case, two per byte, with white space around but none between; the
// length is not checked (a wrong one simply never matches). Otherwise "invalid fingerprint". The
// body is UTF-8 text, so the white space is Unicode's.
moq_lite::Result<std::vector<uint8_t>, ClientError> decode_fingerprint(std::string_view body);

} // namespace moq_native
