// The session entries: a session task per id, connecting to the relay and wiring the two origins.
#include "libmoq/cancel-wrapper.hpp"
#include "libmoq/entry-frame.hpp"
#include "libmoq/moq.h"
#include "libmoq/session-connect-task.hpp"

using namespace moq;

namespace {

// The session task has no normal end: whatever it returns is its final error.
moq_lite::Task<TaskEnd> session_work(moq_native::Url url, std::optional<moq_lite::OriginConsumer> publish,
				     std::optional<moq_lite::OriginProducer> consume, Callback callback)
{
	auto session = session_connect_task(std::move(url), std::move(publish), std::move(consume), callback.function,
					    callback.user);
	Error end = co_await std::move(session);
	co_return end;
}

} // namespace

extern "C" int32_t moq_session_connect(const char *url, size_t url_len, int32_t publish_origin, int32_t consume_origin,
				       moq_callback on_status, void *user)
{
	return run_entry([&]() -> Outcome {
		std::string_view url_text;
		if (auto error = check_text(url, url_len, url_text))
			return *error;
		// The text itself stays out of the message: relay URLs may carry tokens.
		auto parsed = moq_native::parse_url(url_text);
		if (!parsed)
			return Error{ErrorKind::Url, "not a URL of the form scheme://host[:port][/path][?query]"};
		State &shared = state();
		std::lock_guard guard(shared.lock);
		std::optional<moq_lite::OriginConsumer> publish;
		if (publish_origin != 0) {
			moq_lite::OriginProducer *origin = shared.origins.get(table_id(publish_origin));
			if (!origin)
				return Error{ErrorKind::NotFound, {}};
			publish.emplace(origin->consume());
		}
		std::optional<moq_lite::OriginProducer> consume;
		if (consume_origin != 0) {
			moq_lite::OriginProducer *origin = shared.origins.get(table_id(consume_origin));
			if (!origin)
				return Error{ErrorKind::NotFound, {}};
			consume.emplace(*origin);
		}
		Callback callback{on_status, user};
		return start_task(shared, &State::sessions,
				  session_work(std::move(*parsed), std::move(publish), std::move(consume), callback),
				  Error{ErrorKind::Closed, {}}, callback);
	});
}

extern "C" int32_t moq_session_close(int32_t session)
{
	return close_entry(session, &State::sessions);
}
