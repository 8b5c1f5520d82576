// The profiler's two log reports: durations per scope, and the time between calls of registered
// roots.
#include "profiler-internal.hpp"
#include "base.h"
#include "dstr.h"

#include <cmath>

namespace {

// The unit follows a no-break space.
#define MS "\xc2\xa0ms"

// Turns a snapshot into indented log lines, one per entry, in two reports that share one tree
// walk. print_report takes its own snapshot when given none, then print_entry draws the indent and
// name, calls the append function of the chosen report for the figures, and recurses. Both append
// functions read the histograms from largest time to smallest, so they depend on the order set
// when the snapshot was made.
const char kRule[] = "=================================================";

// One two-column fragment per level; a set bit means more siblings follow at that level.
void append_indent(struct dstr *line, unsigned depth, uint64_t mask)
{
	// With depth 2 and only bit 0 set, level 0 draws a vertical bar for the ancestor's later
	// siblings and level 1 draws the closing corner of a last child.
	for (unsigned i = 0; i < depth; i++) {
		// Shifting a 64-bit value by 64 or more is undefined, so deeper levels are drawn as if no
		// sibling followed.
		bool more = i < 64 && (mask & (1ULL << i));
		bool last = i + 1 == depth;
		if (more)
			dstr_cat(line, last ? " \xe2\x94\xa3" : " \xe2\x94\x83");
		else
			dstr_cat(line, last ? " \xe2\x94\x97" : "  ");
	}
}

double to_ms(uint64_t usec)
{
	return static_cast<double>(usec) / 1000.0;
}

// An entry without samples has no times to show: its minimum is the empty table's UINT64_MAX.
const char kNoSamples[] = "-";

void append_times(struct dstr *line, profiler_snapshot_entry &entry, uint64_t parent_calls)
{
	const uint64_t calls = entry.overall_count;
	if (!calls) {
		dstr_cat(line, kNoSamples);
		return;
	}
	uint64_t percentile99 = 0, median = 0, accumulated = 0;
	// Counts accumulate from the slowest bucket down, so the slowest 1% marks the 99th percentile.
	// With 200 calls as 1 of 9000, 3 of 5000 and 196 of 2000, the shares run 0.005, 0.02 and 1.0:
	// the percentile is 5000 and the median 2000.
	for (size_t i = 0; i < entry.times.num; i++) {
		const profiler_time_count &bucket = entry.times.array[i];
		accumulated += bucket.count;
		double share = static_cast<double>(accumulated) / static_cast<double>(calls);
		if (!percentile99 && share >= 0.01)
			percentile99 = bucket.time_delta;
		if (share >= 0.5) {
			median = bucket.time_delta;
			break;
		}
	}

	if (entry.max_time == entry.min_time)
		dstr_catf(line, "%g" MS, to_ms(entry.min_time));
	else
		dstr_catf(line, "min=%g" MS ", median=%g" MS ", max=%g" MS ", 99th percentile=%g" MS,
			  to_ms(entry.min_time), to_ms(median), to_ms(entry.max_time), to_ms(percentile99));

	const uint64_t expected = entry.expected_time_between_calls;
	// Zero means no interval was registered for this entry, so there is no limit to compare
	// durations with. A duration equal to the limit does not count as below it.
	if (expected) {
		uint64_t at_or_above = 0;
		for (size_t i = 0; i < entry.times.num; i++)
			if (entry.times.array[i].time_delta >= expected)
				at_or_above += entry.times.array[i].count;
		double below = (1.0 - static_cast<double>(at_or_above) / static_cast<double>(calls)) * 100.0;
		dstr_catf(line, ", %g%% below %g" MS, below, to_ms(expected));
	}

	// Roots pass 0 as parent_calls, which also keeps the division below from dividing by zero.
	if (parent_calls && calls != parent_calls) {
		double per_parent = static_cast<double>(calls) / static_cast<double>(parent_calls);
		// Ratios that round to 1.0 are left out: 104 calls under 100 parent calls stay silent,
		// while 106 print 1.06.
		if (std::lround(per_parent * 10.0) != 10)
			dstr_catf(line, ", %g calls per parent call", per_parent);
	}
}

void append_time_between_calls(struct dstr *line, profiler_snapshot_entry &entry)
{
	const uint64_t expected = entry.expected_time_between_calls;
	// The band is 2% either side of the expected interval in whole microseconds: for 1000 it runs
	// from 980 to 1020.
	const uint64_t lower_bound = static_cast<uint64_t>(static_cast<double>(expected) * 0.98);
	const uint64_t upper_bound = static_cast<uint64_t>(static_cast<double>(expected) * 1.02 + 0.5);
	const uint64_t calls = entry.overall_between_calls_count;
	const uint64_t min_time = entry.min_time_between_calls;
	const uint64_t max_time = entry.max_time_between_calls;
	const profiler_time_counts &times = entry.times_between_calls;
	if (!calls) {
		dstr_cat(line, kNoSamples);
		return;
	}
	// The early return above guarantees that calls is not zero here.
	auto percent = [calls](uint64_t count) {
		return static_cast<double>(count) / static_cast<double>(calls) * 100.0;
	};

	uint64_t median = 0, accumulated = 0;
	for (size_t i = 0; i < times.num; i++) {
		accumulated += times.array[i].count;
		if (static_cast<double>(accumulated) / static_cast<double>(calls) >= 0.5) {
			median = times.array[i].time_delta;
			break;
		}
	}

	double within = 0.0, lower = 0.0, higher = 0.0;
	if (min_time >= upper_bound) {
		higher = 100.0;
	} else if (max_time <= upper_bound && min_time >= lower_bound) {
		within = 100.0;
	} else {
		// The buckets descend through three bands: above, within and below. Each first crossing of
		// a bound books the count gathered so far and restarts it. For an expected 1000 with 1 of
		// 1100, 8 of 1000 and 1 of 900, reaching 1000 books 10% higher, reaching 900 books 80%
		// within, and the last one is left as 10% lower.
		bool met_upper = false, met_lower = false;
		accumulated = 0;
		for (size_t i = 0; i < times.num; i++) {
			const profiler_time_count &bucket = times.array[i];
			if (!met_upper && bucket.time_delta <= upper_bound) {
				met_upper = true;
				if (max_time > upper_bound) {
					higher = percent(accumulated);
					accumulated = 0;
				}
			}
			if (!met_lower && bucket.time_delta < lower_bound) {
				met_lower = true;
				within = percent(accumulated);
				accumulated = 0;
			}
			// Added after the crossing checks, so a bucket that crosses a bound counts towards the
			// band it enters.
			accumulated += bucket.count;
		}
		// The count still held after the loop belongs to the last band reached.
		if (!met_upper)
			higher = 100.0;
		else if (!met_lower)
			within = percent(accumulated);
		else
			lower = percent(accumulated);
	}

	dstr_catf(line,
		  "min=%g" MS ", median=%g" MS ", max=%g" MS ", %g%% within \xc2\xb1"
		  "2%% of %g" MS " (%g%% lower, %g%% higher)",
		  to_ms(min_time), to_ms(median), to_ms(max_time), within, to_ms(expected), lower, higher);
}

template <typename Append>
void print_entry(profiler_snapshot_entry &entry, unsigned depth, uint64_t mask, uint64_t parent_calls,
		 bool between_calls, Append append)
{
	// Skipping an entry skips its whole subtree as well. Only root entries are ever given an
	// expected interval, so this report shows roots alone.
	if (between_calls && !entry.expected_time_between_calls)
		return;

	struct dstr line;
	dstr_init(&line);
	append_indent(&line, depth, mask);
	dstr_catf(&line, "%s: ", entry.name);
	append(&line, entry, parent_calls);
	blog(LOG_INFO, "%s", line.array);
	dstr_free(&line);

	// Bit depth belongs to this entry's children and stays set while another child follows.
	if (depth < 64)
		mask |= 1ULL << depth;
	for (size_t i = 0; i < entry.children.num; i++) {
		// Before the last child, its bit and the higher ones are cleared, so the child gets a
		// corner and its descendants get blanks at that level.
		if (i + 1 == entry.children.num && depth < 64)
			mask &= (1ULL << depth) - 1;
		print_entry(entry.children.array[i], depth + 1, mask, entry.overall_count, between_calls, append);
	}
}

template <typename Append>
void print_report(profiler_snapshot *snap, const char *heading, bool between_calls, Append append)
{
	// Only a snapshot made here is freed at the end; the caller keeps its own. For a caller's
	// snapshot own is null, which profile_snapshot_free ignores.
	profiler_snapshot *own = snap ? nullptr : profile_snapshot_create();
	if (!snap)
		snap = own;

	blog(LOG_INFO, "%s", heading);
	for (size_t i = 0; i < snap->roots.num; i++)
		print_entry(snap->roots.array[i], 0, 0, 0, between_calls, append);
	blog(LOG_INFO, "%s", kRule);

	profile_snapshot_free(own);
}

} // namespace

extern "C" {

void profiler_print(profiler_snapshot *snap)
{
	print_report(snap, "== Profiler Results =============================", false, append_times);
}

void profiler_print_time_between_calls(profiler_snapshot *snap)
{
	// The walk passes the parent's call count to every append function; intervals have no use for
	// it, so the lambda drops it.
	print_report(snap, "== Profiler Time Between Calls ==================", true,
		     [](struct dstr *line, profiler_snapshot_entry &entry, uint64_t) {
			     append_time_between_calls(line, entry);
		     });
}
}
