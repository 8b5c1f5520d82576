// One session of the flavour, from the set-up stream on: the control reader that dispatches every
// control message, the control writer, the announce loop and the accept loop race until the first
// ends, and the transport session is then closed with the code that says how it ended.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/stream/stream.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/ietf/control.hpp"
#include "moq-lite/ietf/publisher.hpp"
#include "moq-lite/ietf/subscriber.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace moq_lite::ietf {

class Session {
      public:
	// The first of the four loops to end ends the session with its result; the others are dropped.
	static Task<Result<void>> run(Stream control_stream, Control control, ControlQueue queue, Publisher publisher,
				      Subscriber subscriber);
	// Reads, decodes and dispatches control messages; success when the stream ends between two.
	static Task<Result<void>> run_control(Reader reader, Control control, Publisher publisher,
					      Subscriber subscriber);
	// Writes every queued frame whole, in queuing order.
	static Task<Result<void>> run_writer(Writer writer, ControlQueue queue);
};

// Runs a session whose set-up stream becomes its control stream, then closes the transport
// session: 0 when it ended cleanly, 1 when the transport failed, else the error's own code.
Task<void> ietf_session_task(std::shared_ptr<moq_lite::Session> session, Stream control_stream,
			     std::optional<OriginConsumer> publish, std::optional<OriginProducer> consume, bool client,
			     uint64_t max_request_id, size_t max_buffer = Reader::default_max_buffer);

} // namespace moq_lite::ietf
