// Name lookup for connection attempts: the system resolver runs on Asio's resolver thread, so the
// runtime thread keeps serving while it waits.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-native/client-error.hpp"

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <string>

namespace moq_native {

// The first address of the answer: "failed DNS lookup" with the resolver's error, "no DNS
// entries" for an empty answer. Dropping the task abandons the lookup at once; a lookup already
// inside the system resolver finishes there and its answer is thrown away.
moq_lite::Task<moq_lite::Result<asio::ip::udp::endpoint, ClientError>> lookup_first_address(std::string host,
											    uint16_t port);

} // namespace moq_native
