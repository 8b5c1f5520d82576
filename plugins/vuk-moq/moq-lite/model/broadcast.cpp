// Broadcasts: inserted and requested tracks, the request queue and its clean-up, and the release of
// the last producer copy.
#include "moq-lite/model/broadcast.hpp"

#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <vector>

namespace moq_lite {

namespace detail {

// Joins the producers and consumers of a broadcast through two name maps under one lock, a closed
// flag and a request queue. A subscription looks for a published track, then for a pending
// request, and otherwise creates a track, queues it to the producers and starts a task that
// forgets it once unread. Producer copies share this core, while consumers hold just the map
// state, a flag reader and a queue sender, so they do not delay the teardown that follows the last
// producer copy. Tracks taken out of the maps are released after the lock is dropped.
struct BroadcastProducerCore {
	BroadcastProducerCore() : state(std::make_shared<BroadcastState>()), closed(make_cell<bool>(false).first)
	{
		auto [sender, receiver] = multi_channel<TrackProducer>();
		requests = std::move(sender);
		queue = std::move(receiver);
	}
	BroadcastProducerCore(const BroadcastProducerCore &) = delete;
	BroadcastProducerCore &operator=(const BroadcastProducerCore &) = delete;

	// The last producer copy is gone.
	~BroadcastProducerCore()
	{
		// Closed before it is drained, so that a request arriving during the loop is refused by
		// send() and not left behind unanswered.
		queue.close();
		while (auto request = queue.try_recv())
			request->abort(Error::Cancel);
		std::map<std::string, TrackConsumer, std::less<>> published;
		std::map<std::string, TrackProducer, std::less<>> requested;
		{
			// A subscriber sends and records its request under this same lock. Once the queue is
			// closed and the maps are swapped out, no new entry can therefore appear in requested.
			std::lock_guard guard(state->lock);
			published.swap(state->published);
			requested.swap(state->requested);
		}
		// The tracks go outside the lock; the flag's last writer goes with the members, waking
		// every consumer waiting in closed().
	}

	std::shared_ptr<BroadcastState> state;
	CellWriter<bool> closed;
	Sender<TrackProducer> requests;
	MultiReceiver<TrackProducer> queue;
};

namespace {

// Forgets a requested track once nobody reads it, so a later subscriber asks again.
Task<void> forget_when_unused(TrackProducer track, std::shared_ptr<BroadcastState> state)
{
	// The task holds the state and not the core, so waiting here does not keep the broadcast's
	// producer side alive.
	auto unused = track.unused();
	co_await std::move(unused);
	std::optional<TrackProducer> forgotten;
	{
		std::lock_guard guard(state->lock);
		auto found = state->requested.find(track.track().name);
		// insert_track or the teardown may have removed the entry already. If one is found, it is
		// this track: a published name is not requested again, and a pending name is not requested
		// twice.
		if (found != state->requested.end()) {
			forgotten.emplace(std::move(found->second));
			state->requested.erase(found);
		}
	}
}

} // namespace

} // namespace detail

BroadcastProducer::BroadcastProducer() : core_(std::make_shared<detail::BroadcastProducerCore>()) {}

std::pair<BroadcastProducer, BroadcastConsumer> BroadcastProducer::new_pair()
{
	BroadcastProducer producer;
	BroadcastConsumer consumer = producer.consume();
	return {std::move(producer), std::move(consumer)};
}

BroadcastConsumer BroadcastProducer::consume() const
{
	invariant(static_cast<bool>(core_), "consume on a released broadcast producer");
	return BroadcastConsumer(core_->state, core_->closed.subscribe(), core_->requests);
}

bool BroadcastProducer::insert_track(const TrackConsumer &track)
{
	invariant(static_cast<bool>(core_), "insert_track on a released broadcast producer");
	std::optional<TrackConsumer> replaced;
	std::optional<TrackProducer> superseded;
	auto &state = *core_->state;
	{
		std::lock_guard guard(state.lock);
		// try_emplace leaves an existing entry alone, so the old track can be moved out and kept
		// until the lock is released.
		auto [published, inserted] = state.published.try_emplace(track.track().name, track);
		if (!inserted)
			replaced.emplace(std::exchange(published->second, track));
		// Existing readers of a requested track keep it; new subscribers get the inserted one.
		auto requested = state.requested.find(track.track().name);
		if (requested != state.requested.end()) {
			superseded.emplace(std::move(requested->second));
			state.requested.erase(requested);
		}
	}
	// Inserting "video" into an empty broadcast gives true; inserting it again, or after a
	// consumer requested it, gives false although the new track is in place.
	return !replaced && !superseded;
}

BroadcastProducer::RequestedTrack BroadcastProducer::requested_track()
{
	invariant(static_cast<bool>(core_), "requested_track on a released broadcast producer");
	return core_->queue.recv();
}

void BroadcastProducer::close()
{
	invariant(static_cast<bool>(core_), "close on a released broadcast producer");
	core_->closed.set_if_changed(true);
}

CellWriter<bool>::Unused BroadcastProducer::unused() const
{
	invariant(static_cast<bool>(core_), "unused on a released broadcast producer");
	return core_->closed.unused();
}

// Lookup, sending and recording form one step under the lock, so two consumers asking for the same
// missing name share one track and one request. Published tracks are looked up first and win over
// requested ones.
TrackConsumer BroadcastConsumer::subscribe_track(const Track &track)
{
	invariant(static_cast<bool>(state_), "subscribe_track on a released broadcast consumer");
	std::optional<TrackProducer> watched;
	std::optional<TrackProducer> refused;
	std::optional<TrackConsumer> subscribed;
	{
		std::lock_guard guard(state_->lock);
		if (auto published = state_->published.find(track.name); published != state_->published.end())
			return published->second;
		if (auto requested = state_->requested.find(track.name); requested != state_->requested.end())
			return requested->second.consume();
		auto [producer, consumer] = track.produce();
		// This reader exists before the watcher starts, so the new track is not taken for unused
		// while the call is still running.
		subscribed.emplace(std::move(consumer));
		// The name is recorded only when the queue accepted the request; otherwise later
		// subscribers would join a track that nobody is going to fill.
		if (requests_.send(producer)) {
			state_->requested.emplace(track.name, producer);
			watched.emplace(std::move(producer));
		} else {
			refused.emplace(std::move(producer));
		}
	}
	if (refused)
		refused->abort(Error::Cancel); // no producer is left to take the request
	// Started after the lock is released, because the watcher takes the same lock to remove the
	// entry. It owns a producer handle of its own, so the track can be watched even after the map
	// entry is gone.
	if (watched)
		spawn_on(Runtime::library(), detail::forget_when_unused(std::move(*watched), state_));
	return std::move(*subscribed);
}

} // namespace moq_lite
