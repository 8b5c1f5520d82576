// Stream: a writer and a reader over the two directions of one bidirectional transport stream,
// both with the session's protocol version; the halves are separate values.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace moq_lite {

struct Stream {
	Writer writer;
	Reader reader;

	// The halves of a stream that either side opened; the reader holds at most max_buffer bytes.
	Stream(BiStream stream, uint64_t version, size_t max_buffer = Reader::default_max_buffer);

	// Opens a bidirectional stream on the session.
	class Open : public BranchAwaitable<Open> {
	      public:
		using Output = Result<Stream>;
		Open(Session &session, uint64_t version, size_t max_buffer)
		    : opening_(session), version_(version), max_buffer_(max_buffer)
		{
		}

		std::optional<Result<Stream>> poll();
		void subscribe(detail::TaskRoot &root) { opening_.subscribe(root); }
		void unsubscribe() { opening_.unsubscribe(); }

	      private:
		Session::OpenBi opening_;
		uint64_t version_;
		size_t max_buffer_;
	};

	static Open open(Session &session, uint64_t version, size_t max_buffer = Reader::default_max_buffer)
	{
		return Open(session, version, max_buffer);
	}
};

} // namespace moq_lite
