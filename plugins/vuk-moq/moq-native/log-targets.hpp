// The log targets of the QUIC and TLS client.
#pragma once

#include <string_view>

namespace moq_native::targets {

inline constexpr std::string_view client = "moq_native::client";
inline constexpr std::string_view gnutls = "gnutls";
inline constexpr std::string_view ngtcp2 = "ngtcp2";

} // namespace moq_native::targets
