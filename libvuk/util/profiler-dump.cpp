// The profiler snapshot as CSV, written plain or through zlib's gzip writer.
#include "profiler-internal.hpp"
#include "platform.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>

namespace {

// Writes a profiler snapshot as CSV rows, depth first, to a plain file or through zlib. Both dump
// functions open their file, hand write_csv a small lambda that writes one string, and combine the
// write result with the close result. write_csv emits the header and walks the roots, while
// write_entry emits one row per histogram bucket and recurses into the children. The first failed
// write stops the walk.
const char kHeader[] = "id,parent_id,name_id,parent_name_id,name,time_between_calls,time_delta_\xc2\xb5s,count\n";

// Writes every line through write_line, which answers false on a failed write.
template <typename WriteLine>
bool write_entry(const profiler_snapshot_entry &entry, const profiler_snapshot_entry *parent, WriteLine &write_line)
{
	char line[4096];
	const void *parent_name = parent ? parent->name : nullptr;
	// Duration rows carry a literal 0 in the time_between_calls column, which tells them apart
	// from the interval rows below.
	for (size_t i = 0; i < entry.times.num; i++) {
		const profiler_time_count &bucket = entry.times.array[i];
		snprintf(line, sizeof(line), "%p,%p,%p,%p,%s,0,%" PRIu64 ",%" PRIu64 "\n",
			 static_cast<const void *>(&entry), static_cast<const void *>(parent),
			 static_cast<const void *>(entry.name), parent_name, entry.name, bucket.time_delta,
			 bucket.count);
		if (!write_line(line))
			return false;
	}
	// Interval rows repeat the expected interval: an expected 16667 with 12 intervals of 16670
	// ends in "16667,16670,12".
	for (size_t i = 0; i < entry.times_between_calls.num; i++) {
		const profiler_time_count &bucket = entry.times_between_calls.array[i];
		snprintf(line, sizeof(line), "%p,%p,%p,%p,%s,%" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n",
			 static_cast<const void *>(&entry), static_cast<const void *>(parent),
			 static_cast<const void *>(entry.name), parent_name, entry.name,
			 entry.expected_time_between_calls, bucket.time_delta, bucket.count);
		if (!write_line(line))
			return false;
	}
	// The address of this entry becomes the children's parent_id, matching the id printed in its
	// own rows.
	for (size_t i = 0; i < entry.children.num; i++)
		if (!write_entry(entry.children.array[i], &entry, write_line))
			return false;
	return true;
}

template <typename WriteLine> bool write_csv(const profiler_snapshot *snap, WriteLine write_line)
{
	if (!write_line(kHeader))
		return false;
	// A null snapshot gives a file with the header alone and still counts as success.
	for (size_t i = 0; snap && i < snap->roots.num; i++)
		if (!write_entry(snap->roots.array[i], nullptr, write_line))
			return false;
	return true;
}

} // namespace

extern "C" {

bool profiler_snapshot_dump_csv(const profiler_snapshot *snap, const char *filename)
{
	if (!filename)
		return false;
	FILE *file = os_fopen(filename, "wb+");
	if (!file)
		return false;
	bool written = write_csv(snap, [file](const char *line) { return fputs(line, file) >= 0; });
	// Buffered bytes fail only when they reach the file, so the close result counts too.
	bool closed = fclose(file) == 0;
	return written && closed;
}

bool profiler_snapshot_dump_csv_gz(const profiler_snapshot *snap, const char *filename)
{
	if (!filename)
		return false;
	gzFile file = gzopen(filename, "wb");
	if (!file)
		return false;
	bool written = write_csv(snap, [file](const char *line) { return gzputs(file, line) >= 0; });
	// gzclose flushes the remaining compressed data, so it runs even after a failed write and its
	// result matters.
	bool closed = gzclose(file) == Z_OK;
	return written && closed;
}
}
