// The lite session task: after the set-up exchange it watches the set-up stream, hands the peer's
// requests to the publisher half and runs the subscriber half, until one of them fails; then it
// closes the transport session with the failure's code.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/lite/publisher.hpp"
#include "moq-lite/lite/subscriber.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/task.hpp"

#include <memory>

namespace moq_lite {

namespace lite {

struct Session {
	// Returns only with the error that ended the first activity to end. init is sent once the
	// peer's initial announcements are in the consume origin; dropped unsent if the run ends first.
	static Task<Result<void>> run(Reader setup, Publisher publisher, Subscriber subscriber, OneshotSender<> init);
};

} // namespace lite

// Owns the session from here on and closes it at the end; nobody needs to join it.
Task<void> lite_session_task(Reader setup, lite::Publisher publisher, lite::Subscriber subscriber, OneshotSender<> init,
			     std::shared_ptr<moq_lite::Session> session);

} // namespace moq_lite
