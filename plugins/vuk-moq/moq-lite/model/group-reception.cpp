// Receiving one group stream into a group, with the outcome both session flavours give it.
#include "moq-lite/model/group-reception.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/race.hpp"

namespace moq_lite {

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
	} else {
		log::debug(target, "group error", log::field("err", to_string(received.error())),
			   log::field("group", sequence));
		group.abort(std::move(received).error());
	}
}

} // namespace moq_lite
