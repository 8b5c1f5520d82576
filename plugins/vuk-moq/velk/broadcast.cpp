// A publishable broadcast with its catalog: the MoQ broadcast, the catalog producer whose track is
// already in it, and the counter that numbers the tracks its importers start.
#include "velk/broadcast.hpp"

#include "moq-lite/runtime/spawn.hpp"

namespace velk {

namespace {

// A local broadcast holds every track it has; a request for any other name would otherwise wait
// for an answer that never comes, so it is refused at once.
moq_lite::Task<void> refuse_requests(moq_lite::BroadcastProducer producer)
{
	for (;;) {
		auto request = co_await producer.requested_track();
		if (!request)
			co_return;
		request->abort(moq_lite::Error::NotFound);
	}
}

} // namespace

MediaBroadcast velk_broadcast_new()
{
	moq_lite::BroadcastProducer producer;
	auto [catalog, catalog_track] = CatalogProducer::create(Catalog{});
	producer.insert_track(std::move(catalog_track));

	auto refuser = std::make_shared<moq_lite::ChildTask<void>>(
		moq_lite::spawn_child_on(moq_lite::Runtime::library(), refuse_requests(producer)));
	return MediaBroadcast{std::move(producer), std::move(catalog), std::make_shared<std::atomic<uint64_t>>(0),
			      std::move(refuser)};
}

std::string broadcast_next_track_name(const MediaBroadcast &broadcast, std::string_view prefix)
{
	uint64_t number = broadcast.track_counter->fetch_add(1);
	return std::string(prefix) + std::to_string(number);
}

} // namespace velk
