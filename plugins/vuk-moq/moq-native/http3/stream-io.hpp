// Waiting reads and writes on raw QUIC streams for the HTTP/3 layer: a varint read byte-exactly
// (so the rest of the stream can be handed on untouched), and a write of every byte.
#pragma once

#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-native/quic/session.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace moq_native {

// One varint, reading no byte past it; nothing when the stream ends before its first byte. The
// bytes read are appended to raw when given.
moq_lite::Task<moq_lite::TransportResult<std::optional<uint64_t>>>
read_stream_varint(QuicRecvStream &stream, std::vector<uint8_t> *raw = nullptr);

moq_lite::Task<moq_lite::TransportResult<void>> write_stream_all(QuicSendStream &stream, std::vector<uint8_t> bytes);

} // namespace moq_native
