// Stream: a writer and a reader over the two directions of one bidirectional transport stream,
// both with the session's protocol version; the halves are separate values.
#pragma once

#include "moq-lite/coding/reader.hpp"
#include "moq-lite/coding/writer.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/session.hpp"

#include <cstdint>
#include <optional>

namespace moq_lite {

struct Stream {
	Writer writer;
	Reader reader;

	// The halves of a stream that either side opened.
	Stream(BiStream stream, uint64_t version);

	// Opens a bidirectional stream on the session.
	class Open : public BranchAwaitable<Open> {
	public:
		using Output = Result<Stream>;
		Open(Session &session, uint64_t version) : opening_(session), version_(version) {}

		std::optional<Result<Stream>> poll();
		void subscribe(detail::TaskRoot &root) { opening_.subscribe(root); }
		void unsubscribe() { opening_.unsubscribe(); }

	private:
		Session::OpenBi opening_;
		uint64_t version_;
	};

	static Open open(Session &session, uint64_t version) { return Open(session, version); }
};

} // namespace moq_lite
