// The subscriber's announced broadcasts and its subscriptions: each remote broadcast is published
// in the consume origin, and each local track request becomes a subscribe stream to the peer.
#include "moq-lite/lite/subscriber.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"

namespace moq_lite::lite {

// Makes the peer's broadcasts available locally and fetches their tracks on demand. recv_announce
// refuses a path that is already active, otherwise publishes the consumer and spawns
// run_broadcast, which waits for local track requests. Each request gets a new id and a
// run_subscribe task, which enters the track in the shared table, drives the subscribe stream
// through subscribe_stream and ends the track according to the outcome. That table is where
// incoming group streams find their track.
Result<void> Subscriber::recv_announce(Subscriber &self, const Path &path, ActiveBroadcasts &active)
{
	log::debug(log::targets::lite_subscriber, "announce",
		   log::field("broadcast", escaped(self.full_path(path).str())));
	auto [producer, consumer] = BroadcastProducer::new_pair();
	if (active.contains(path))
		return Error::Duplicate;
	// The map keeps a producer for closing the broadcast when the peer ends it, while the task
	// below works with its own.
	active.emplace(path, producer);
	self.origin->publish_broadcast(path, std::move(consumer));
	spawn(run_broadcast(self, producer, path));
	return {};
}

// Stops when the broadcast is no longer used, the session closes or no further request can come.
// Subscriptions already started run on in their own tasks.
Task<void> Subscriber::run_broadcast(Subscriber self, BroadcastProducer broadcast, Path path)
{
	for (;;) {
		auto unused = broadcast.unused();
		auto requested = broadcast.requested_track();
		auto closed = self.session->closed();
		auto selected = co_await select(Order::Random, unused, requested, closed);
		if (selected.index() != 1)
			co_return;
		auto track = std::move(selected.template get<1>());
		if (!track)
			co_return;
		const uint64_t id = self.next_subscription_id();
		spawn(run_subscribe(self, id, path, std::move(*track)));
	}
}

Task<void> Subscriber::run_subscribe(Subscriber self, uint64_t id, Path path, TrackProducer track)
{
	{
		// Entered before the subscribe message goes out: groups may arrive as soon as the peer
		// knows the id, and an id missing from the table is refused. The block releases the lock
		// before the first wait.
		std::lock_guard guard(self.subscriptions->lock);
		self.subscriptions->tracks.insert_or_assign(id, track);
	}
	const std::string broadcast = escaped(self.full_path(path).str());
	const std::string name = escaped(track.track().name);
	log::info(log::targets::lite_subscriber, "subscribe started", log::field("id", id),
		  log::field("broadcast", broadcast), log::field("track", name));

	// If the track loses its local readers first, index 1 wins and the result becomes Cancel.
	auto raced = co_await race(Order::Random, subscribe_stream(self, id, path, track.track()), track.unused());
	Result<void> result = raced.index() == 0 ? std::move(raced.template get<0>()) : Result<void>(Error::Cancel);
	if (result.ok()) {
		log::info(log::targets::lite_subscriber, "subscribe complete", log::field("id", id),
			  log::field("broadcast", broadcast), log::field("track", name));
		track.finish();
	} else if (is_quiet_end(result.error())) {
		log::info(log::targets::lite_subscriber, "subscribe cancelled", log::field("id", id),
			  log::field("broadcast", broadcast), log::field("track", name));
		// Readers see Cancel here, whichever quiet error ended the subscription.
		track.abort(Error::Cancel);
	} else {
		log::warn(log::targets::lite_subscriber, "subscribe error", log::field("id", id),
			  log::field("broadcast", broadcast), log::field("track", name),
			  log::field("err", escaped(to_string(result.error()))));
		track.abort(std::move(result).error());
	}

	// Declared outside the locked block, so the producer taken from the table is destroyed after
	// the lock is released and its destructor does not run under it.
	std::optional<TrackProducer> removed;
	{
		std::lock_guard guard(self.subscriptions->lock);
		auto found = self.subscriptions->tracks.find(id);
		if (found != self.subscriptions->tracks.end()) {
			removed.emplace(std::move(found->second));
			self.subscriptions->tracks.erase(found);
		}
	}
}

Task<Result<void>> Subscriber::subscribe_stream(Subscriber self, uint64_t id, Path path, Track track)
{
	auto opened = co_await Stream::open(*self.session, self.version, self.max_buffer);
	if (!opened)
		co_return std::move(opened).error();
	Stream stream = std::move(opened).value();

	// Once the stream is open, errors are collected here instead of returned at once. Each step
	// runs only while this is ok, and every failure passes through the one abort below.
	Result<void> failed;
	auto type = co_await stream.writer.encode(BiStreamType::Subscribe);
	if (!type)
		failed = std::move(type);
	if (failed.ok()) {
		const Subscribe subscribe{id, std::move(path), track.name, track.priority};
		auto request = co_await stream.writer.encode(subscribe);
		if (!request)
			failed = std::move(request);
	}
	if (failed.ok()) {
		// The priority that the first version's reply carries is not used.
		auto reply = co_await stream.reader.decode<SubscribeOk>();
		if (!reply)
			failed = std::move(reply).error();
	}
	// The groups arrive on streams of their own, so after the reply this stream is only watched
	// for its end.
	if (failed.ok())
		failed = co_await stream.reader.closed();
	if (!failed) {
		stream.writer.abort(failed.error());
		co_return failed;
	}

	// The publisher has ended the subscription cleanly. It releases its stream as soon as its own
	// side has closed, which may stop ours before it is finished: that is no failure of the track.
	if (stream.writer.finish().ok())
		(void)co_await stream.writer.closed();
	co_return Result<void>();
}

} // namespace moq_lite::lite
