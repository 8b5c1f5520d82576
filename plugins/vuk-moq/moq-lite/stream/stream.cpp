// Opening a message stream.
#include "moq-lite/stream/stream.hpp"

namespace moq_lite {

Stream::Stream(BiStream stream, uint64_t version, size_t max_buffer)
    : writer(std::move(stream.send), version), reader(std::move(stream.recv), version, max_buffer)
{
}

std::optional<Result<Stream>> Stream::Open::poll()
{
	// An empty optional means the session has not opened the stream yet; a failed opening is
	// handed on as the error, and no Stream is built for it.
	auto opened = opening_.poll();
	if (!opened)
		return std::nullopt;
	if (!opened->ok())
		return Result<Stream>(std::move(*opened).error());
	return Result<Stream>(Stream(std::move(*opened).value(), version_, max_buffer_));
}

} // namespace moq_lite
