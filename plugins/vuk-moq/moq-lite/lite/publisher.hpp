// lite::Publisher, the publishing half of a lite session: it serves this side's publish origin to
// the peer. A plain record of shared handles; copies refer to the same session, origin and queue.
#pragma once

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/lite/priority.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/transport/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace moq_lite::lite {

struct Publisher {
	// Without a publish origin the publisher serves an empty one in which nothing is ever announced.
	Publisher(std::shared_ptr<Session> session, std::optional<OriginConsumer> origin, uint64_t version);

	std::shared_ptr<Session> session;
	// Answers every announce and subscribe request, with paths relative to its root.
	std::shared_ptr<OriginConsumer> origin;
	// New per session; ranks every group stream the session sends.
	PriorityQueue queue;
	uint64_t version;
	// The buffer cap of every reader the half makes.
	size_t max_buffer = Reader::default_max_buffer;

	// The tasks that serve the peer's requests; each takes copies of what it needs.
	static Task<void> run_announce(Stream stream, Path prefix, OriginConsumer consumer);
	static Task<void> serve_subscription(Publisher self, lite::Subscribe subscribe, Stream stream,
					     std::optional<BroadcastConsumer> broadcast);
	static Task<Result<void>> serve_groups(TrackConsumer &track, uint64_t id, uint8_t priority,
					       std::shared_ptr<Session> session, PriorityQueue queue);
};

} // namespace moq_lite::lite
