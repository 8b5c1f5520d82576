// The publisher's answer to an announce request: the broadcasts active under the prefix, then
// every change, until the peer closes its side.
#include "moq-lite/lite/publisher.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/panic.hpp"

#include <algorithm>
#include <vector>

namespace moq_lite::lite {

namespace {

Path under_prefix(const Path &path, const Path &prefix)
{
	auto stripped = path.strip_prefix(prefix);
	invariant(stripped.has_value(), "origin returned invalid path");
	return std::move(*stripped);
}

Task<Result<void>> announce(Stream &stream, const Path &prefix, OriginConsumer &consumer)
{
	const Path &root = consumer.root();
	std::vector<Path> list;
	while (auto next = consumer.try_announced()) {
		Path path = under_prefix(next->path, prefix);
		if (next->broadcast) {
			log::debug(log::targets::lite_publisher, "announce",
				   log::field("broadcast", escaped(path_join(root, next->path).str())));
			list.push_back(std::move(path));
		} else {
			log::debug(log::targets::lite_publisher, "unannounce",
				   log::field("broadcast", escaped(path_join(root, next->path).str())));
			std::erase(list, path);
		}
	}
	const AnnounceList listing{std::move(list)};
	auto listed = co_await stream.writer.encode(listing);
	if (!listed)
		co_return listed;

	for (;;) {
		auto peer_side = stream.reader.closed();
		auto next = consumer.announced();
		auto selected = co_await select(Order::Fixed, peer_side, next);
		if (selected.index() == 0)
			co_return std::move(selected.template get<0>());
		auto announcement = std::move(selected.template get<1>());
		// The origin went away: nothing more can be announced, the peer's side still decides.
		if (!announcement)
			co_return co_await stream.reader.closed();
		Path path = under_prefix(announcement->path, prefix);
		const bool active = announcement->broadcast.has_value();
		log::debug(log::targets::lite_publisher, active ? "announce" : "unannounce",
			   log::field("broadcast", escaped(path_join(root, announcement->path).str())));
		const Announce update = active ? Announce::Active(std::move(path)) : Announce::Ended(std::move(path));
		auto sent = co_await stream.writer.encode(update);
		if (!sent)
			co_return sent;
	}
}

} // namespace

Task<void> Publisher::run_announce(Stream stream, Path prefix, OriginConsumer consumer)
{
	const std::string full_prefix = escaped(path_join(consumer.root(), prefix).str());
	auto outcome = co_await announce(stream, prefix, consumer);
	if (outcome.ok()) {
		log::trace(log::targets::lite_publisher, "announcing complete", log::field("prefix", full_prefix));
		// Ends our side too, and holds the writer until the peer has it all: a writer released
		// before that would reset what is still on its way.
		if (stream.writer.finish().ok())
			(void)co_await stream.writer.closed();
		co_return;
	}
	if (is_quiet_end(outcome.error()))
		log::debug(log::targets::lite_publisher, "announcing cancelled", log::field("prefix", full_prefix));
	else
		log::warn(log::targets::lite_publisher, "announcing error",
			  log::field("err", escaped(to_string(outcome.error()))), log::field("prefix", full_prefix));
	stream.writer.abort(outcome.error());
}

} // namespace moq_lite::lite
