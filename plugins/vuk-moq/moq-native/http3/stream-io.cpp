// Reads and writes on raw QUIC streams.
#include "moq-native/http3/stream-io.hpp"

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/varint.hpp"

namespace moq_native {

moq_lite::Task<moq_lite::TransportResult<std::optional<uint64_t>>> read_stream_varint(QuicRecvStream &stream,
										      std::vector<uint8_t> *raw)
{
	using Answer = moq_lite::TransportResult<std::optional<uint64_t>>;
	std::vector<uint8_t> bytes;
	// One byte is asked for first, as it holds the length. After 0x40 the total becomes 2 and the
	// next read asks for just 1 more, so nothing beyond the varint is requested.
	size_t want = 1;
	while (bytes.size() < want) {
		auto reading = stream.read(want - bytes.size());
		auto read = co_await std::move(reading);
		if (!read)
			co_return Answer(std::move(read).error());
		// An empty read is the end of the stream. It is a normal answer before the first byte, but
		// an error once part of a varint has come.
		if (read.value().empty()) {
			if (bytes.empty())
				co_return Answer(std::optional<uint64_t>());
			co_return Answer(moq_lite::transport_error("stream ended inside a varint"));
		}
		bytes.insert(bytes.end(), read.value().begin(), read.value().end());
		if (want == 1)
			want = size_t(1) << (bytes[0] >> 6);
	}
	// Raw is touched only once the varint is complete, so a failed read leaves it as it was.
	if (raw)
		raw->insert(raw->end(), bytes.begin(), bytes.end());
	moq_lite::Cursor cursor(bytes);
	co_return Answer(std::optional<uint64_t>(*moq_lite::varint_decode(cursor)));
}

// The coroutine owns bytes, so the spans passed to write stay valid while it is suspended. The
// stream is only referenced and must outlive the task.
moq_lite::Task<moq_lite::TransportResult<void>> write_stream_all(QuicSendStream &stream, std::vector<uint8_t> bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		// A write may accept only part: if 4 of 10 bytes go out, the next round starts at offset
		// 4. An empty vector finishes without a write.
		auto writing = stream.write(std::span<const uint8_t>(bytes).subspan(done));
		auto written = co_await std::move(writing);
		if (!written)
			co_return std::move(written).error();
		done += written.value();
	}
	co_return moq_lite::TransportResult<void>();
}

} // namespace moq_native
