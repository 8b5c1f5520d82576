// The subscriber's group streams: the header names the subscription, and the frames are copied
// into the subscribed track chunk by chunk as their bytes arrive.
#include "moq-lite/lite/subscriber.hpp"

#include "moq-lite/lite/messages.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/model/group-reception.hpp"
#include "moq-lite/log/targets.hpp"

namespace moq_lite::lite {

namespace {

// Receives one group per stream: recv_group reads the type and the header, open_group finds the
// subscribed track and creates the group in it, and recv_frames copies the frames. Before each
// frame recv_frames asks the reader whether the stream has ended. An ExpectedEnd decode error then
// means that more bytes follow, so this check separates another frame from a real failure.
bool is_expected_end(const Error &error)
{
	return error.kind() == Error::Kind::Decode && error.decode() == DecodeError::ExpectedEnd;
}

// The lock covers both the lookup and create_group, so the subscription cannot be removed in
// between. An unknown id gives Cancel, and a sequence that the track does not accept gives Old.
Result<GroupProducer> open_group(Subscriptions &subscriptions, const GroupHeader &header)
{
	std::lock_guard guard(subscriptions.lock);
	auto found = subscriptions.tracks.find(header.subscribe);
	if (found == subscriptions.tracks.end())
		return Error::Cancel;
	auto group = found->second.create_group(header.sequence);
	if (!group)
		return Error::Old;
	return std::move(*group);
}

} // namespace

Task<void> Subscriber::recv_group(Subscriber self, std::unique_ptr<RecvStream> stream)
{
	Reader reader(std::move(stream), self.version, self.max_buffer);
	auto type = co_await reader.decode<UniStreamType>();
	if (!type) {
		log::debug(log::targets::lite_subscriber, "error running uni stream",
			   log::field("err", escaped(to_string(type.error()))));
		co_return;
	}
	auto header = co_await reader.decode<GroupHeader>();
	if (!header) {
		reader.abort(header.error());
		co_return;
	}
	auto opened = open_group(*self.subscriptions, *header);
	if (!opened) {
		reader.abort(opened.error());
		co_return;
	}
	GroupProducer group = std::move(opened).value();
	// The reception refers to the reader in this coroutine, so it has to be awaited here before
	// the reader goes.
	Task<Result<void>> reception = recv_frames(reader, group);
	co_await receive_group(group, std::move(reception), log::targets::lite_subscriber);
}

// With frames of 3 and 5 bytes the loop makes three passes: size 3 and its bytes, size 5 and its
// bytes, then a clean end that finishes the group. On an error the group is left unfinished here
// and the error goes to the caller.
Task<Result<void>> Subscriber::recv_frames(Reader &reader, GroupProducer group)
{
	for (;;) {
		auto end = co_await reader.closed();
		if (end.ok()) {
			group.finish();
			co_return Result<void>();
		}
		if (!is_expected_end(end.error()))
			co_return end;
		auto size = co_await reader.decode<uint64_t>();
		if (!size)
			co_return std::move(size).error();
		auto frame = group.create_received_frame(*size);
		if (!frame)
			co_return std::move(frame).error();
		auto received = co_await receive_frame(reader, std::move(frame).value(), log::targets::lite_subscriber);
		if (!received)
			co_return received;
	}
}

} // namespace moq_lite::lite
