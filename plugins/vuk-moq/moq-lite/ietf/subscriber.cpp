// The subscribing half's tables: announced namespaces, pushed tracks, the peer's answers to our
// subscriptions, and the broadcast and subscription tasks.
#include "moq-lite/ietf/subscriber.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <utility>
#include <vector>

namespace moq_lite::ietf {

namespace {

// Forgets an alias only while it still names this request.
void forget_alias(SubscriberState &state, const SubscriberState::Subscription &entry, uint64_t request_id)
{
	// A subscription the peer has not answered yet has no alias to forget.
	if (!entry.track_alias)
		return;
	// The caller holds the lock. If alias 5 has since been assigned to request 8, dropping request
	// 4 leaves the entry alone and groups for 8 still arrive.
	auto alias = state.aliases.find(*entry.track_alias);
	if (alias != state.aliases.end() && alias->second == request_id)
		state.aliases.erase(alias);
}

} // namespace

// Copies share the origin and the tables through their pointers, so the tasks that take a
// Subscriber by value all work on the same state. An empty origin means that announcements and
// pushed tracks are refused.
Subscriber::Subscriber(Control control, std::shared_ptr<moq_lite::Session> session,
		       std::optional<OriginProducer> origin, size_t max_buffer)
    : control_(std::move(control)), session_(std::move(session)),
      origin_(std::make_shared<std::optional<OriginProducer>>(std::move(origin))),
      state_(std::make_shared<SubscriberState>()), max_buffer_(max_buffer)
{
}

std::string Subscriber::broadcast_text(const Path &path) const
{
	const Path root = *origin_ ? (*origin_)->root() : Path();
	return escaped(path_join(root, path).text());
}

// Each stream gets its own task, so a slow or failing group does not hold up the next. The loop
// ends only with an accept error, never with success.
Task<Result<void>> Subscriber::run(Subscriber self)
{
	for (;;) {
		auto accepted = co_await self.session_->accept_uni();
		if (!accepted)
			co_return std::move(accepted).error();
		spawn(recv_group(self, std::move(*accepted)));
	}
}

// Announcements of one path share a broadcast and are counted: a PublishNamespace and a Publish
// for the same path give a count of 2, and it takes two withdrawals to end it.
Result<BroadcastProducer> Subscriber::announce(const Path &path)
{
	if (!*origin_)
		return Error::InvalidRole;
	std::lock_guard guard(state_->lock);
	auto found = state_->broadcasts.find(path);
	if (found != state_->broadcasts.end()) {
		++found->second.count;
		return found->second.broadcast;
	}
	// The origin's lock is taken inside ours, never the other way round.
	auto [producer, consumer] = BroadcastProducer::new_pair();
	(*origin_)->publish_broadcast(path, std::move(consumer));
	// The lock is held from the lookup to here, so two announcements of a new path cannot both
	// publish it. The table, the task and the caller each get a handle to the same broadcast.
	state_->broadcasts.emplace(path, SubscriberState::Announced{producer, 1});
	log::debug(log::targets::ietf_subscriber, "announce", log::field("broadcast", broadcast_text(path)));
	spawn(run_broadcast(*this, path, producer));
	return producer;
}

// The peer is answered either way. A refusal is sent as code 400 with the error's text, and only
// the outcome of sending goes to keep_session.
Result<void> Subscriber::recv_publish_namespace(PublishNamespace message)
{
	auto announced = announce(message.track_namespace);
	if (announced)
		return keep_session(control_.send(PublishNamespaceOk{message.request_id}));
	return keep_session(control_.send(
		request_error<PublishNamespaceError>(message.request_id, 400, to_string(announced.error()))));
}

Result<void> Subscriber::recv_publish_namespace_done(Path path)
{
	// A relay may withdraw namespaces from a publishing session too; one that takes none has
	// nothing to withdraw, and ending the session would stop its publishing.
	if (!*origin_) {
		log::debug(log::targets::ietf_subscriber, "ignoring publish namespace done",
			   log::field("broadcast", escaped(path.text())));
		return {};
	}
	// A path that is not announced comes back as NotFound.
	return unannounce(path);
}

Result<void> Subscriber::unannounce(const Path &path)
{
	// Holds the entry past the lock's scope, so that the broadcast is closed with the lock
	// released.
	std::optional<SubscriberState::Announced> removed;
	{
		std::lock_guard guard(state_->lock);
		auto found = state_->broadcasts.find(path);
		if (found == state_->broadcasts.end())
			return Error::NotFound;
		// A count of 2 drops to 1 and the broadcast stays open; only the last withdrawal takes it
		// out of the table.
		if (--found->second.count == 0) {
			log::debug(log::targets::ietf_subscriber, "unannounced",
				   log::field("broadcast", broadcast_text(path)));
			removed = std::move(found->second);
			state_->broadcasts.erase(found);
		}
	}
	// Ended at once for every subscriber, as a lite session ends an unannounced broadcast; the
	// broadcast's own task would otherwise keep it until the session ends.
	if (removed)
		removed->broadcast.close();
	return {};
}

// Answers in the same way as recv_publish_namespace: what goes wrong in accept_publish reaches the
// peer as an error answer and does not end the session.
Result<void> Subscriber::recv_publish(Publish message)
{
	auto accepted = accept_publish(message);
	if (accepted)
		return keep_session(control_.send(
			PublishOk{message.request_id, true, 0, GroupOrder::Descending, FilterType::LargestObject}));
	return keep_session(
		control_.send(request_error<PublishError>(message.request_id, 400, to_string(accepted.error()))));
}

Result<void> Subscriber::accept_publish(const Publish &message)
{
	// Refused before any table work: a later PublishDone for this id must find nothing to withdraw.
	if (!*origin_)
		return Error::InvalidRole;
	// The producer goes into the table, where incoming groups find it, and the consumer into the
	// broadcast, where readers find it.
	auto [producer, consumer] = Track{message.track_name, 0}.produce();
	{
		// This block has to end before announce, which takes the same lock.
		std::lock_guard guard(state_->lock);
		if (state_->subscriptions.contains(message.request_id))
			return Error::Duplicate;
		state_->subscriptions.emplace(
			message.request_id,
			SubscriberState::Subscription{message.track_alias, producer, state_->next_serial++});
		// Recorded, so that the peer's groups find the track by its alias.
		state_->aliases.insert_or_assign(message.track_alias, message.request_id);
		// Remembers which namespace to withdraw when PublishDone arrives, since that message
		// carries only the request id.
		state_->publishes.insert_or_assign(message.request_id, message.track_namespace);
	}
	// Adds one to the namespace's count; recv_publish_done takes it back.
	auto broadcast = announce(message.track_namespace);
	if (!broadcast)
		return std::move(broadcast).error();
	if (!broadcast->insert_track(consumer))
		log::warn(log::targets::ietf_subscriber, "track already exists, replacing it",
			  log::field("track", escaped(message.track_name)));
	return {};
}

// An answer for an id no longer in the table is ignored without error, since the subscription may
// have been cancelled while the answer was on its way.
Result<void> Subscriber::recv_subscribe_ok(uint64_t request_id, uint64_t track_alias)
{
	std::lock_guard guard(state_->lock);
	auto found = state_->subscriptions.find(request_id);
	if (found == state_->subscriptions.end())
		return {};
	found->second.track_alias = track_alias;
	// The newest request takes over an alias already in use, which is why forget_alias checks the
	// owner before erasing.
	state_->aliases.insert_or_assign(track_alias, request_id);
	return {};
}

// The track's readers see Cancel, not the peer's code or reason. An unknown id is ignored, as in
// recv_subscribe_ok.
Result<void> Subscriber::recv_subscribe_error(SubscribeError message)
{
	std::optional<SubscriberState::Subscription> removed;
	{
		std::lock_guard guard(state_->lock);
		auto found = state_->subscriptions.find(message.request_id);
		if (found == state_->subscriptions.end())
			return {};
		forget_alias(*state_, found->second, message.request_id);
		removed = std::move(found->second);
		state_->subscriptions.erase(found);
	}
	removed->track.abort(Error::Cancel);
	return {};
}

// Serves both kinds of track: one we subscribed to has only a subscription entry, while one the
// peer pushed also has a namespace to withdraw. Both are taken out under the lock and acted on
// after it.
Result<void> Subscriber::recv_publish_done(PublishDone message)
{
	std::optional<SubscriberState::Subscription> removed;
	std::optional<Path> published;
	{
		std::lock_guard guard(state_->lock);
		auto found = state_->subscriptions.find(message.request_id);
		if (found != state_->subscriptions.end()) {
			forget_alias(*state_, found->second, message.request_id);
			removed = std::move(found->second);
			state_->subscriptions.erase(found);
		}
		auto publish = state_->publishes.find(message.request_id);
		if (publish != state_->publishes.end()) {
			published = std::move(publish->second);
			state_->publishes.erase(publish);
		}
	}
	// The track finishes rather than aborts, and does so before its namespace is withdrawn, which
	// may close the whole broadcast.
	if (removed)
		removed->track.finish();
	if (published)
		return recv_publish_namespace_done(std::move(*published));
	return {};
}

// The tables are swapped into locals, so tracks are aborted and handles dropped without the lock
// held.
void Subscriber::close()
{
	std::unordered_map<uint64_t, SubscriberState::Subscription> subscriptions;
	std::unordered_map<Path, SubscriberState::Announced> broadcasts;
	{
		std::lock_guard guard(state_->lock);
		// Tells a run_broadcast still waiting for a request id not to add a subscription to the
		// emptied table.
		state_->closed = true;
		subscriptions.swap(state_->subscriptions);
		broadcasts.swap(state_->broadcasts);
		state_->aliases.clear();
		state_->publishes.clear();
	}
	// Tracks that the peer ended are no longer in the table and keep their outcome.
	for (auto &[request_id, entry] : subscriptions)
		entry.track.abort(Error::Cancel);
}

void Subscriber::remove_subscription(uint64_t request_id, uint64_t serial)
{
	// Declared before the guard so that it is destroyed after it: the track's handle is let go
	// once the lock is free.
	std::optional<SubscriberState::Subscription> removed;
	std::lock_guard guard(state_->lock);
	auto found = state_->subscriptions.find(request_id);
	// A later subscription may hold the id now; only this task's own entry is its to remove.
	if (found == state_->subscriptions.end() || found->second.serial != serial)
		return;
	forget_alias(*state_, found->second, request_id);
	removed = std::move(found->second);
	state_->subscriptions.erase(found);
}

// Serves one announced broadcast: each track its readers request becomes a subscription with a
// task of its own.
Task<void> Subscriber::run_broadcast(Subscriber self, Path path, BroadcastProducer broadcast)
{
	for (;;) {
		auto session_closed = self.session_->closed();
		auto unused = broadcast.unused();
		auto requested = broadcast.requested_track();
		auto woken = co_await select(Order::Random, session_closed, unused, requested);
		// Index 2 is a requested track; 0 and 1 mean that the session closed or the broadcast has
		// no users left, and either ends the task.
		if (woken.index() != 2)
			co_return;
		auto track = std::move(woken.template get<2>());
		if (!track)
			co_return;
		// Waited for without the lock, so the session may close in the meantime; hence the check
		// of closed below.
		auto id = co_await self.control_.next_request_id();
		if (!id) {
			log::debug(log::targets::ietf_subscriber, "error running broadcast",
				   log::field("err", to_string(id.error())));
			co_return;
		}
		// Outlives the guard, so an entry that already held this id is destroyed after the lock is
		// released.
		std::optional<SubscriberState::Subscription> replaced;
		{
			std::lock_guard guard(self.state_->lock);
			if (self.state_->closed) {
				track->abort(Error::Cancel);
				co_return;
			}
			// Serials come from one counter shared with accept_publish, so an entry is told from a
			// later one under the same request id.
			const uint64_t serial = self.state_->next_serial++;
			auto &entry = self.state_->subscriptions[*id];
			replaced = std::exchange(entry, SubscriberState::Subscription{std::nullopt, *track, serial});
			// Started only once the entry is in the table, so that the peer's answer and the
			// task's own removal can find it. The entry keeps a copy of the track and the task
			// takes the original.
			spawn(run_subscribe(self, *id, serial, path, std::move(*track)));
		}
	}
}

// Sends the request, then waits until the track is unused or the session closes. The peer's
// answers do not pass through here; they act on the table entry.
Task<void> Subscriber::run_subscribe(Subscriber self, uint64_t request_id, uint64_t serial, Path path,
				     TrackProducer track)
{
	Subscribe subscribe;
	subscribe.request_id = request_id;
	subscribe.track_namespace = path;
	subscribe.track_name = track.track().name;
	subscribe.subscriber_priority = track.track().priority;
	subscribe.group_order = GroupOrder::Descending;
	subscribe.filter_type = FilterType::LargestObject;
	auto sent = self.control_.send(subscribe);
	if (!sent) {
		log::debug(log::targets::ietf_subscriber, "error running subscribe",
			   log::field("err", to_string(sent.error())), log::field("id", request_id));
		// A request too large to send fails with that, so its readers learn why.
		if (sent.error() == Error::TooLarge)
			track.abort(Error::TooLarge);
		// This task's handle is dropped first and the table's copy with the removal. Errors other
		// than TooLarge abort nothing here.
		track = TrackProducer();
		self.remove_subscription(request_id, serial);
		co_return;
	}
	const std::string broadcast = self.broadcast_text(path);
	const std::string name = escaped(track.track().name);
	log::info(log::targets::ietf_subscriber, "subscribe started", log::field("id", request_id),
		  log::field("broadcast", broadcast), log::field("track", name));

	// Index 0 means the track has no readers left, 1 that the session closed.
	auto woken = co_await select(Order::Random, track.unused(), self.session_->closed());
	log::info(log::targets::ietf_subscriber, "subscribe cancelled", log::field("id", request_id),
		  log::field("broadcast", broadcast), log::field("track", name));
	// Has to be found out before the removal below. If PublishDone finished the track and the
	// session then closes, the entry is gone and the index is 1, so no abort follows; with the
	// entry still there, the track is aborted.
	bool still_subscribed = false;
	{
		std::lock_guard guard(self.state_->lock);
		auto found = self.state_->subscriptions.find(request_id);
		still_subscribed = found != self.state_->subscriptions.end() && found->second.serial == serial;
	}
	// At the session's end a track that the peer already ended keeps its outcome.
	if (woken.index() == 0 || still_subscribed)
		track.abort(Error::Cancel);
	// Does nothing when the entry is already gone or the id now belongs to another serial.
	self.remove_subscription(request_id, serial);
}

} // namespace moq_lite::ietf
