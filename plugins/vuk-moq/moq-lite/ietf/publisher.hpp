// The publishing half of a session: announces the publish origin's broadcasts, answers the peer's
// Subscribe and Fetch requests, and sends every accepted subscription group by group, each group
// on a subgroup stream of its own, at most two at a time.
#pragma once

#include "moq-lite/stream/writer.hpp"
#include "moq-lite/ietf/control.hpp"
#include "moq-lite/ietf/group.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/subscribe.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/publish/group-window.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace moq_lite::ietf {

class Publisher {
      public:
	// Without an origin the publisher offers nothing.
	Publisher(Control control, std::shared_ptr<moq_lite::Session> session, std::optional<OriginConsumer> origin);

	// The announce loop: PublishNamespace and PublishNamespaceDone for every change of the origin;
	// success once no announcement can come any more.
	static Task<Result<void>> run(Publisher self);

	// Handlers of the control reader; none waits. Errors are those of queuing a reply.
	Result<void> recv_subscribe(Subscribe message);
	Result<void> recv_unsubscribe(uint64_t request_id);
	Result<void> recv_fetch(Fetch message);
	Result<void> recv_publish_namespace_error(PublishNamespaceError message);
	Result<void> recv_publish_namespace_cancel(PublishNamespaceCancel message);

	// Sends one group on a new subgroup stream, left in `slot`; success once the stream closed
	// cleanly.
	static Task<Result<void>> write_group(std::shared_ptr<moq_lite::Session> session, GroupHeader header,
					      GroupConsumer group, uint8_t priority, std::shared_ptr<GroupStream> slot);

	// Subscriptions being served, for tests.
	size_t subscription_count() const;

      private:
	struct Subscription {
		// Released, it ends the serving task: nothing is ever sent on it.
		OneshotSender<> cancel;
		// Tells this subscription from a later one under the same request id.
		uint64_t serial = 0;
	};
	struct Subscriptions {
		std::mutex lock;
		std::unordered_map<uint64_t, Subscription> entries;
		uint64_t next_serial = 0;
	};

	static Task<void> serve_subscription(Control control, std::shared_ptr<moq_lite::Session> session,
					     std::shared_ptr<Subscriptions> subscriptions, uint64_t request_id,
					     uint64_t serial, TrackConsumer track, OneshotReceiver<> cancel);
	static Task<Result<void>> serve_subscription_loop(std::shared_ptr<moq_lite::Session> &session,
							  uint64_t request_id, TrackConsumer &track,
							  OneshotReceiver<> &cancel);
	static Task<void> serve_fetch(std::shared_ptr<moq_lite::Session> session, uint64_t request_id);
	static Task<Result<void>> write_fetch(moq_lite::Session &session, uint64_t request_id);

	Control control_;
	std::shared_ptr<moq_lite::Session> session_;
	std::shared_ptr<OriginConsumer> origin_;
	std::shared_ptr<Subscriptions> subscriptions_;
};

} // namespace moq_lite::ietf
