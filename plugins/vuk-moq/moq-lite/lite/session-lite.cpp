// The lite session loop: the set-up stream watch, the acceptor of the peer's requests and the
// subscriber's activities, raced; and the close that follows.
#include "moq-lite/lite/session-lite.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"

namespace moq_lite::lite {

namespace {

template <class Outcome, size_t I> void take_result(Outcome &outcome, Result<void> &result)
{
	if (outcome.index() == I)
		result = std::move(outcome.template get<I>());
}

// Notices are read and discarded. The loop ends with the decoder's error, or with Cancel when the
// stream ends cleanly, so this activity has no successful result that could end the session as ok.
Task<Result<void>> watch_setup(Reader setup)
{
	for (;;) {
		auto notice = co_await setup.decode_maybe<SessionNotice>();
		if (!notice)
			co_return std::move(notice).error();
		if (!*notice)
			co_return Error::Cancel;
	}
}

// Reads the first message of an accepted request and starts its task.
Task<Result<void>> start_request(Publisher &publisher, BiStreamType type, Stream &stream)
{
	constexpr std::string_view target = log::targets::lite_publisher;
	const Path &root = publisher.origin->root();
	if (type == BiStreamType::Reserved)
		co_return Error::UnexpectedStream;
	if (type == BiStreamType::Announce) {
		auto request = co_await stream.reader.decode<AnnounceRequest>();
		if (!request)
			co_return std::move(request).error();
		log::trace(target, "announcing start",
			   log::field("root", escaped(path_join(root, request->prefix).str())));
		// Consuming the prefix comes before the spawn, so a refused prefix starts no task and the
		// stream stays with the caller.
		auto consumer = publisher.origin->consume_prefix({request->prefix});
		if (!consumer)
			co_return Error::Unauthorized;
		spawn(Publisher::run_announce(std::move(stream), std::move(request->prefix), std::move(*consumer)));
		co_return Result<void>();
	}
	// Whatever is neither Reserved nor Announce is read as a subscribe request.
	auto subscribe = co_await stream.reader.decode<Subscribe>();
	if (!subscribe)
		co_return std::move(subscribe).error();
	log::info(target, "subscribed started", log::field("id", subscribe->id),
		  log::field("broadcast", escaped(path_join(root, subscribe->broadcast).str())),
		  log::field("track", escaped(subscribe->track)));
	// A missing broadcast is not refused here: the empty optional goes along, and the task ends
	// the stream with NotFound.
	auto broadcast = publisher.origin->consume_broadcast(subscribe->broadcast);
	spawn(Publisher::serve_subscription(publisher, std::move(*subscribe), std::move(stream), std::move(broadcast)));
	co_return Result<void>();
}

// A failure to accept a stream or to read its type ends this activity and with it the session. A
// failure in start_request costs only that one request: it is logged and the loop goes on.
Task<Result<void>> accept_requests(Publisher publisher)
{
	constexpr std::string_view target = log::targets::lite_publisher;
	for (;;) {
		auto accepted = co_await publisher.session->accept_bi();
		if (!accepted)
			co_return std::move(accepted).error();
		Stream stream(std::move(*accepted), publisher.version, publisher.max_buffer);
		auto type = co_await stream.reader.decode<BiStreamType>();
		if (!type)
			co_return std::move(type).error();
		auto started = co_await start_request(publisher, *type, stream);
		// The request's stream is dropped here when its task was not started.
		if (!started)
			log::warn(target, "control stream error",
				  log::field("err", escaped(to_string(started.error()))));
	}
}

// Every request takes its own consumer of the publish origin, so the announcements of the one the
// publisher holds are read by nobody else; left queued, each active one would keep its broadcast.
Task<Result<void>> drop_publish_announcements(Publisher publisher)
{
	for (;;) {
		auto announcement = co_await publisher.origin->announced();
		if (!announcement)
			break;
	}
	// No producer is left to announce anything: the session's end decides.
	auto closed = co_await publisher.session->closed();
	// Wrapped as an error whatever the reason for the close, so this activity never reports
	// success either.
	co_return Error::Transport(std::move(closed));
}

// Ends only when accept_uni fails; what happens on a single group stream stays in that stream's
// own task.
Task<Result<void>> accept_groups(Subscriber subscriber)
{
	for (;;) {
		auto accepted = co_await subscriber.session->accept_uni();
		if (!accepted)
			co_return std::move(accepted).error();
		spawn(Subscriber::recv_group(subscriber, std::move(*accepted)));
	}
}

// Returns ok in two cases only: there is no consume origin, or the peer ended the announce stream
// and our side then closed cleanly. run_subscriber relies on this to tell a finished announce flow
// from a failed one.
Task<Result<void>> follow_announcements(Subscriber subscriber, OneshotSender<> init)
{
	constexpr std::string_view target = log::targets::lite_subscriber;
	// This has to come first: full_path stops the program without an origin. With nothing to wait
	// for, init is sent at once.
	if (!subscriber.origin) {
		init.send({});
		co_return Result<void>();
	}
	auto opened = co_await Stream::open(*subscriber.session, subscriber.version, subscriber.max_buffer);
	if (!opened)
		co_return std::move(opened).error();
	Stream stream = std::move(opened).value();
	auto type = co_await stream.writer.encode(BiStreamType::Announce);
	if (!type)
		co_return type;
	log::trace(target, "announced start", log::field("root", escaped(subscriber.full_path(Path()).str())));
	// The empty path as prefix asks for all that the peer's origin offers, not for one branch of
	// it.
	const AnnounceRequest request{Path()};
	auto requested = co_await stream.writer.encode(request);
	if (!requested)
		co_return requested;
	auto list = co_await stream.reader.decode<AnnounceList>();
	if (!list)
		co_return std::move(list).error();

	// Keeps a producer for each path the peer has active, so that an end can close the right
	// broadcast and a repeated announcement can be refused.
	Subscriber::ActiveBroadcasts active;
	for (const Path &path : list->paths) {
		auto applied = Subscriber::recv_announce(subscriber, path, active);
		if (!applied)
			co_return applied;
	}
	// Sent only after the whole list has been applied, so whoever waits on it finds these
	// broadcasts in the origin. An error before this point leaves it unsent.
	init.send({});

	for (;;) {
		auto next = co_await stream.reader.decode_maybe<Announce>();
		if (!next)
			co_return std::move(next).error();
		if (!*next) {
			auto finished = stream.writer.finish();
			if (!finished)
				co_return finished;
			co_return co_await stream.writer.closed();
		}
		Announce &announce = **next;
		if (announce.status == AnnounceStatus::Active) {
			auto applied = Subscriber::recv_announce(subscriber, announce.path, active);
			if (!applied)
				co_return applied;
			continue;
		}
		log::debug(target, "unannounced",
			   log::field("broadcast", escaped(subscriber.full_path(announce.path).str())));
		// An end must match an active path. If the peer sends Active, Ended, Ended for one path,
		// the first end removes the entry and the second finds none, and the NotFound ends the
		// session.
		auto found = active.find(announce.path);
		if (found == active.end())
			co_return Error::NotFound;
		// Moved out first, because erasing the entry destroys what it holds and the producer is
		// still needed for the close.
		BroadcastProducer producer = std::move(found->second);
		active.erase(found);
		producer.close();
	}
}

Task<Result<void>> run_subscriber(Subscriber subscriber, OneshotSender<> init)
{
	auto outcome = co_await race(Order::Random, accept_groups(subscriber),
				     follow_announcements(subscriber, std::move(init)));
	Result<void> result;
	// At most one of these calls matches the winning index; the others leave the result untouched.
	take_result<decltype(outcome), 0>(outcome, result);
	take_result<decltype(outcome), 1>(outcome, result);
	// The announce flow ended cleanly: the peer's group streams are still taken.
	if (outcome.index() == 1 && result.ok())
		co_return co_await accept_groups(subscriber);
	co_return result;
}

} // namespace

Task<Result<void>> Session::run(Reader setup, Publisher publisher, Subscriber subscriber, OneshotSender<> init)
{
	// Both halves are passed as copies, which still share the same session, origins and tables.
	auto outcome =
		co_await race(Order::Random, watch_setup(std::move(setup)), accept_requests(publisher),
			      run_subscriber(subscriber, std::move(init)), drop_publish_announcements(publisher));
	Result<void> result;
	take_result<decltype(outcome), 0>(outcome, result);
	take_result<decltype(outcome), 1>(outcome, result);
	take_result<decltype(outcome), 2>(outcome, result);
	take_result<decltype(outcome), 3>(outcome, result);
	co_return result;
}

} // namespace moq_lite::lite

namespace moq_lite {

// The session comes as a parameter of its own because both halves are moved into the run, and the
// close needs it afterwards.
Task<void> lite_session_task(Reader setup, lite::Publisher publisher, lite::Subscriber subscriber, OneshotSender<> init,
			     std::shared_ptr<moq_lite::Session> session)
{
	constexpr std::string_view target = log::targets::lite_session;
	auto outcome = co_await lite::Session::run(std::move(setup), std::move(publisher), std::move(subscriber),
						   std::move(init));
	const SessionClose close = session_close(outcome);
	if (close.level == log::Level::Warn)
		log::warn(target, close.message, log::field("err", escaped(close.reason)));
	else
		log::event(target, close.level, close.message);
	session->close(close.code, close.reason);
}

} // namespace moq_lite
