// Receiving one group stream into a group, with the outcome both session flavours give it.
#include "moq-lite/model/group-reception.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/select.hpp"

#include <algorithm>

namespace moq_lite {

namespace {

// Bounded by what the frame still owes and by this, whatever the peer declared.
constexpr uint64_t max_chunk = uint64_t(1) << 20;

} // namespace

Task<Result<void>> receive_frame(Reader &reader, FrameProducer frame, std::string_view target)
{
	const uint64_t size = frame.size();
	log::trace(target, "reading frame", log::field("size", size));
	uint64_t owed = size;
	Result<void> received;
	while (owed > 0) {
		// Raced in place rather than in a task of its own: this runs for every frame of every group.
		auto read = co_await select(Order::Random, reader.read(static_cast<size_t>(std::min(owed, max_chunk))),
					    frame.unused());
		if (read.index() == 1) {
			received = Error::Cancel;
			break;
		}
		auto chunk = std::move(read.template get<0>());
		if (!chunk) {
			received = std::move(chunk).error();
			break;
		}
		if (!*chunk || (*chunk)->size() > owed) {
			received = Error::WrongSize;
			break;
		}
		owed -= (*chunk)->size();
		frame.write_chunk(std::move(**chunk));
	}
	if (!received) {
		frame.abort(received.error());
		co_return received;
	}
	log::trace(target, "read frame", log::field("size", size));
	frame.finish();
	co_return received;
}

Task<void> receive_group(GroupProducer group, Task<Result<void>> reception, std::string_view target)
{
	const uint64_t sequence = group.sequence();
	auto outcome = co_await race(Order::Random, std::move(reception), group.unused());
	if (outcome.index() == 1) {
		log::trace(target, "group cancelled", log::field("group", sequence));
		group.abort(Error::Cancel);
		co_return;
	}
	Result<void> received = std::move(outcome.template get<0>());
	if (received.ok()) {
		log::trace(target, "group complete", log::field("group", sequence));
		group.finish();
	} else if (received.error() == Error::Cancel || received.error().kind() == Error::Kind::Transport) {
		log::trace(target, "group cancelled", log::field("group", sequence));
		group.abort(Error::Cancel);
	} else if (received.error() == Error::TooLarge) {
		// A peer that declares more than a reader can hold is worth a line.
		log::warn(target, "group too large", log::field("group", sequence));
		group.abort(std::move(received).error());
	} else {
		log::debug(target, "group error", log::field("err", to_string(received.error())),
			   log::field("group", sequence));
		group.abort(std::move(received).error());
	}
}

} // namespace moq_lite
