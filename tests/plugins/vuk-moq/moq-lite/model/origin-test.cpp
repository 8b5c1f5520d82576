// Origins: the snapshot then every change exactly once, replacement and backups in last-in-first-
// out order, prefix views and their narrowing, exact-match lookups, and pruning of empty nodes.
#include "tests/plugins/vuk-moq/moq-lite/model/model-helpers.hpp"

#include "moq-lite/model/origin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace model_test;

namespace {

// Broadcasts with names, so announcements can be written as "+path=name" and "-path".
class Names {
      public:
	// Keeps a consumer for later comparison and hands the only producer to the caller, who must
	// hold on to it: once it is released the broadcast counts as closed.
	BroadcastProducer make(const std::string &name)
	{
		auto [producer, consumer] = BroadcastProducer::new_pair();
		named_.emplace_back(name, std::move(consumer));
		return producer;
	}
	BroadcastConsumer consumer(const std::string &name) const
	{
		// The first entry with the name wins, so a name used twice would keep returning the older
		// broadcast.
		for (const auto &[known, consumer] : named_)
			if (known == name)
				return consumer;
		throw std::runtime_error("unknown broadcast " + name);
	}
	std::string name_of(const BroadcastConsumer &broadcast) const
	{
		// Handles are matched by the broadcast they belong to, so a copy that came out of an
		// announcement is still recognised. An unknown broadcast gives "?", which shows up in the
		// compared lines instead of stopping the test.
		for (const auto &[known, consumer] : named_)
			if (consumer.is_clone(broadcast))
				return known;
		return "?";
	}

      private:
	std::vector<std::pair<std::string, BroadcastConsumer>> named_;
};

// Everything queued now, in order.
std::vector<std::string> drain(OriginConsumer &consumer, const Names &names)
{
	std::vector<std::string> seen;
	// try_announced doesn't wait, so the loop ends when the queue is empty. An announcement
	// without a broadcast is a withdrawal.
	while (auto announcement = consumer.try_announced()) {
		if (announcement->broadcast)
			seen.push_back("+" + announcement->path.str() + "=" + names.name_of(*announcement->broadcast));
		else
			seen.push_back("-" + announcement->path.str());
	}
	return seen;
}

std::vector<std::string> sorted(std::vector<std::string> values)
{
	// Used where several paths come out of one snapshot, so that the tests don't depend on the
	// order among them.
	std::sort(values.begin(), values.end());
	return values;
}

using Lines = std::vector<std::string>;

struct Publisher {
	OriginProducer origin;
	Names names;
	// Keeps the producers alive, since losing one would withdraw its broadcast. Entries stay after
	// close, so a name is never free again within one Publisher.
	std::map<std::string, BroadcastProducer> producers;

	void publish(const std::string &path, const std::string &name)
	{
		auto producer = names.make(name);
		EXPECT_TRUE(origin.publish_broadcast(path, names.consumer(name)));
		// Names must be unique per Publisher: emplace keeps an existing entry, and the new
		// producer would be dropped right here.
		producers.emplace(name, std::move(producer));
	}
	// Closes the broadcast and lets its watcher withdraw it.
	void close(const std::string &name)
	{
		producers.at(name).close();
		// The withdrawal happens in a task on the library's runtime, so without this a check
		// straight after close could still see the broadcast.
		settle();
	}
	std::string served(std::string_view path) const
	{
		auto found = origin.consume_broadcast(path);
		// An empty string stands for nothing being served at the path.
		return found ? names.name_of(*found) : "";
	}
};

} // namespace

TEST(Origin, AConsumerGetsTheSnapshotFirstThenNothingUntilAChange)
{
	Publisher p;
	p.publish("a/x", "x");
	p.publish("a/y", "y");
	auto consumer = p.origin.consume();
	EXPECT_EQ(sorted(drain(consumer, p.names)), (Lines{"+a/x=x", "+a/y=y"}));
	EXPECT_TRUE(drain(consumer, p.names).empty());
	p.publish("b", "b");
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+b=b"}));
}

TEST(Origin, ANewerPublisherReplacesTheActiveOneUntilItCloses)
{
	Publisher p;
	auto consumer = p.origin.consume();
	p.publish("live", "a");
	p.publish("live", "b");
	// A replacement arrives as a withdrawal followed by an announcement, so a reader never holds
	// two active broadcasts for one path. The replaced "a" stays behind as a backup.
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+live=a", "-live", "+live=b"}));
	EXPECT_EQ(p.served("live"), "b");
	p.close("b");
	// Closing the active broadcast brings the backup back in the same two steps.
	EXPECT_EQ(drain(consumer, p.names), (Lines{"-live", "+live=a"}));
	EXPECT_EQ(p.served("live"), "a");
	p.close("a");
	EXPECT_EQ(drain(consumer, p.names), (Lines{"-live"}));
	EXPECT_EQ(p.served("live"), "");
}

TEST(Origin, BackupsTakeOverLastInFirstOut)
{
	Publisher p;
	p.publish("p", "a");
	p.publish("p", "b");
	p.publish("p", "c");
	auto consumer = p.origin.consume();
	// A consumer made after three publications learns only of the active one; the backups aren't
	// part of the snapshot.
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+p=c"}));
	p.close("a");
	EXPECT_TRUE(drain(consumer, p.names).empty()) << "a backup leaves silently";
	p.close("c");
	EXPECT_EQ(drain(consumer, p.names), (Lines{"-p", "+p=b"})) << "the newest survivor, not the oldest";
}

TEST(Origin, TheSameBroadcastPublishedTwiceEndsOnce)
{
	Publisher p;
	auto consumer = p.origin.consume();
	p.publish("p", "a");
	// Publishing the same broadcast again is treated like any replacement, hence "-p" and then
	// "+p=a" for the same name.
	EXPECT_TRUE(p.origin.publish_broadcast("p", p.names.consumer("a")));
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+p=a", "-p", "+p=a"}));
	p.close("a");
	// One close removes both entries. If the second had survived as a backup, another "+p=a" would
	// follow the withdrawal.
	EXPECT_EQ(drain(consumer, p.names), (Lines{"-p"}));
}

TEST(Origin, AClosedBroadcastIsAnnouncedThenWithdrawn)
{
	Publisher p;
	auto consumer = p.origin.consume();
	// The producer is made through names directly because it has to be closed before it is
	// published, which the publish helper can't do. Publishing still succeeds, and the withdrawal
	// follows as its own step.
	auto producer = p.names.make("gone");
	producer.close();
	EXPECT_TRUE(p.origin.publish_broadcast("p", p.names.consumer("gone")));
	settle();
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+p=gone", "-p"}));
}

TEST(Origin, ABroadcastWhoseProducersAreAllGoneIsWithdrawn)
{
	Publisher p;
	auto consumer = p.origin.consume();
	p.publish("p", "a");
	// The producers are dropped without a call to close, which must have the same effect as
	// closing.
	p.producers.clear();
	settle();
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+p=a", "-p"}));
}

TEST(Origin, PathsAreNormalised)
{
	Publisher p;
	auto consumer = p.origin.consume();
	// Leading, trailing and doubled slashes vanish, so "/room//a/" and "room/a" are one path for
	// announcing and for lookup alike.
	p.publish("/room//a/", "a");
	EXPECT_EQ(drain(consumer, p.names), (Lines{"+room/a=a"}));
	EXPECT_EQ(p.served("room/a"), "a");
}

TEST(Origin, APrefixViewSeesOnlyWhatLiesUnderIt)
{
	Publisher p;
	p.publish("room/a", "a");
	// "roomx" begins with the same letters as "room" but is a different segment, so this catches a
	// prefix match made on characters.
	p.publish("roomx/a", "x");
	auto top = p.origin.consume();
	auto room = top.consume_prefix({Path("room")});
	ASSERT_TRUE(room);
	p.publish("other/a", "o");
	p.publish("room/b", "b");
	// The first line is from the snapshot and the second is a live change. Both carry the full
	// path, not one relative to the prefix.
	EXPECT_EQ(drain(*room, p.names), (Lines{"+room/a=a", "+room/b=b"}));
	EXPECT_TRUE(room->consume_broadcast(Path("room/a")));
	EXPECT_FALSE(room->consume_broadcast(Path("roomx/a")));

	auto narrower = room->consume_prefix({Path("room/a")});
	ASSERT_TRUE(narrower);
	// The parent view has already drained this announcement, but each view has a queue of its own
	// that starts with its own snapshot.
	EXPECT_EQ(drain(*narrower, p.names), (Lines{"+room/a=a"}));
	p.publish("room/b/c", "c");
	p.publish("room/a/d", "d");
	EXPECT_EQ(drain(*narrower, p.names), (Lines{"+room/a/d=d"}));

	EXPECT_FALSE(room->consume_prefix({Path("other")})) << "a view only narrows";
	auto same = narrower->consume_prefix({Path("room")});
	ASSERT_TRUE(same) << "a wider prefix keeps the narrower view";
	// In sorted order "/" comes before "=", so the line for room/a/d stands ahead of the one for
	// room/a.
	EXPECT_EQ(sorted(drain(*same, p.names)), (Lines{"+room/a/d=d", "+room/a=a"}));
}

TEST(Origin, ConsumeBroadcastMatchesTheExactPath)
{
	Publisher p;
	p.publish("room/a", "a");
	auto consumer = p.origin.consume();
	// The cases cover a parent node that holds no broadcast, the exact path, a path below it, a
	// name that only starts alike, and the root.
	const std::pair<const char *, bool> cases[] = {
		{"room", false}, {"room/a", true}, {"room/a/b", false}, {"roomx", false}, {"", false},
	};
	for (const auto &[path, found] : cases) {
		EXPECT_EQ(p.origin.consume_broadcast(path).has_value(), found) << path;
		EXPECT_EQ(consumer.consume_broadcast(Path(path)).has_value(), found) << path;
	}
}

TEST(Origin, PrefixesSelectingOneNodeTwiceAnnounceOnceAndReleaseCleanly)
{
	Publisher p;
	p.publish("room/a", "a");
	p.publish("room/b/c", "c");
	auto top = p.origin.consume();
	// The pairs overlap in different ways: the same prefix twice, a nested one in either order,
	// and the root together with a node below it.
	const std::vector<std::vector<Path>> selections = {
		{Path("room"), Path("room")},
		{Path("room"), Path("room/b")},
		{Path("room/b"), Path("room")},
		{Path(""), Path("room")},
	};
	for (const auto &prefixes : selections) {
		SCOPED_TRACE(prefixes.front().str() + "," + prefixes.back().str());
		{
			// The inner scope releases the view before the nodes are counted, so the count shows
			// whether overlapping prefixes left anything behind.
			auto view = top.consume_prefix(prefixes);
			ASSERT_TRUE(view);
			auto snapshot = sorted(drain(*view, p.names));
			// A set drops duplicates, so equal sizes mean that no line came twice.
			EXPECT_EQ(std::set<std::string>(snapshot.begin(), snapshot.end()).size(), snapshot.size())
				<< "every broadcast once";
			EXPECT_TRUE(std::count(snapshot.begin(), snapshot.end(), "+room/b/c=c") == 1);
			// The view's id makes the name new in each round, because Publisher keeps the names of
			// earlier rounds.
			p.publish("room/b/d", "d-" + std::to_string(view->id()));
			EXPECT_EQ(drain(*view, p.names).size(), 1u) << "a change once";
			// Closing removes the extra node for room/b/d, which would otherwise raise the count
			// below to 6.
			p.close("d-" + std::to_string(view->id()));
		}
		EXPECT_EQ(detail::origin_node_count(p.origin), 5u) << "top, room, a, b, c";
	}
}

TEST(Origin, EmptyNodesArePrunedAfterWithdrawalsAndConsumers)
{
	Publisher p;
	// The root always exists, so an empty origin counts 1. Publishing a/b/c adds one node per
	// segment, giving 4, and withdrawing it prunes the chain back to the root.
	EXPECT_EQ(detail::origin_node_count(p.origin), 1u);
	p.publish("a/b/c", "c");
	EXPECT_EQ(detail::origin_node_count(p.origin), 4u);
	p.close("c");
	EXPECT_EQ(detail::origin_node_count(p.origin), 1u);

	auto top = p.origin.consume();
	{
		// Prefixes that peers choose must not leave nodes behind.
		auto view = top.consume_prefix({Path("x/y/z")});
		ASSERT_TRUE(view);
		// The view alone creates x, y and z, which with the root makes 4. Publishing w adds a
		// fifth node, which goes again on close.
		EXPECT_EQ(detail::origin_node_count(p.origin), 4u);
		p.publish("x/y/z/w", "w");
		p.close("w");
		EXPECT_EQ(detail::origin_node_count(p.origin), 4u) << "the view's node stays while it is used";
		EXPECT_EQ(drain(*view, p.names), (Lines{"+x/y/z/w=w", "-x/y/z/w"}));
	}
	EXPECT_EQ(detail::origin_node_count(p.origin), 1u);

	p.publish("x/keep", "keep");
	{
		auto view = top.consume_prefix({Path("x/y")});
		ASSERT_TRUE(view);
	}
	// The root, x and keep remain. Releasing the view removes y, and pruning stops at x.
	EXPECT_EQ(detail::origin_node_count(p.origin), 3u) << "x still holds a broadcast below it";
}

TEST(Origin, AVeryDeepPathIsPublishedSnapshotAndWithdrawnWithoutRecursion)
{
	// Peers choose paths of any depth; a walk per segment on the stack would overflow it.
	std::string deep = "a";
	// One segment plus 50000 more makes 50001, and the root brings the node count to 50002.
	for (int i = 0; i < 50000; ++i)
		deep += "/a";
	Publisher p;
	p.publish(deep, "deep");
	EXPECT_EQ(detail::origin_node_count(p.origin), 50002u);
	auto consumer = p.origin.consume();
	// The view sits three segments down, so after the withdrawal the root and three nodes are
	// left, 4 in all, until the view is released.
	auto view = consumer.consume_prefix({Path("a/a/a")});
	ASSERT_TRUE(view);
	auto snapshot = view->try_announced();
	ASSERT_TRUE(snapshot && snapshot->broadcast);
	// Comparing lengths checks that the whole path survived without printing 100001 characters on
	// failure.
	EXPECT_EQ(snapshot->path.str().size(), deep.size());
	p.close("deep");
	EXPECT_EQ(detail::origin_node_count(p.origin), 4u) << "down to the view's node";
	view.reset();
	EXPECT_EQ(detail::origin_node_count(p.origin), 1u);
}

TEST(Origin, AConsumerMadeWhilePublishingSeesEveryBroadcastExactlyOnce)
{
	constexpr int count = 2000;
	OriginProducer origin;
	std::vector<BroadcastProducer> producers;
	std::vector<BroadcastConsumer> consumers;
	for (int i = 0; i < count; ++i) {
		// The broadcasts are made up front so that the thread does nothing but publish, which
		// makes it more likely that consumers are created in the middle of it. The producers stay
		// in the vector, so nothing is withdrawn during the test.
		auto [producer, consumer] = BroadcastProducer::new_pair();
		producers.push_back(std::move(producer));
		consumers.push_back(std::move(consumer));
	}
	// This consumer sees every broadcast as a live change, while those made during publishing get
	// part in their snapshot and the rest live. A gap or overlap between the two would show as a
	// missing or doubled path.
	auto before = origin.consume();
	std::thread publisher([&] {
		// The remainder spreads the paths over seven parent nodes, group0 to group6, and i itself
		// keeps each path unique.
		for (int i = 0; i < count; ++i)
			origin.publish_broadcast("group" + std::to_string(i % 7) + "/b" + std::to_string(i),
						 consumers[i]);
	});
	std::vector<OriginConsumer> during;
	for (int i = 0; i < 20; ++i)
		during.push_back(origin.consume());
	// Joining first means that every announcement has been queued, which matters because check
	// reads without waiting.
	publisher.join();
	auto check = [&](OriginConsumer &consumer) {
		// The multiset keeps duplicates, so its size counts announcements. That must be 2000, and
		// the set built from it must be just as large; together they rule out both losses and
		// repeats.
		std::multiset<std::string> paths;
		while (auto announcement = consumer.try_announced()) {
			EXPECT_TRUE(announcement->broadcast.has_value());
			paths.insert(announcement->path.str());
		}
		EXPECT_EQ(paths.size(), static_cast<size_t>(count));
		EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size()) << "no path twice";
	};
	check(before);
	for (auto &consumer : during)
		check(consumer);
}

TEST(Origin, AnnouncedWaitsForTheNextChange)
{
	auto [origin, consumer] = origin_new_pair();
	auto [producer, broadcast] = BroadcastProducer::new_pair();
	std::thread publisher([&] {
		// The pause usually lets the consumer start waiting first. The outcome is the same if the
		// publication wins the race, since the announcement is then already queued.
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		origin.publish_broadcast("late", broadcast);
	});
	Runtime runtime;
	auto announcement = runtime.block_on(await(consumer.announced()));
	publisher.join();
	ASSERT_TRUE(announcement && announcement->broadcast);
	EXPECT_EQ(announcement->path, Path("late"));
	EXPECT_TRUE(announcement->broadcast->is_clone(broadcast));
}

TEST(Origin, ConsumerIdsComeFromOneCounter)
{
	OriginProducer origin;
	auto first = origin.consume();
	auto second = origin.consume();
	auto view = first.consume_prefix({Path("a")});
	ASSERT_TRUE(view);
	// Ids rise in the order of creation, and a narrowed view draws from the same sequence as a
	// consumer made straight from the origin.
	EXPECT_LT(first.id(), second.id());
	EXPECT_LT(second.id(), view->id());
}
