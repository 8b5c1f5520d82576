// The session task, the race of its four loops, the control reader with its dispatch table, and
// the control writer.
#include "moq-lite/ietf/session.hpp"

#include "moq-lite/error.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/ietf/stream-coding.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/runtime/race.hpp"

#include <vector>

namespace moq_lite::ietf {

namespace {

// Decodes a body and logs it as received.
template <class M> Result<M> decode_logged(Cursor &body)
{
	// Decoding advances the caller's cursor, and run_control later checks that nothing is left
	// over.
	auto message = M::decode(body, draft_14);
	if (!message)
		return Error::Decode(std::move(message).error());
	// Checked first so that the message text is built only when it will be logged.
	if (log::enabled(log::targets::ietf_session, log::Level::Debug))
		log::debug(log::targets::ietf_session, "received control message",
			   log::field("message", debug_string(*message)));
	return std::move(message).value();
}

// A type that is decoded, logged, and then ends the session.
template <class M> Result<void> refuse(Cursor &body)
{
	// A malformed body is reported as a decode error; only a well-formed one ends the session as
	// unsupported.
	auto message = decode_logged<M>(body);
	if (!message)
		return std::move(message).error();
	return Error::Unsupported;
}

// A type that is decoded, logged and otherwise ignored.
template <class M> Result<void> ignore(Cursor &body)
{
	// Even an ignored message is decoded: this catches malformed ones and moves the cursor to the
	// end, without which run_control would fail with WrongSize.
	auto message = decode_logged<M>(body);
	if (!message)
		return std::move(message).error();
	return {};
}

// Decodes, logs, then hands the message to the action.
template <class M, class Act> Result<void> handle(Cursor &body, Act &&act)
{
	auto message = decode_logged<M>(body);
	if (!message)
		return std::move(message).error();
	// The action's result is passed on, so an error from a handler ends the control loop, and with
	// it the session.
	return act(std::move(message).value());
}

// Sends each message to the half it concerns: the peer's requests for tracks to the publisher, its
// announcements and its answers to our subscriptions to the subscriber. An error returned from
// here ends the session, so refusing a single request means sending an error reply and returning
// success.
Result<void> dispatch(uint64_t type, Cursor &body, Control &control, Publisher &publisher, Subscriber &subscriber)
{
	switch (type) {
	// The update is turned down with a 500 under its own request id; nothing here touches the
	// subscription table.
	case SubscribeUpdate::id:
		return handle<SubscribeUpdate>(body, [&](SubscribeUpdate update) {
			return control.send(request_error<SubscribeError>(update.request_id, 500,
									  "subscribe update not supported"));
		});
	case Subscribe::id:
		return handle<Subscribe>(body, [&](Subscribe m) { return publisher.recv_subscribe(std::move(m)); });
	case SubscribeOk::id:
		return handle<SubscribeOk>(
			body, [&](SubscribeOk m) { return subscriber.recv_subscribe_ok(m.request_id, m.track_alias); });
	case SubscribeError::id:
		return handle<SubscribeError>(
			body, [&](SubscribeError m) { return subscriber.recv_subscribe_error(std::move(m)); });
	case PublishNamespace::id:
		return handle<PublishNamespace>(
			body, [&](PublishNamespace m) { return subscriber.recv_publish_namespace(std::move(m)); });
	case PublishNamespaceOk::id:
		return ignore<PublishNamespaceOk>(body);
	case PublishNamespaceError::id:
		return handle<PublishNamespaceError>(body, [&](PublishNamespaceError m) {
			return publisher.recv_publish_namespace_error(std::move(m));
		});
	case PublishNamespaceDone::id:
		return handle<PublishNamespaceDone>(body, [&](PublishNamespaceDone m) {
			return subscriber.recv_publish_namespace_done(std::move(m.track_namespace));
		});
	case Unsubscribe::id:
		return handle<Unsubscribe>(body,
					   [&](Unsubscribe m) { return publisher.recv_unsubscribe(m.request_id); });
	case PublishDone::id:
		return handle<PublishDone>(body,
					   [&](PublishDone m) { return subscriber.recv_publish_done(std::move(m)); });
	case PublishNamespaceCancel::id:
		return handle<PublishNamespaceCancel>(body, [&](PublishNamespaceCancel m) {
			return publisher.recv_publish_namespace_cancel(std::move(m));
		});
	// This type and GoAway end the session even when well formed.
	case TrackStatus::id:
		return refuse<TrackStatus>(body);
	case GoAway::id:
		return refuse<GoAway>(body);
	case SubscribeNamespace::id:
		return ignore<SubscribeNamespace>(body);
	case SubscribeNamespaceOk::id:
		return refuse<SubscribeNamespaceOk>(body);
	case SubscribeNamespaceError::id:
		return refuse<SubscribeNamespaceError>(body);
	case UnsubscribeNamespace::id:
		return ignore<UnsubscribeNamespace>(body);
	// Concerns neither half: the limit goes to the Control, which also hands out request ids.
	case MaxRequestId::id:
		return handle<MaxRequestId>(body, [&](MaxRequestId m) {
			control.set_max_request_id(m.request_id);
			return Result<void>();
		});
	case Fetch::id:
		return handle<Fetch>(body, [&](Fetch m) { return publisher.recv_fetch(std::move(m)); });
	// Only logged. No table of running fetches is kept, so there is nothing to stop.
	case FetchCancel::id:
		return handle<FetchCancel>(body, [&](FetchCancel m) {
			log::warn(log::targets::ietf_publisher, "fetch cancel", log::field("msg", debug_string(m)));
			return Result<void>();
		});
	case FetchOk::id:
		return refuse<FetchOk>(body);
	case FetchError::id:
		return refuse<FetchError>(body);
	case RequestsBlocked::id:
		return handle<RequestsBlocked>(body, [&](RequestsBlocked m) {
			log::warn(log::targets::ietf_session, "ignoring requests blocked",
				  log::field("msg", debug_string(m)));
			return Result<void>();
		});
	case Publish::id:
		return handle<Publish>(body, [&](Publish m) { return subscriber.recv_publish(std::move(m)); });
	// These two have no decode, so they are refused with the body unread, and only the type number
	// is logged.
	case PublishOk::id:
	case PublishError::id:
		log::debug(log::targets::ietf_session, "received control message (unsupported)",
			   log::field("message_id", type));
		return Error::Unsupported;
	// An unknown type ends the session, although its length would allow skipping it.
	default:
		return Error::UnexpectedMessage;
	}
}

// Exactly size bytes: a slice of what the reader holds when it holds them all, else one buffer of
// that size filled from the stream.
Task<Result<Bytes>> read_body(Reader &reader, size_t size)
{
	// An empty body returns without a read, which would otherwise wait for bytes that belong to
	// the next message or may never come.
	if (size == 0)
		co_return Bytes();
	auto first = co_await reader.read(size);
	if (!first)
		co_return std::move(first).error();
	// The stream ended inside a message, which is an error here, unlike an end between two
	// messages.
	if (!*first)
		co_return Error::Decode(DecodeError::Short);
	if ((*first)->size() == size)
		co_return std::move(**first);
	// With size 10 and a first chunk of 4 bytes, the buffer reserves 10, the next read asks for 6,
	// and if it yields 2 the one after asks for 4.
	std::vector<uint8_t> body;
	body.reserve(size);
	body.insert(body.end(), (*first)->begin(), (*first)->end());
	while (body.size() < size) {
		// Asks only for what is missing, so bytes of the following message stay in the reader.
		auto chunk = co_await reader.read(size - body.size());
		if (!chunk)
			co_return std::move(chunk).error();
		if (!*chunk)
			co_return Error::Decode(DecodeError::Short);
		body.insert(body.end(), (*chunk)->begin(), (*chunk)->end());
	}
	co_return Bytes(std::move(body));
}

template <class Outcome, size_t I> void take_result(Outcome &outcome, Result<void> &result)
{
	if (outcome.index() == I)
		result = std::move(outcome.template get<I>());
}

} // namespace

// The first loop to end decides the outcome for the whole session, even when it ends in success.
// The two halves of the control stream go to different loops, so a slow write does not hold up
// reading.
Task<Result<void>> Session::run(Stream control_stream, Control control, ControlQueue queue, Publisher publisher,
				Subscriber subscriber)
{
	auto outcome = co_await race(Order::Random, Subscriber::run(subscriber), Publisher::run(publisher),
				     run_control(std::move(control_stream.reader), control, publisher, subscriber),
				     run_writer(std::move(control_stream.writer), std::move(queue)));
	Result<void> result;
	take_result<decltype(outcome), 0>(outcome, result);
	take_result<decltype(outcome), 1>(outcome, result);
	take_result<decltype(outcome), 2>(outcome, result);
	take_result<decltype(outcome), 3>(outcome, result);
	co_return result;
}

// Reads one message at a time as type, length and body, and finishes its action before the next is
// read. That keeps the peer's order: an Unsubscribe is handled after the Subscribe before it.
Task<Result<void>> Session::run_control(Reader reader, Control control, Publisher publisher, Subscriber subscriber)
{
	for (;;) {
		// An end of the stream is accepted only here, ahead of a type, and counts as success. The
		// length uses plain decode, for which the stream must go on.
		auto type = co_await reader.decode_maybe<uint64_t>();
		if (!type)
			co_return std::move(type).error();
		if (!*type)
			co_return Result<void>();
		auto length = co_await reader.decode<BodyLength>();
		if (!length)
			co_return std::move(length).error();
		log::trace(log::targets::ietf_session, "reading control message", log::field("id", **type),
			   log::field("size", length->value));
		auto body = co_await read_body(reader, length->value);
		if (!body)
			co_return std::move(body).error();
		if (log::enabled(log::targets::ietf_session, log::Level::Trace))
			log::trace(log::targets::ietf_session, "decoding control message",
				   log::field("hex", hex(body->span())));

		// The cursor only views the bytes, so body must stay alive until dispatch has returned and
		// the remainder has been checked.
		Cursor cursor(body->span());
		auto handled = dispatch(**type, cursor, control, publisher, subscriber);
		if (!handled)
			co_return handled;
		// Checked after the action, which has taken effect by then.
		if (cursor.remaining() > 0)
			co_return Error::WrongSize;
	}
}

// The only writer of the control stream: both halves queue whole messages, and writing them one
// after another keeps their bytes from mixing. It ends with success once the queue has no more to
// give.
Task<Result<void>> Session::run_writer(Writer writer, ControlQueue queue)
{
	for (;;) {
		auto next = co_await queue.recv();
		if (!next)
			co_return Result<void>();
		auto written = co_await writer.write(Bytes(std::move(*next)));
		if (!written)
			co_return written;
	}
}

Task<void> ietf_session_task(std::shared_ptr<moq_lite::Session> session, Stream control_stream,
			     std::optional<OriginConsumer> publish, std::optional<OriginProducer> consume, bool client,
			     uint64_t max_request_id, size_t max_buffer)
{
	// Set before the reader is moved into run, so the limit holds from the first message.
	control_stream.reader.set_max_buffer(max_buffer);
	auto [control, queue] = Control::open(max_request_id, client);
	// Both halves get copies of the control here, as the original is moved into run below. They
	// are passed to run by copy, which leaves the subscriber usable after it.
	Publisher publisher(control, session, std::move(publish));
	Subscriber subscriber(control, session, std::move(consume), max_buffer);
	auto outcome = co_await Session::run(std::move(control_stream), std::move(control), std::move(queue), publisher,
					     subscriber);
	// Turns the outcome into a code, a reason and a log level; the error text is logged only at
	// warning level.
	const SessionClose close = session_close(outcome);
	if (close.level == log::Level::Warn)
		log::warn(log::targets::ietf_session, close.message, log::field("err", close.reason));
	else
		log::event(log::targets::ietf_session, close.level, close.message);
	// Closing the session also ends the spawned subscription tasks, which outlast run: each waits
	// on session->closed() and then stops with Error::Cancel.
	session->close(close.code, close.reason);
	subscriber.close();
}

} // namespace moq_lite::ietf
