// The log targets of the session library, one per part that logs.
#pragma once

#include <string_view>

namespace moq_lite::log::targets {

inline constexpr std::string_view client = "moq_lite::client";
inline constexpr std::string_view lite_session = "moq_lite::lite::session";
inline constexpr std::string_view lite_publisher = "moq_lite::lite::publisher";
inline constexpr std::string_view lite_subscriber = "moq_lite::lite::subscriber";
inline constexpr std::string_view ietf_session = "moq_lite::ietf::session";
inline constexpr std::string_view ietf_control = "moq_lite::ietf::control";
inline constexpr std::string_view ietf_publisher = "moq_lite::ietf::publisher";
inline constexpr std::string_view ietf_subscriber = "moq_lite::ietf::subscriber";

} // namespace moq_lite::log::targets
