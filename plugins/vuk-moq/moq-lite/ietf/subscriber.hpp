// The subscribing half of a session: the peer's announced namespaces and published tracks become
// broadcasts and tracks of the consume origin, tracks that local readers ask for become Subscribe
// requests, and the peer's subgroup streams fill the subscribed tracks frame by frame.
#pragma once

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/ietf/control.hpp"
#include "moq-lite/ietf/group.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/subscribe.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace moq_lite::ietf {

// The most payload bytes one read asks for, whatever size an object declares.
inline constexpr size_t max_object_read = size_t(1) << 20;

struct SubscriberState {
	struct Subscription {
		std::optional<uint64_t> track_alias;
		TrackProducer track;
		// Tells this subscription from a later one under the same request id.
		uint64_t serial = 0;
	};
	struct Announced {
		BroadcastProducer broadcast;
		uint64_t count = 1;
	};

	std::mutex lock;
	std::unordered_map<uint64_t, Subscription> subscriptions;
	std::unordered_map<uint64_t, uint64_t> aliases; // track alias to request id
	std::unordered_map<Path, Announced> broadcasts;
	std::unordered_map<uint64_t, Path> publishes; // a Publish's request id to its namespace
	uint64_t next_serial = 0;
	// Once the session is over nothing new is recorded.
	bool closed = false;
};

class Subscriber {
      public:
	// Without an origin every announcement is refused with InvalidRole.
	// Every group stream's reader holds at most max_buffer bytes.
	Subscriber(Control control, std::shared_ptr<moq_lite::Session> session, std::optional<OriginProducer> origin,
		   size_t max_buffer = Reader::default_max_buffer);

	// The accept loop: one task per incoming unidirectional stream; ends only with an error.
	static Task<Result<void>> run(Subscriber self);

	// Handlers of the control reader; none waits.
	Result<void> recv_publish_namespace(PublishNamespace message);
	Result<void> recv_publish_namespace_done(Path path);
	Result<void> recv_publish(Publish message);
	Result<void> recv_subscribe_ok(uint64_t request_id, uint64_t track_alias);
	Result<void> recv_subscribe_error(SubscribeError message);
	Result<void> recv_publish_done(PublishDone message);

	// The broadcast of a namespace, made and published on its first announcement.
	Result<BroadcastProducer> announce(const Path &path);

	// The session is over: every remote track ends with Cancel and every broadcast is released, so
	// that no reader waits on a peer that is gone.
	void close();

	// One incoming unidirectional stream: a subgroup stream fills one group of a subscribed track.
	static Task<void> recv_group(Subscriber self, std::unique_ptr<RecvStream> stream);
	// The objects of one subgroup stream; success when the group ended cleanly.
	static Task<Result<void>> recv_objects(Reader &reader, const GroupHeader &header, GroupProducer group);

	const std::shared_ptr<SubscriberState> &state() const { return state_; }

      private:
	static Task<void> run_broadcast(Subscriber self, Path path, BroadcastProducer broadcast);
	static Task<void> run_subscribe(Subscriber self, uint64_t request_id, uint64_t serial, Path path,
					TrackProducer track);
	static Task<Result<void>> skip_extensions(Reader &reader, uint64_t length);
	// The group a subgroup header opens, found through the alias and subscription tables.
	Result<GroupProducer> open_group(const GroupHeader &header);
	// Records a pushed track in the tables and its broadcast; nothing is recorded when it is refused.
	Result<void> accept_publish(const Publish &message);
	// Withdraws one announcement of the namespace; the entry goes when none is left.
	Result<void> unannounce(const Path &path);
	void remove_subscription(uint64_t request_id, uint64_t serial);
	std::string broadcast_text(const Path &path) const;

	Control control_;
	std::shared_ptr<moq_lite::Session> session_;
	std::shared_ptr<std::optional<OriginProducer>> origin_;
	std::shared_ptr<SubscriberState> state_;
	size_t max_buffer_;
};

} // namespace moq_lite::ietf
