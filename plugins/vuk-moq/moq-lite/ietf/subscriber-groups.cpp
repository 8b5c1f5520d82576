// Reception of subgroup streams: the stream type, the header, the group it opens in a subscribed
// track, and its objects turned into frames as their bytes arrive.
#include "moq-lite/ietf/subscriber.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/ietf/stream-coding.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/model/group-reception.hpp"
#include "moq-lite/log/targets.hpp"

#include <algorithm>

namespace moq_lite::ietf {

namespace {

// When the reader is asked whether the stream has ended, this error means that bytes are still to
// come, so recv_objects takes it as leave to read another object.
bool is_expected_end(const Error &error)
{
	return error.kind() == Error::Kind::Decode && error.decode() == DecodeError::ExpectedEnd;
}

} // namespace

// Takes one stream through type, header, group and objects. A failure ends this stream alone, and
// self is held by value so that the shared tables outlive the wait.
Task<void> Subscriber::recv_group(Subscriber self, std::unique_ptr<RecvStream> stream)
{
	Reader reader(std::move(stream), draft_14, self.max_buffer_);
	auto type = co_await reader.decode<StreamType>();
	Result<void> refused;
	// Types 0x10 to 0x1D go on to the header; 0x0F or 0x1E, say, would be UnexpectedStream. The
	// fetch type is tested first so that it gets its own error.
	if (!type)
		refused = std::move(type).error();
	else if (type->value == fetch_header_type)
		refused = Error::Unsupported;
	else if (type->value < 0x10 || type->value > 0x1D)
		refused = Error::UnexpectedStream;
	if (!refused) {
		log::debug(log::targets::ietf_subscriber, "error running uni stream",
			   log::field("err", to_string(refused.error())));
		co_return;
	}

	// The type was only looked at, so this decode starts at the stream's first byte again.
	auto header = co_await reader.decode<GroupHeader>();
	if (!header) {
		reader.abort(header.error());
		co_return;
	}
	if (log::enabled(log::targets::ietf_subscriber, log::Level::Trace))
		log::trace(log::targets::ietf_subscriber, "received group header",
			   log::field("group", debug_string(*header)));
	// Reception goes on as if the subgroup were 0: open_group looks only at the alias and the
	// group id.
	if (header->sub_group_id != 0)
		log::warn(log::targets::ietf_subscriber, "subgroup ID is not supported, stripping",
			  log::field("sub_group_id", header->sub_group_id));

	auto opened = self.open_group(*header);
	if (!opened) {
		reader.abort(opened.error());
		co_return;
	}
	GroupProducer group = std::move(opened).value();
	// The reader and header are passed by reference; they live in this coroutine, which waits for
	// the reception to end before it returns.
	Task<Result<void>> reception = recv_objects(reader, *header, group);
	co_await receive_group(group, std::move(reception), log::targets::ietf_subscriber);
}

// Finds the track in two steps, alias to request id and request id to subscription. With alias 7
// mapped to request 4, a header with alias 7 opens a group in subscription 4; with no such mapping
// it tries request 7. The fallback matters because a group's stream can arrive before the
// SubscribeOk that names the alias.
Result<GroupProducer> Subscriber::open_group(const GroupHeader &header)
{
	std::lock_guard guard(state_->lock);
	uint64_t request_id = header.track_alias;
	auto alias = state_->aliases.find(header.track_alias);
	const bool known_alias = alias != state_->aliases.end();
	if (known_alias)
		request_id = alias->second;
	else
		log::warn(log::targets::ietf_subscriber, "unknown track alias, using request ID",
			  log::field("track_alias", header.track_alias));
	auto found = state_->subscriptions.find(request_id);
	if (found == state_->subscriptions.end())
		return Error::NotFound;
	// The fallback only reaches a subscription whose alias is not known yet or is this very one.
	if (!known_alias && found->second.track_alias && *found->second.track_alias != header.track_alias)
		return Error::NotFound;
	auto group = found->second.track.create_group(header.group_id);
	if (!group)
		return Error::Old;
	return std::move(*group);
}

Task<Result<void>> Subscriber::recv_objects(Reader &reader, const GroupHeader &header, GroupProducer group)
{
	for (;;) {
		// Three outcomes: a clean end finishes the group, ExpectedEnd means another object
		// follows, and any other error is handed back with the group unfinished.
		auto end = co_await reader.closed();
		if (end.ok()) {
			group.finish();
			co_return Result<void>();
		}
		if (!is_expected_end(end.error()))
			co_return end;

		auto delta = co_await reader.decode<uint64_t>();
		if (!delta)
			co_return std::move(delta).error();
		// A gap is not kept: after a delta of 2 the object still becomes the very next frame.
		if (*delta != 0)
			log::warn(log::targets::ietf_subscriber, "object ID gaps not supported, ignoring",
				  log::field("id_delta", *delta));

		if (header.flags.has_extensions) {
			auto length = co_await reader.decode<uint64_t>();
			if (!length)
				co_return std::move(length).error();
			auto skipped = co_await skip_extensions(reader, *length);
			if (!skipped)
				co_return skipped;
		}

		auto size = co_await reader.decode<uint64_t>();
		if (!size)
			co_return std::move(size).error();
		// Only an object with a payload has no status field; a size of 0 is followed by one.
		if (*size > 0) {
			auto frame = group.create_received_frame(*size);
			if (!frame)
				co_return std::move(frame).error();
			auto received =
				co_await receive_frame(reader, std::move(frame).value(), log::targets::ietf_subscriber);
			if (!received)
				co_return received;
			continue;
		}

		auto status = co_await reader.decode<uint64_t>();
		if (!status)
			co_return std::move(status).error();
		// Status 0 stands for a real but empty object, so it becomes an empty frame and keeps its
		// place in the group.
		if (*status == 0) {
			group.create_frame(0).finish();
			continue;
		}
		// The marker counts only when the header has not set has_end; otherwise it falls through
		// to Unsupported, like other statuses.
		if (*status == object_status_end_of_group && !header.flags.has_end) {
			group.finish();
			co_return Result<void>();
		}
		co_return Error::Unsupported;
	}
}

// Drops the bytes in pieces of at most max_object_read, so a large length is never held whole. The
// minimum is taken in 64 bits before the cast, so the length is not cut short first. A length of 0
// reads nothing.
Task<Result<void>> Subscriber::skip_extensions(Reader &reader, uint64_t length)
{
	while (length > 0) {
		auto chunk = co_await reader.read(static_cast<size_t>(std::min<uint64_t>(length, max_object_read)));
		if (!chunk)
			co_return std::move(chunk).error();
		// No chunk means the stream ended inside the extensions.
		if (!*chunk)
			co_return Error::Decode(DecodeError::Short);
		length -= (*chunk)->size();
	}
	co_return Result<void>();
}

} // namespace moq_lite::ietf
