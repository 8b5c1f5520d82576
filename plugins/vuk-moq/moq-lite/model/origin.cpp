// Origins: the node tree, publishing and withdrawing under the node locks, the reports to the
// consumer tables up the tree, consumer snapshots and prefix views, and pruning of empty nodes.
//
// Locks go one way: node locks from a pair's node downwards, a node's table only while its node is
// held, tables from a broadcast's node upwards. Nothing waits under them: queues are unbounded.
#include "moq-lite/model/origin.hpp"

#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace moq_lite {

namespace detail {

struct OriginEntry {
	Path path; // the origin's root joined with the published path
	BroadcastConsumer active;
	std::vector<BroadcastConsumer> backup; // oldest first
};

struct OriginRegistration {
	Path root;
	Sender<Announcement> queue;
};

struct OriginConsumerTable {
	explicit OriginConsumerTable(std::shared_ptr<OriginConsumerTable> parent_table)
	    : parent(std::move(parent_table))
	{
	}

	std::mutex lock;
	std::unordered_map<uint64_t, OriginRegistration> entries;
	const std::shared_ptr<OriginConsumerTable> parent;
};

struct OriginNode {
	OriginNode(std::weak_ptr<OriginNode> parent_node, std::string segment,
		   std::shared_ptr<OriginConsumerTable> parent_table)
	    : consumers(std::make_shared<OriginConsumerTable>(std::move(parent_table))), parent(std::move(parent_node)),
	      name(std::move(segment))
	{
	}
	OriginNode(const OriginNode &) = delete;
	OriginNode &operator=(const OriginNode &) = delete;
	~OriginNode();

	std::mutex lock;
	std::optional<OriginEntry> broadcast;
	std::map<std::string, std::shared_ptr<OriginNode>, std::less<>> nested;
	const std::shared_ptr<OriginConsumerTable> consumers;
	// Where this node hangs, for pruning it once empty.
	const std::weak_ptr<OriginNode> parent;
	const std::string name;
	// Consumers whose view starts here, and prefix walks about to hand this node to one.
	size_t holds = 0;
};

// Peers choose the paths, so a branch may be very deep: children go one at a time, not by
// recursion. A child that someone else still holds keeps its own subtree.
OriginNode::~OriginNode()
{
	std::vector<std::shared_ptr<OriginNode>> pending;
	for (auto &[segment, child] : nested)
		pending.push_back(std::move(child));
	nested.clear();
	while (!pending.empty()) {
		std::shared_ptr<OriginNode> node = std::move(pending.back());
		pending.pop_back();
		if (node.use_count() != 1)
			continue;
		std::lock_guard guard(node->lock);
		for (auto &[segment, child] : node->nested)
			pending.push_back(std::move(child));
		node->nested.clear();
	}
}

namespace {

std::atomic<uint64_t> next_consumer_id{0};

// The segments of a normal path, one at a time.
class Segments {
      public:
	explicit Segments(std::string_view path) : rest_(path) {}
	std::optional<std::string_view> next()
	{
		if (rest_.empty())
			return std::nullopt;
		const size_t slash = rest_.find('/');
		const std::string_view segment = rest_.substr(0, slash);
		rest_ = slash == std::string_view::npos ? std::string_view() : rest_.substr(slash + 1);
		return segment;
	}

      private:
	std::string_view rest_;
};

// The caller holds the node's lock.
std::shared_ptr<OriginNode> child_of(const std::shared_ptr<OriginNode> &node, std::string_view segment, bool create)
{
	auto found = node->nested.find(segment);
	if (found != node->nested.end())
		return found->second;
	if (!create)
		return nullptr;
	auto child = std::make_shared<OriginNode>(node, std::string(segment), node->consumers);
	node->nested.emplace(std::string(segment), child);
	return child;
}

// The caller holds the node's lock.
bool is_empty(OriginNode &node)
{
	if (node.broadcast || !node.nested.empty() || node.holds != 0)
		return false;
	std::lock_guard guard(node.consumers->lock);
	return node.consumers->entries.empty();
}

struct LockedNode {
	std::shared_ptr<OriginNode> node;
	std::unique_lock<std::mutex> guard;
};

// Locks the node, then every node along the rest of the path, keeping them all locked. False when
// a child is missing and not to be created; the nodes reached stay locked.
bool lock_path(std::vector<LockedNode> &locked, std::shared_ptr<OriginNode> from, std::string_view rest, bool create)
{
	std::unique_lock guard(from->lock);
	locked.push_back({std::move(from), std::move(guard)});
	Segments segments(rest);
	while (auto segment = segments.next()) {
		auto child = child_of(locked.back().node, *segment, create);
		if (!child)
			return false;
		std::unique_lock child_guard(child->lock);
		locked.push_back({std::move(child), std::move(child_guard)});
	}
	return true;
}

// Unlocks from the deepest node up, removing each child that is empty by then.
void unlock_pruning(std::vector<LockedNode> &locked)
{
	while (locked.size() > 1) {
		LockedNode &child = locked.back();
		OriginNode &parent = *locked[locked.size() - 2].node;
		if (is_empty(*child.node)) {
			auto found = parent.nested.find(child.node->name);
			if (found != parent.nested.end() && found->second == child.node)
				parent.nested.erase(found);
		}
		locked.pop_back();
	}
	locked.clear();
}

// Walks down through existing children, one lock at a time; null when a child is missing.
std::shared_ptr<OriginNode> find_node(std::shared_ptr<OriginNode> node, std::string_view rest,
				      std::unique_lock<std::mutex> &guard)
{
	guard = std::unique_lock(node->lock);
	Segments segments(rest);
	while (auto segment = segments.next()) {
		auto child = child_of(node, *segment, false);
		if (!child)
			return nullptr;
		std::unique_lock child_guard(child->lock);
		guard = std::move(child_guard);
		node = std::move(child);
	}
	return node;
}

Path relative_to(const Path &full, const Path &root)
{
	auto relative = full.strip_prefix(root);
	invariant(relative.has_value(), "announced path outside the consumer's root");
	return std::move(*relative);
}

void announce(OriginRegistration &registration, Path path, std::optional<BroadcastConsumer> broadcast)
{
	const bool queued = registration.queue.send(Announcement{std::move(path), std::move(broadcast)});
	invariant(queued, "consumer closed");
}

// Reports a change at a node to its table and every table above it. The node is locked; each
// table stays locked until the ones above it have been told.
void report(const std::shared_ptr<OriginConsumerTable> &table, const Path &full, bool ended,
	    const BroadcastConsumer *active)
{
	std::vector<std::unique_lock<std::mutex>> guards;
	for (OriginConsumerTable *at = table.get(); at; at = at->parent.get()) {
		guards.emplace_back(at->lock);
		for (auto &[id, registration] : at->entries) {
			Path path = relative_to(full, registration.root);
			if (ended)
				announce(registration, path, std::nullopt);
			if (active)
				announce(registration, std::move(path), *active);
		}
	}
	// Released from the top down: the opposite of the order they were taken in.
	while (!guards.empty())
		guards.pop_back();
}

// Queues one active announcement for every broadcast at and below the locked node, the node's own
// first, each child locked while it is visited.
void snapshot(OriginNode &top, const Path &root, Sender<Announcement> &queue)
{
	auto announce_entry = [&](OriginNode &node) {
		if (!node.broadcast)
			return;
		const bool queued =
			queue.send(Announcement{relative_to(node.broadcast->path, root), node.broadcast->active});
		invariant(queued, "consumer closed");
	};
	struct Visit {
		OriginNode *node;
		std::unique_lock<std::mutex> guard;
		std::map<std::string, std::shared_ptr<OriginNode>, std::less<>>::iterator next;
	};
	announce_entry(top);
	std::vector<Visit> stack;
	stack.push_back({&top, {}, top.nested.begin()});
	while (!stack.empty()) {
		Visit &visit = stack.back();
		if (visit.next == visit.node->nested.end()) {
			stack.pop_back();
			continue;
		}
		OriginNode &child = *visit.next->second;
		++visit.next;
		std::unique_lock guard(child.lock);
		announce_entry(child);
		stack.push_back({&child, std::move(guard), child.nested.begin()});
	}
}

void publish_at(const std::shared_ptr<OriginNode> &node, const Path &rest, const Path &full,
		const BroadcastConsumer &broadcast)
{
	std::vector<LockedNode> locked;
	lock_path(locked, node, rest.text(), true);
	OriginNode &target = *locked.back().node;
	if (!target.broadcast) {
		target.broadcast.emplace(OriginEntry{full, broadcast, {}});
		report(target.consumers, full, false, &target.broadcast->active);
	} else {
		OriginEntry &entry = *target.broadcast;
		entry.backup.push_back(std::move(entry.active));
		entry.active = broadcast;
		report(target.consumers, full, true, &entry.active);
	}
	unlock_pruning(locked);
}

void withdraw(const std::shared_ptr<OriginNode> &node, const Path &rest, const Path &full,
	      const BroadcastConsumer &broadcast)
{
	// Released after the locks.
	std::optional<BroadcastConsumer> dropped;
	std::optional<OriginEntry> removed;
	std::vector<LockedNode> locked;
	if (lock_path(locked, node, rest.text(), false) && locked.back().node->broadcast) {
		OriginNode &target = *locked.back().node;
		OriginEntry &entry = *target.broadcast;
		auto backup =
			std::find_if(entry.backup.begin(), entry.backup.end(),
				     [&](const BroadcastConsumer &candidate) { return candidate.is_clone(broadcast); });
		if (backup != entry.backup.end()) {
			dropped.emplace(std::move(*backup));
			entry.backup.erase(backup);
		} else {
			invariant(entry.active.is_clone(broadcast), "entry.active.is_clone(&broadcast)");
			if (!entry.backup.empty()) {
				// The most recently published survivor takes over.
				dropped.emplace(std::exchange(entry.active, std::move(entry.backup.back())));
				entry.backup.pop_back();
				report(target.consumers, full, true, &entry.active);
			} else {
				removed = std::move(target.broadcast);
				target.broadcast.reset();
				report(target.consumers, full, true, nullptr);
			}
		}
	}
	unlock_pruning(locked);
}

Task<void> withdraw_when_closed(std::shared_ptr<OriginNode> node, Path full, Path rest, BroadcastConsumer broadcast)
{
	auto closed = broadcast.closed();
	co_await std::move(closed);
	withdraw(node, rest, full, broadcast);
}

// The caller holds no lock; drops one hold on the node and removes it, and then each parent, while
// they are left empty.
void release_and_prune(std::shared_ptr<OriginNode> node, std::optional<uint64_t> consumer)
{
	{
		std::lock_guard guard(node->lock);
		if (consumer) {
			std::lock_guard table_guard(node->consumers->lock);
			const bool removed = node->consumers->entries.erase(*consumer) == 1;
			invariant(removed, "consumer not found");
		}
		--node->holds;
	}
	for (;;) {
		std::shared_ptr<OriginNode> parent = node->parent.lock();
		if (!parent)
			return;
		{
			std::lock_guard parent_guard(parent->lock);
			std::lock_guard guard(node->lock);
			auto found = parent->nested.find(node->name);
			if (found == parent->nested.end() || found->second != node || !is_empty(*node))
				return;
			parent->nested.erase(found);
		}
		node = std::move(parent);
	}
}

void hold(const std::shared_ptr<OriginNode> &node)
{
	std::lock_guard guard(node->lock);
	++node->holds;
}

} // namespace

size_t origin_node_count(const OriginProducer &producer)
{
	size_t count = 0;
	for (const auto &pair : producer.nodes_) {
		std::vector<std::shared_ptr<OriginNode>> pending{pair.second};
		while (!pending.empty()) {
			auto node = std::move(pending.back());
			pending.pop_back();
			std::lock_guard guard(node->lock);
			++count;
			for (const auto &[segment, child] : node->nested)
				pending.push_back(child);
		}
	}
	return count;
}

} // namespace detail

OriginProducer::OriginProducer()
{
	nodes_.emplace_back(Path(),
			    std::make_shared<detail::OriginNode>(std::weak_ptr<detail::OriginNode>(), "", nullptr));
}

std::pair<OriginProducer, OriginConsumer> origin_new_pair()
{
	OriginProducer producer;
	OriginConsumer consumer = producer.consume();
	return {std::move(producer), std::move(consumer)};
}

OriginConsumer OriginProducer::consume() const
{
	for (const auto &pair : nodes_)
		detail::hold(pair.second);
	return OriginConsumer(nodes_, root_);
}

bool OriginProducer::publish_broadcast(std::string_view path, BroadcastConsumer broadcast)
{
	return publish_broadcast(Path(path), std::move(broadcast));
}

bool OriginProducer::publish_broadcast(const Path &path, BroadcastConsumer broadcast)
{
	for (const auto &[prefix, node] : nodes_) {
		auto rest = path.strip_prefix(prefix);
		if (!rest)
			continue;
		Path full = path_join(root_, path);
		detail::publish_at(node, *rest, full, broadcast);
		spawn_on(Runtime::library(),
			 detail::withdraw_when_closed(node, std::move(full), std::move(*rest), std::move(broadcast)));
		return true;
	}
	return false;
}

namespace {

std::optional<BroadcastConsumer> consume_at(const detail::OriginNodes &nodes, const Path &path)
{
	for (const auto &[prefix, node] : nodes) {
		auto rest = path.strip_prefix(prefix);
		if (!rest)
			continue;
		// Only the first pair that covers the path is asked.
		std::unique_lock<std::mutex> guard;
		auto found = detail::find_node(node, rest->text(), guard);
		if (!found || !found->broadcast)
			return std::nullopt;
		return found->broadcast->active;
	}
	return std::nullopt;
}

} // namespace

std::optional<BroadcastConsumer> OriginProducer::consume_broadcast(std::string_view path) const
{
	return consume_at(nodes_, Path(path));
}

OriginConsumer::OriginConsumer(detail::OriginNodes nodes, Path root)
    : nodes_(std::move(nodes)), root_(std::move(root)), id_(detail::next_consumer_id.fetch_add(1))
{
	auto [sender, receiver] = channel<Announcement>();
	announcements_ = std::move(receiver);
	// Snapshot and registration under the node's lock: a publish below it either lands in the
	// snapshot or is reported to the registration, never both, never neither.
	for (const auto &[prefix, node] : nodes_) {
		std::lock_guard guard(node->lock);
		detail::snapshot(*node, root_, sender);
		std::lock_guard table_guard(node->consumers->lock);
		node->consumers->entries.insert_or_assign(id_, detail::OriginRegistration{root_, sender});
	}
}

OriginConsumer &OriginConsumer::operator=(OriginConsumer &&other) noexcept
{
	if (this != &other) {
		release();
		nodes_ = std::move(other.nodes_);
		other.nodes_.clear();
		root_ = std::move(other.root_);
		announcements_ = std::move(other.announcements_);
		id_ = other.id_;
	}
	return *this;
}

OriginConsumer::~OriginConsumer()
{
	release();
}

void OriginConsumer::release()
{
	// Registrations go before the queue, so no report ever finds the queue closed.
	detail::OriginNodes nodes = std::move(nodes_);
	nodes_.clear();
	for (auto &[prefix, node] : nodes)
		detail::release_and_prune(std::move(node), id_);
}

std::optional<BroadcastConsumer> OriginConsumer::consume_broadcast(const Path &path) const
{
	return consume_at(nodes_, path);
}

std::optional<OriginConsumer> OriginConsumer::consume_prefix(const std::vector<Path> &prefixes) const
{
	struct Candidate {
		Path prefix;
		std::shared_ptr<detail::OriginNode> from;
		std::optional<Path> walk; // the rest below `from`, when the prefix lies below an own pair
	};
	std::vector<Candidate> candidates;
	for (const auto &[own, node] : nodes_) {
		for (const Path &prefix : prefixes) {
			if (own.strip_prefix(prefix))
				candidates.push_back({own, node, std::nullopt}); // already inside the prefix
			else if (auto rest = prefix.strip_prefix(own))
				candidates.push_back({prefix, node, std::move(rest)});
		}
	}
	// A view must not hold one node twice, nor a node below another of its nodes: either would
	// announce the same broadcast twice, and the first would lose a registration.
	std::vector<Candidate> kept;
	for (size_t i = 0; i < candidates.size(); ++i) {
		bool covered = false;
		for (size_t j = 0; j < candidates.size() && !covered; ++j) {
			if (j == i || !candidates[i].prefix.strip_prefix(candidates[j].prefix))
				continue;
			covered = candidates[i].prefix != candidates[j].prefix || j < i;
		}
		if (!covered)
			kept.push_back(std::move(candidates[i]));
	}
	if (kept.empty())
		return std::nullopt;
	detail::OriginNodes nodes;
	for (auto &candidate : kept) {
		if (!candidate.walk) {
			detail::hold(candidate.from);
			nodes.emplace_back(std::move(candidate.prefix), std::move(candidate.from));
			continue;
		}
		// The hold is taken under the reached node's lock, before any withdrawal could prune it.
		std::shared_ptr<detail::OriginNode> node = std::move(candidate.from);
		std::unique_lock guard(node->lock);
		detail::Segments segments(candidate.walk->text());
		while (auto segment = segments.next()) {
			auto child = detail::child_of(node, *segment, true);
			std::unique_lock child_guard(child->lock);
			guard = std::move(child_guard);
			node = std::move(child);
		}
		++node->holds;
		guard.unlock();
		nodes.emplace_back(std::move(candidate.prefix), std::move(node));
	}
	return OriginConsumer(std::move(nodes), root_);
}

} // namespace moq_lite
