// Origins: the directory of the broadcasts that one side of a session offers or receives, a tree of
// nodes by path segment. Publishing announces a broadcast to every consumer whose prefix covers its
// path; the newest publisher at a path is served and older ones wait as backups. A consumer hears
// of the broadcasts already there, then of every change, in order.
#pragma once

#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/path.hpp"
#include "moq-lite/runtime/channel.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace moq_lite {

// With a broadcast: available at the path; without: nothing is available there any more. The path
// is relative to the consumer's root.
struct Announcement {
	Path path;
	std::optional<BroadcastConsumer> broadcast;
};

class OriginProducer;
class OriginConsumer;

namespace detail {
struct OriginNode;
using OriginNodes = std::vector<std::pair<Path, std::shared_ptr<OriginNode>>>;
// The nodes in use at and below the producer's nodes; shows that empty nodes go away.
size_t origin_node_count(const OriginProducer &producer);
} // namespace detail

class OriginProducer {
      public:
	// An empty origin.
	OriginProducer();

	const Path &root() const { return root_; }

	OriginConsumer consume() const;
	// False, and the broadcast released, when the path lies outside what this producer may publish.
	// The broadcast is withdrawn once it reports closed.
	bool publish_broadcast(std::string_view path, BroadcastConsumer broadcast);
	bool publish_broadcast(const Path &path, BroadcastConsumer broadcast);
	// The broadcast served at exactly this path.
	std::optional<BroadcastConsumer> consume_broadcast(std::string_view path) const;

      private:
	friend size_t detail::origin_node_count(const OriginProducer &producer);

	detail::OriginNodes nodes_;
	Path root_;
};

// A new origin's producer with a consumer of it.
std::pair<OriginProducer, OriginConsumer> origin_new_pair();

class OriginConsumer {
      public:
	using Announced = Receiver<Announcement>::Recv;

	OriginConsumer(OriginConsumer &&other) noexcept = default;
	OriginConsumer &operator=(OriginConsumer &&other) noexcept;
	~OriginConsumer();

	const Path &root() const { return root_; }
	uint64_t id() const { return id_; }

	// The next announcement; the broadcasts present at creation come first.
	Announced announced() { return announcements_.recv(); }
	std::optional<Announcement> try_announced() { return announcements_.try_recv(); }
	// The broadcast served at exactly this path.
	std::optional<BroadcastConsumer> consume_broadcast(const Path &path) const;
	// A consumer that sees only what lies under these prefixes and under this consumer's own view;
	// nothing when that is empty.
	std::optional<OriginConsumer> consume_prefix(const std::vector<Path> &prefixes) const;

      private:
	friend class OriginProducer;
	// Every node of the list already carries a hold for this consumer.
	OriginConsumer(detail::OriginNodes nodes, Path root);
	void release();

	detail::OriginNodes nodes_;
	Path root_;
	Receiver<Announcement> announcements_;
	uint64_t id_ = 0;
};

} // namespace moq_lite
