// lite::Subscriber, the subscribing half of a lite session: it publishes the peer's broadcasts into
// this side's consume origin and fills the tracks that local readers ask for. A plain record of
// shared handles; copies refer to the same session, origin, subscriptions and id counter.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/model/track.hpp"
#include "moq-lite/path.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace moq_lite::lite {

// The session's active subscriptions by id. Locked only for table work, never across a wait.
struct Subscriptions {
	std::mutex lock;
	std::unordered_map<uint64_t, TrackProducer> tracks;
};

struct Subscriber {
	// Without a consume origin the session takes no broadcasts from the peer.
	Subscriber(std::shared_ptr<Session> session, std::optional<OriginProducer> origin, uint64_t version);

	// The consume origin's root joined with the path; stops the program without a consume origin.
	Path full_path(const Path &path) const;
	// 0 for the session's first subscription, then 1, 2, ...; shared by every copy.
	uint64_t next_subscription_id() { return next_id->fetch_add(1, std::memory_order_relaxed); }

	std::shared_ptr<Session> session;
	std::optional<OriginProducer> origin;
	std::shared_ptr<Subscriptions> subscriptions;
	std::shared_ptr<std::atomic<uint64_t>> next_id;
	uint64_t version;
	// The buffer cap of every reader the half makes.
	size_t max_buffer = Reader::default_max_buffer;

	// The announce stream's broadcasts that are still active, by path as the peer announced it.
	using ActiveBroadcasts = std::map<Path, BroadcastProducer>;

	static Result<void> recv_announce(Subscriber &self, const Path &path, ActiveBroadcasts &active);
	static Task<void> run_broadcast(Subscriber self, BroadcastProducer broadcast, Path path);
	static Task<void> run_subscribe(Subscriber self, uint64_t id, Path path, TrackProducer track);
	static Task<Result<void>> subscribe_stream(Subscriber self, uint64_t id, Path path, Track track);
	static Task<void> recv_group(Subscriber self, std::unique_ptr<RecvStream> stream);
	static Task<Result<void>> recv_frames(Reader &reader, GroupProducer group);
};

} // namespace moq_lite::lite
