// Fetches a relay's certificate fingerprint over plain HTTP, for pinning its QUIC certificate.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/target.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace moq_native {

// A stuck server must not hold the connection attempt for ever.
inline constexpr std::chrono::milliseconds fingerprint_fetch_limit{10'000};
// Far more than the 64 digits expected; a larger reply is not a fingerprint.
inline constexpr size_t fingerprint_body_limit = 64 * 1024;

// GETs "/certificate.sha256" of the URL's origin (redirects followed, proxy variables honoured),
// after the warning "performing insecure HTTP request for certificate". The transfer runs on the
// runtime's sockets and timers without blocking its thread; dropping the task ends it at once.
moq_lite::Task<moq_lite::Result<std::vector<uint8_t>, ClientError>>
fetch_fingerprint(Url url, std::chrono::milliseconds limit = fingerprint_fetch_limit);

} // namespace moq_native
