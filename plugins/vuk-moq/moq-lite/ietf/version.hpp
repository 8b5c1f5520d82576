// The protocol version number of the flavour (draft 14); no control or stream layout varies with it.
#pragma once

#include <cstdint>

namespace moq_lite::ietf {

inline constexpr uint64_t draft_14 = 0xff00000e;

} // namespace moq_lite::ietf
