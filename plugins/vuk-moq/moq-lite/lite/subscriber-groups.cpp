// The subscriber's group streams: the header names the subscription, and the frames are copied
// into the subscribed track chunk by chunk as their bytes arrive.
#include "moq-lite/lite/subscriber.hpp"

#include "moq-lite/lite/messages.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/model/group-reception.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/runtime/race.hpp"

#include <algorithm>

namespace moq_lite::lite {

namespace {

constexpr std::string_view target = log::targets::lite_subscriber;
constexpr uint64_t max_chunk = uint64_t(1) << 20;

bool is_expected_end(const Error &error)
{
	return error.kind() == Error::Kind::Decode && error.decode() == DecodeError::ExpectedEnd;
}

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

Task<Result<void>> read_frame(Reader &reader, FrameProducer frame)
{
	const uint64_t size = frame.size();
	log::trace(target, "reading frame", log::field("size", size));
	uint64_t owed = size;
	while (owed > 0) {
		auto chunk = co_await reader.read(static_cast<size_t>(std::min(owed, max_chunk)));
		if (!chunk)
			co_return std::move(chunk).error();
		if (!*chunk || (*chunk)->size() > owed)
			co_return Error::WrongSize;
		owed -= (*chunk)->size();
		frame.write_chunk(std::move(**chunk));
	}
	log::trace(target, "read frame", log::field("size", size));
	frame.finish();
	co_return Result<void>();
}

} // namespace

Task<void> Subscriber::recv_group(Subscriber self, std::unique_ptr<RecvStream> stream)
{
	Reader reader(std::move(stream), self.version, self.max_buffer);
	auto type = co_await reader.decode<UniStreamType>();
	if (!type) {
		log::debug(target, "error running uni stream", log::field("err", escaped(to_string(type.error()))));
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
	Task<Result<void>> reception = recv_frames(reader, group);
	co_await receive_group(group, std::move(reception), target);
}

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
		FrameProducer frame = group.create_frame(*size);
		if (*size == 0) {
			// Nothing to read, so nothing to race against.
			log::trace(target, "reading frame", log::field("size", *size));
			log::trace(target, "read frame", log::field("size", *size));
			frame.finish();
			continue;
		}
		auto read = co_await race(Order::Random, read_frame(reader, frame), frame.unused());
		Result<void> failed = Error::Cancel;
		if (read.index() == 0) {
			failed = std::move(read.template get<0>());
			if (failed.ok())
				continue;
		}
		frame.abort(failed.error());
		co_return failed;
	}
}

} // namespace moq_lite::lite
