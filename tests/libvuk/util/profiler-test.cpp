/*
 * Checks the profiler from its time tables, through the recording of nested scopes, to the
 * snapshots, reports and CSV dumps made from them. Recording tests run in a fixture that resets
 * the process-wide profiler and the calling thread's switch, take a snapshot and look at the
 * merged tree. Report and dump tests skip recording: they build snapshots by hand from exact
 * microsecond values, so the captured log or the written file can be compared with exact text.
 * Both kinds release their snapshot with profile_snapshot_free, after which the entries taken from
 * it must not be used.
 */
#include "libvuk/util/profiler-internal.hpp"
#include "libvuk/util/profiler.h"
#include "libvuk/util/temp-folder.hpp"
#include "tests/libvuk/log-capture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace vuk_profiler;

namespace {

// The profiler's state outlives a single test, so the fixture clears it on both sides of each one.
class Profiler : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// Freeing first drops whatever an earlier test recorded, so root counts start from zero.
		profiler_free();
		profiler_start();
		// A thread that was switched off while the profiler was stopped stays off after
		// profiler_start, so recording has to be turned on again for this thread.
		profile_reenable_thread();
	}
	void TearDown() override { profiler_free(); }
};

// Flattens a table into an ordered map and checks on the way that no time sits in two slots and
// that the occupied counter agrees with the slots.
std::map<uint64_t, uint64_t> table_contents(time_table &table)
{
	// After a growth some entries may still wait in the old array, and the loop below reads only
	// the current slots.
	table_migrate_all(table);
	std::map<uint64_t, uint64_t> out;
	size_t occupied = 0;
	for (size_t i = 0; i < table.size; i++) {
		// A probe count of zero marks an empty slot. The time itself cannot serve as the mark,
		// because 0 is a valid duration.
		if (!table.slots[i].probes)
			continue;
		EXPECT_EQ(out.count(table.slots[i].time_delta), 0u) << "time stored twice";
		out[table.slots[i].time_delta] += table.slots[i].count;
		occupied++;
	}
	EXPECT_EQ(occupied, table.occupied);
	return out;
}

// A snapshot entry made by hand, so reports and dumps can be checked against exact numbers.
profiler_snapshot_entry make_entry(const char *name, std::vector<profiler_time_count> times, uint64_t expected = 0,
				   std::vector<profiler_time_count> between = {},
				   std::vector<profiler_snapshot_entry> children = {})
{
	profiler_snapshot_entry entry = {};
	entry.name = name;
	// Used for both lists, the durations and the times between calls, and derives the minimum,
	// maximum and total count that go with the buckets.
	auto fill = [](profiler_time_counts &out, std::vector<profiler_time_count> &in, uint64_t &min, uint64_t &max,
		       uint64_t &overall) {
		// Buckets run from the slowest to the fastest, the same order that recorded snapshots
		// have, and the reports are checked against that order.
		std::sort(in.begin(), in.end(), [](auto &a, auto &b) { return a.time_delta > b.time_delta; });
		// With no buckets the minimum stays at UINT64_MAX while the maximum and the count stay 0.
		// This is the entry without samples that the dash tests print.
		min = UINT64_MAX;
		max = 0;
		overall = 0;
		for (auto &bucket : in) {
			da_push_back(out, &bucket);
			min = std::min(min, bucket.time_delta);
			max = std::max(max, bucket.time_delta);
			overall += bucket.count;
		}
	};
	fill(entry.times, times, entry.min_time, entry.max_time, entry.overall_count);
	entry.expected_time_between_calls = expected;
	fill(entry.times_between_calls, between, entry.min_time_between_calls, entry.max_time_between_calls,
	     entry.overall_between_calls_count);
	for (auto &child : children)
		da_push_back(entry.children, &child);
	return entry;
}

profiler_snapshot *make_snapshot(std::vector<profiler_snapshot_entry> roots)
{
	// The zeroed allocation makes the roots array start out empty, which da_push_back relies on.
	auto *snap = static_cast<profiler_snapshot *>(bzalloc(sizeof(profiler_snapshot)));
	for (auto &root : roots)
		da_push_back(snap->roots, &root);
	return snap;
}

// The UTF-8 bytes of a no-break space. It is a macro so that it can be joined to the neighbouring
// string literals.
#define NBSP "\xc2\xa0"

// One tree for both reports: "frame" has an expected interval and measured ones, "idle" has
// neither, and "once" has an expected interval but no measured ones.
profiler_snapshot *report_fixture()
{
	return make_snapshot({
		make_entry(
			"frame", {{16000, 1}, {17000, 2}, {15000, 1}}, 16667, {{16667, 2}, {20000, 1}},
			{
				make_entry("tick", {{500, 4}}, 0, {}, {make_entry("update", {{10, 4}})}),
				make_entry("render", {{100, 120}}, 0, {}, {make_entry("draw", {{50, 60}, {70, 60}})}),
			}),
		make_entry("idle", {{1, 1}}),
		make_entry("once", {{1000, 1}}, 1000),
	});
}

std::vector<profiler_snapshot_entry *> roots_of(profiler_snapshot *snap)
{
	std::vector<profiler_snapshot_entry *> out;
	// The lambda captures nothing, so it converts to a plain function pointer, and the vector
	// travels through the context argument. Returning true asks for the next root.
	profiler_snapshot_enumerate_roots(
		snap,
		[](void *context, profiler_snapshot_entry *entry) {
			static_cast<std::vector<profiler_snapshot_entry *> *>(context)->push_back(entry);
			return true;
		},
		&out);
	return out;
}

} // namespace

TEST(ProfilerTimes, RoundToWholeMicroseconds)
{
	// Halves round up: 1499 ns becomes 1 and 1500 ns becomes 2, while 16666667 ns is 16666.667 µs
	// and becomes 16667.
	EXPECT_EQ(usec_from_ns(1499), 1u);
	EXPECT_EQ(usec_from_ns(1500), 2u);
	EXPECT_EQ(usec_from_ns(16666667), 16667u);
	EXPECT_EQ(usec_from_ns(0), 0u);
}

TEST(ProfilerTimes, ASecondTimeGrowsAFreshTableToSixteenSlots)
{
	time_table table;
	table_init(table);
	table_insert(table, 5, 1);
	table_insert(table, 5, 2);
	// Inserting 5 again adds to its count (1 + 2 = 3) and needs no second slot, so the table has
	// not grown yet.
	EXPECT_EQ(table.size, 1u);
	table_insert(table, 7, 1);
	EXPECT_EQ(table.size, 16u);
	EXPECT_EQ(table_contents(table), (std::map<uint64_t, uint64_t>{{5, 3}, {7, 1}}));
	table_free(table);
}

TEST(ProfilerTimes, GrowthMigratesEightOldSlotsPerInsertion)
{
	time_table table;
	table_init(table);
	std::map<uint64_t, uint64_t> expected;
	// Insert until a growth leaves an old array behind.
	uint64_t time = 0;
	// At least nine entries have to be waiting in the old array, so that moving eight of them
	// still leaves some behind.
	while (!table.old_slots || table.old_occupied < 9) {
		// Each time gets a different count, so a count that is lost or swapped during migration
		// shows up in the comparison.
		table_insert(table, time * 37, time + 1);
		expected[time * 37] += time + 1;
		time++;
		// Ends the test if no growth ever leaves enough entries behind, where the loop would
		// otherwise run on.
		ASSERT_LT(time, 10000u);
	}
	size_t waiting = table.old_occupied;
	// 1 is not a multiple of 37, so this is a new time, and the single insertion is what moves the
	// eight entries.
	table_insert(table, 1, 1);
	expected[1] += 1;
	EXPECT_EQ(table.old_occupied, waiting - 8);
	EXPECT_EQ(table_contents(table), expected);
	table_free(table);
}

TEST(ProfilerTimes, CountsSurviveManyGrowthsAndRepeats)
{
	time_table table;
	table_init(table);
	std::map<uint64_t, uint64_t> expected;
	for (uint64_t i = 0; i < 5000; i++) {
		// The first 1237 rounds give 1237 different times, because 7919 and 1237 share no factor.
		// Later rounds only repeat them, so growth comes first and counting on existing entries
		// after it.
		uint64_t t = (i * 7919) % 1237; // repeats and collisions
		table_insert(table, t, 1);
		expected[t]++;
	}
	EXPECT_EQ(table_contents(table), expected);
	// Checked after table_contents has finished the migration, so the ratio covers all entries. It
	// bounds how full the slots may get.
	EXPECT_LE(static_cast<double>(table.occupied) / table.size, 0.71);
	table_free(table);
}

TEST_F(Profiler, NestedScopesMergeIntoTheRootTree)
{
	// The names are kept in variables because the checks below compare the pointers, not the
	// characters.
	static const char *const root = "root", *const child = "child", *const grandchild = "grandchild";
	for (int frame = 0; frame < 3; frame++) {
		profile_start(root);
		for (int i = 0; i < 10; i++) {
			profile_start(child);
			profile_start(grandchild);
			profile_end(grandchild);
			profile_end(child);
		}
		profile_end(root);
	}

	profiler_snapshot *snap = profile_snapshot_create();
	auto roots = roots_of(snap);
	ASSERT_EQ(roots.size(), 1u);
	EXPECT_EQ(profiler_snapshot_entry_name(roots[0]), root); // the same pointer
	// Three separate passes through the root end up as one tree with a count of 3. Its child is
	// entered 10 times in each, which gives the 30 below.
	EXPECT_EQ(profiler_snapshot_entry_overall_count(roots[0]), 3u);
	// Only a registered root has an expected interval, so here both the interval and the number of
	// measured gaps stay 0.
	EXPECT_EQ(profiler_snapshot_entry_expected_time_between_calls(roots[0]), 0u);
	EXPECT_EQ(profiler_snapshot_entry_overall_between_calls_count(roots[0]), 0u);
	ASSERT_EQ(profiler_snapshot_num_children(roots[0]), 1u);
	std::vector<profiler_snapshot_entry *> children;
	profiler_snapshot_enumerate_children(
		roots[0],
		[](void *context, profiler_snapshot_entry *entry) {
			static_cast<std::vector<profiler_snapshot_entry *> *>(context)->push_back(entry);
			return true;
		},
		&children);
	EXPECT_EQ(profiler_snapshot_entry_name(children[0]), child);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(children[0]), 30u);

	profiler_time_counts *times = profiler_snapshot_entry_times(children[0]);
	// How long each scope takes varies from run to run, but the bucket counts must still add up to
	// the number of calls.
	uint64_t sum = 0;
	for (size_t i = 0; i < times->num; i++) {
		sum += times->array[i].count;
		if (i) {
			// Strictly falling times also mean that no duration has two buckets, and they put the
			// maximum first.
			EXPECT_GT(times->array[i - 1].time_delta, times->array[i].time_delta);
		}
	}
	EXPECT_EQ(sum, 30u);
	EXPECT_EQ(profiler_snapshot_entry_max_time(children[0]), times->array[0].time_delta);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, RegisteredRootsCollectTheTimeBetweenCalls)
{
	static const char *const name = "loop";
	profile_register_root(name, 16666667);
	for (int i = 0; i < 3; i++) {
		profile_start(name);
		profile_end(name);
	}
	profiler_snapshot *snap = profile_snapshot_create();
	auto roots = roots_of(snap);
	ASSERT_EQ(roots.size(), 1u);
	// The interval is registered in nanoseconds and read back in rounded microseconds.
	EXPECT_EQ(profiler_snapshot_entry_expected_time_between_calls(roots[0]), 16667u);
	// Three calls have two gaps between them, as the first one has no predecessor.
	EXPECT_EQ(profiler_snapshot_entry_overall_between_calls_count(roots[0]), 2u);
	EXPECT_NE(profiler_snapshot_entry_times_between_calls(roots[0])->num, 0u);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, EndingAnOuterScopeClosesTheInnerOnes)
{
	static const char *const a = "a", *const b = "b", *const c = "c";
	log_capture log;
	profile_start(a);
	profile_start(b);
	profile_start(c);
	// The innermost open scope is c, so the mismatch is logged once, naming c and a. Then c, b and
	// a are all closed.
	profile_end(a);
	ASSERT_EQ(log.texts(LOG_ERROR).size(), 1u);
	char expected[256];
	// The message contains the addresses of the names, so the expected text has to be built at run
	// time.
	snprintf(expected, sizeof(expected),
		 "Called profile end with mismatching name: start(\"c\"[%p]) <-> end(\"a\"[%p])",
		 static_cast<const void *>(c), static_cast<const void *>(a));
	EXPECT_EQ(log.texts(LOG_ERROR)[0], expected);

	profiler_snapshot *snap = profile_snapshot_create();
	auto roots = roots_of(snap);
	ASSERT_EQ(roots.size(), 1u);
	// The forced close keeps the nesting: a holds b, and b holds c.
	ASSERT_EQ(profiler_snapshot_num_children(roots[0]), 1u);
	profiler_snapshot_entry *entry_b = &roots[0]->children.array[0];
	EXPECT_EQ(profiler_snapshot_entry_name(entry_b), b);
	EXPECT_EQ(profiler_snapshot_num_children(entry_b), 1u);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, EndingAScopeThatIsNotOpenClosesNothing)
{
	static const char *const a = "a", *const b = "b", *const x = "x";
	log_capture log;
	profile_start(a);
	profile_start(b);
	// No open scope is called x, so the call logs an error and leaves the stack alone. That is why
	// b and a can still be ended below without a second error.
	profile_end(x);
	EXPECT_EQ(log.texts(LOG_ERROR).size(), 1u);
	profile_end(b);
	profile_end(a);
	EXPECT_EQ(log.texts(LOG_ERROR).size(), 1u);
	// Both scopes are closed by now, and an end without any open scope has a message of its own.
	profile_end(a);
	EXPECT_EQ(log.texts(LOG_ERROR).back(), "Called profile end with no active profile");

	profiler_snapshot *snap = profile_snapshot_create();
	auto roots = roots_of(snap);
	ASSERT_EQ(roots.size(), 1u);
	EXPECT_EQ(profiler_snapshot_entry_name(roots[0]), a);
	EXPECT_EQ(profiler_snapshot_num_children(roots[0]), 1u);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, AStoppedProfilerTurnsTheThreadOffUntilReenabled)
{
	static const char *const first = "first", *const later = "later", *const again = "again";
	// Stopping alone does not switch the thread off. That happens when the thread next uses the
	// profiler, here with the scope that follows.
	profiler_stop();
	profile_start(first);
	profile_end(first); // discarded, and the thread stops recording
	profiler_start();
	profile_start(later);
	profile_end(later); // ignored: the thread is still off
	profiler_snapshot *snap = profile_snapshot_create();
	EXPECT_EQ(profiler_snapshot_num_roots(snap), 0u);
	profile_snapshot_free(snap);

	profile_reenable_thread();
	profile_start(again);
	profile_end(again);
	snap = profile_snapshot_create();
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 1u);
	// The temporary vector holds only pointers, and the entries belong to the snapshot, so the
	// name can still be read here.
	EXPECT_EQ(profiler_snapshot_entry_name(roots_of(snap)[0]), again);
	profile_snapshot_free(snap);

	profiler_stop();
	profile_register_root(first, 1000); // turns the thread off as well
	profiler_start();
	profile_start(first);
	profile_end(first);
	snap = profile_snapshot_create();
	// The one root is still "again" from before: neither the registration nor the scope named
	// "first" added another.
	EXPECT_EQ(profiler_snapshot_num_roots(snap), 1u);
	profile_snapshot_free(snap);
	profile_reenable_thread();
}

TEST_F(Profiler, ThreadsRecordTheirOwnTrees)
{
	static const char *const name = "worker";
	std::vector<pthread_t> threads(4);
	// The new threads record without calling profile_reenable_thread, so a thread starts switched
	// on.
	for (auto &thread : threads)
		pthread_create(
			&thread, nullptr,
			[](void *) -> void * {
				for (int i = 0; i < 100; i++) {
					profile_start(name);
					profile_end(name);
				}
				return nullptr;
			},
			nullptr);
	for (auto &thread : threads)
		pthread_join(thread, nullptr);
	profiler_snapshot *snap = profile_snapshot_create();
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 1u);
	// 4 threads times 100 calls. The trees were recorded separately and are merged under the
	// shared name, even though the threads have ended.
	EXPECT_EQ(profiler_snapshot_entry_overall_count(roots_of(snap)[0]), 400u);
	profile_snapshot_free(snap);
}

TEST(ProfilerReport, PrintsDurationsAsATree)
{
	profiler_snapshot *snap = report_fixture();
	log_capture log;
	profiler_print(snap);
	// Of the 4 frame calls, two took 17 ms, so counting from the slowest reaches half at 17, and
	// the other two lie below 16.667. "render" ran 120 times for 4 frames, hence 30 calls per
	// parent call, while a ratio of one, as for "tick" and "draw", is not printed. Entries with a
	// single bucket show just that duration. "once" took exactly the expected 1 ms, which does not
	// count as below. The literal is split before "draw" because d would be read as part of the
	// hex escape.
	EXPECT_EQ(log.texts(LOG_INFO), (std::vector<std::string>{
					       "== Profiler Results =============================",
					       "frame: min=15" NBSP "ms, median=17" NBSP "ms, max=17" NBSP
					       "ms, 99th percentile=17" NBSP "ms, 50% below 16.667" NBSP "ms",
					       " \xe2\x94\xa3tick: 0.5" NBSP "ms",
					       " \xe2\x94\x83 \xe2\x94\x97update: 0.01" NBSP "ms",
					       " \xe2\x94\x97render: 0.1" NBSP "ms, 30 calls per parent call",
					       "   \xe2\x94\x97"
					       "draw: min=0.05" NBSP "ms, median=0.07" NBSP "ms, max=0.07" NBSP
					       "ms, 99th percentile=0.07" NBSP "ms",
					       "idle: 0.001" NBSP "ms",
					       "once: 1" NBSP "ms, 0% below 1" NBSP "ms",
					       "=================================================",
				       }));
	profile_snapshot_free(snap);
}

TEST(ProfilerReport, PercentilesComeFromTheSlowestBuckets)
{
	profiler_snapshot *snap = make_snapshot(
		{make_entry("r", {{900, 1}, {100, 98}, {500, 1}}), make_entry("s", {{300, 6}, {200, 4}})});
	log_capture log;
	profiler_print(snap);
	auto lines = log.texts(LOG_INFO);
	ASSERT_EQ(lines.size(), 4u);
	// One call in 100 took 0.9 ms, and that slowest 1% is enough to set the 99th percentile. The
	// median falls in the bucket of 98.
	EXPECT_EQ(lines[1],
		  "r: min=0.1" NBSP "ms, median=0.1" NBSP "ms, max=0.9" NBSP "ms, 99th percentile=0.9" NBSP "ms");
	// The slower bucket has 6 of the 10 calls, more than half, so the median is its 0.3 ms.
	EXPECT_EQ(lines[2],
		  "s: min=0.2" NBSP "ms, median=0.3" NBSP "ms, max=0.3" NBSP "ms, 99th percentile=0.3" NBSP "ms");
	profile_snapshot_free(snap);
}

TEST(ProfilerReport, PrintsTheTimeBetweenCallsOfRegisteredRoots)
{
	profiler_snapshot *snap = report_fixture();
	log_capture log;
	profiler_print_time_between_calls(snap);
	// 2% of 16667 is about 333, so the two gaps of 16667 are within and the one of 20000 is
	// higher: 66.6667% and 33.3333%. "idle" has no expected interval and is left out, while "once"
	// has one but no measured gaps and shows a dash.
	EXPECT_EQ(log.texts(LOG_INFO), (std::vector<std::string>{
					       "== Profiler Time Between Calls ==================",
					       "frame: min=16.667" NBSP "ms, median=16.667" NBSP "ms, max=20" NBSP
					       "ms, 66.6667% within \xc2\xb1"
					       "2% of 16.667" NBSP "ms (0% lower, 33.3333% higher)",
					       "once: -",
					       "=================================================",
				       }));
	profile_snapshot_free(snap);
}

TEST(ProfilerReport, AnEntryWithoutSamplesShowsADashInBothReports)
{
	profiler_snapshot *snap = make_snapshot(
		{make_entry("frame", {{2000, 2}}, 1000, {}, {make_entry("never", {}), make_entry("tick", {{500, 2}})}),
		 make_entry("idle", {})});
	log_capture log;
	profiler_print(snap);
	profiler_print_time_between_calls(snap);
	// "never" and "idle" have no calls, so there is no duration to print. "frame" has calls but no
	// gaps, so it shows a dash in the second report only.
	EXPECT_EQ(log.texts(LOG_INFO), (std::vector<std::string>{
					       "== Profiler Results =============================",
					       "frame: 2" NBSP "ms, 0% below 1" NBSP "ms",
					       " \xe2\x94\xa3never: -",
					       " \xe2\x94\x97tick: 0.5" NBSP "ms",
					       "idle: -",
					       "=================================================",
					       "== Profiler Time Between Calls ==================",
					       "frame: -",
					       "=================================================",
				       }));
	profile_snapshot_free(snap);
}

TEST(ProfilerReport, SplitsTimesBetweenCallsIntoLowerWithinAndHigher)
{
	struct Case {
		std::vector<profiler_time_count> between;
		const char *shares;
	};
	// With an expected 1000 µs the 2% band reaches from 980 to 1020, so 900 counts as lower and
	// 1100 and 1200 as higher. In the second case that gives 1, 2 and 1 of 4 gaps: 25%, 50% and
	// 25%.
	const Case cases[] = {
		{{{1000, 4}}, "100% within"},
		{{{1100, 1}, {1000, 2}, {900, 1}},
		 "50% within \xc2\xb1"
		 "2% of 1" NBSP "ms (25% lower, 25% higher)"},
		{{{1000, 1}, {900, 1}},
		 "50% within \xc2\xb1"
		 "2% of 1" NBSP "ms (50% lower, 0% higher)"},
		{{{1200, 3}},
		 "0% within \xc2\xb1"
		 "2% of 1" NBSP "ms (0% lower, 100% higher)"},
	};
	for (const Case &c : cases) {
		profiler_snapshot *snap = make_snapshot({make_entry("r", {{1, 1}}, 1000, c.between)});
		// Created anew for each case, so the three lines counted below (header, root, footer)
		// belong to this report alone.
		log_capture log;
		profiler_print_time_between_calls(snap);
		ASSERT_EQ(log.texts(LOG_INFO).size(), 3u);
		EXPECT_NE(log.texts(LOG_INFO)[1].find(c.shares), std::string::npos) << log.texts(LOG_INFO)[1];
		profile_snapshot_free(snap);
	}
}

TEST_F(Profiler, PrintingWithoutASnapshotTakesItsOwn)
{
	static const char *const name = "solo";
	profile_start(name);
	profile_end(name);
	log_capture log;
	profiler_print(nullptr);
	auto lines = log.texts(LOG_INFO);
	ASSERT_EQ(lines.size(), 3u);
	// The measured duration is unpredictable, so only the beginning is compared: rfind from
	// position 0 finds a match at the very start or not at all.
	EXPECT_EQ(lines[1].rfind("solo: ", 0), 0u);
}

TEST(ProfilerSnapshot, FilterRemovesRootsAndStopsOnRequest)
{
	profiler_snapshot *snap =
		make_snapshot({make_entry("a", {{1, 1}}), make_entry("b", {{1, 1}}), make_entry("c", {{1, 1}})});
	// Remove the first root and stop there.
	profiler_snapshot_filter_roots(
		snap,
		[](void *, profiler_snapshot_entry *, bool *remove) {
			*remove = true;
			// The removal still takes effect for the entry at hand. False only keeps the callback
			// from seeing the roots after it, so b and c remain.
			return false;
		},
		nullptr);
	auto roots = roots_of(snap);
	ASSERT_EQ(roots.size(), 2u);
	EXPECT_STREQ(profiler_snapshot_entry_name(roots[0]), "b");

	profiler_snapshot_filter_roots(
		snap,
		[](void *, profiler_snapshot_entry *, bool *remove) {
			*remove = true;
			return true;
		},
		nullptr);
	EXPECT_EQ(profiler_snapshot_num_roots(snap), 0u);
	profile_snapshot_free(snap);
	// The read functions accept null and answer with 0 or a null pointer.
	EXPECT_EQ(profiler_snapshot_num_roots(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_min_time(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_name(nullptr), nullptr);
}

namespace {

// Builds the text from the addresses inside the given snapshot, so it is valid for that snapshot
// only and must be called before it is freed. Each entry lists its durations from the slowest down
// with 0 in the time_between_calls column, then its gaps with the expected interval there (16, for
// the gap of 17), and then its children.
std::string expected_csv(profiler_snapshot *snap)
{
	profiler_snapshot_entry &root = snap->roots.array[0];
	profiler_snapshot_entry &child = root.children.array[0];
	char text[2048];
	snprintf(text, sizeof(text),
		 "id,parent_id,name_id,parent_name_id,name,time_between_calls,time_delta_\xc2\xb5s,"
		 "count\n"
		 "%p,%p,%p,%p,root,0,20,3\n"
		 "%p,%p,%p,%p,root,0,10,1\n"
		 "%p,%p,%p,%p,root,16,17,2\n"
		 "%p,%p,%p,%p,child,0,5,4\n",
		 (void *)&root, (void *)nullptr, (const void *)root.name, (void *)nullptr, (void *)&root,
		 (void *)nullptr, (const void *)root.name, (void *)nullptr, (void *)&root, (void *)nullptr,
		 (const void *)root.name, (void *)nullptr, (void *)&child, (void *)&root, (const void *)child.name,
		 (const void *)root.name);
	return text;
}

// The test programs do not link zlib, so the system's gzip reads the file back.
std::string read_gzip(const std::string &path)
{
	std::string command = "gzip -dc '" + path + "'";
	FILE *pipe = popen(command.c_str(), "r");
	std::string out;
	char buffer[4096];
	size_t got;
	// If popen fails the loop is skipped and the result is empty, so the comparison in the test
	// fails without reading from a null stream.
	while (pipe && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		out.append(buffer, got);
	if (pipe)
		pclose(pipe);
	return out;
}

} // namespace

TEST(ProfilerDump, WritesCsvPlainAndCompressed)
{
	profiler_snapshot *snap =
		make_snapshot({make_entry("root", {{10, 1}, {20, 3}}, 16, {{17, 2}}, {make_entry("child", {{5, 4}})})});
	temp_folder folder;
	ASSERT_TRUE(profiler_snapshot_dump_csv(snap, folder.path("profile.csv").c_str()));
	EXPECT_EQ(folder.read("profile.csv"), expected_csv(snap));
	ASSERT_TRUE(profiler_snapshot_dump_csv_gz(snap, folder.path("profile.csv.gz").c_str()));
	// These two bytes open a gzip file, so this catches plain text written under the .gz name.
	EXPECT_EQ(folder.read("profile.csv.gz").substr(0, 2), "\x1f\x8b");
	EXPECT_EQ(read_gzip(folder.path("profile.csv.gz")), expected_csv(snap));
	profile_snapshot_free(snap);
}

TEST(ProfilerDump, ReportsFilesThatCannotBeWritten)
{
	profiler_snapshot *snap = make_snapshot({make_entry("root", {{10, 1}})});
	EXPECT_FALSE(profiler_snapshot_dump_csv(snap, nullptr));
	EXPECT_FALSE(profiler_snapshot_dump_csv_gz(snap, nullptr));
	// The folder is missing, so here it is the open that fails.
	EXPECT_FALSE(profiler_snapshot_dump_csv(snap, "/nonexistent-folder/profile.csv"));
	EXPECT_FALSE(profiler_snapshot_dump_csv_gz(snap, "/nonexistent-folder/profile.csv.gz"));
	// A full device accepts the open and refuses the bytes.
	EXPECT_FALSE(profiler_snapshot_dump_csv(snap, "/dev/full"));
	// Compressed output may be held back until the file is closed, so the failure has to be
	// noticed by then at the latest.
	EXPECT_FALSE(profiler_snapshot_dump_csv_gz(snap, "/dev/full"));
	profile_snapshot_free(snap);
}

TEST(ProfilerNameStore, KeepsFormattedNamesUntilFreed)
{
	profiler_name_store *store = profiler_name_store_create();
	ASSERT_NE(store, nullptr);
	const char *first = profile_store_name(store, "video_thread(%s)", "main");
	std::vector<const char *> more;
	for (int i = 0; i < 100; i++)
		more.push_back(profile_store_name(store, "%d", i));
	// Read only after 100 more names were stored, so growth of the store must not move or release
	// earlier strings.
	EXPECT_STREQ(first, "video_thread(main)");
	EXPECT_STREQ(more[42], "42");
	// Equal texts are not shared: each call returns a string of its own.
	EXPECT_NE(profile_store_name(store, "same"), profile_store_name(store, "same"));
	profiler_name_store_free(store);
	profiler_name_store_free(nullptr);
}
