// The consuming entries: the catalog task of a consumed broadcast, the catalogs it hands out, the
// track tasks of their video renditions and the frames those hand out.
#include "libmoq/cancel-wrapper.hpp"
#include "libmoq/consumer-tasks.hpp"
#include "libmoq/entry-frame.hpp"
#include "libmoq/moq.h"

#include <algorithm>
#include <iterator>

using namespace moq;

namespace {

// The index-th video rendition in track name order, or nothing.
const std::pair<const std::string, velk::VideoConfig> *video_rendition(const CatalogEntry &entry, uint32_t index)
{
	// The index is checked before the iterator moves, as stepping past the end would be undefined.
	// A catalog without video has no valid index at all.
	if (!entry.catalog.video || index >= entry.catalog.video->renditions.size())
		return nullptr;
	// The pointer leads into the entry's own catalog, so it may be used only while the entry
	// lives, here under the state lock.
	return &*std::next(entry.catalog.video->renditions.begin(), index);
}

// No coded picture needs more than its raw pixels at four bytes each; a rendition that gives no
// size keeps the track's general bound.
uint64_t max_frame_size_of(const velk::VideoConfig &config)
{
	constexpr uint64_t least = uint64_t(1) << 20;
	if (!config.coded_width || !config.coded_height)
		return moq_lite::Track::default_max_frame_size;
	// Widening the first factor makes the whole product 64-bit: 1920 x 1080 gives 8,294,400 bytes.
	const uint64_t raw = uint64_t(*config.coded_width) * *config.coded_height * 4;
	// Small pictures are raised to 1 MiB: 320 x 240 would give only 307,200. The track's general
	// bound is the ceiling.
	return std::clamp(raw, least, moq_lite::Track::default_max_frame_size);
}

} // namespace

extern "C" int32_t moq_consume_catalog(int32_t consume, moq_callback on_catalog, void *user)
{
	return run_entry([&]() -> Outcome {
		if (auto error = check_id(consume))
			return *error;
		State &shared = state();
		std::lock_guard guard(shared.lock);
		velk::CatalogConsumer *consumer = shared.consumers.get(table_id(consume));
		if (!consumer)
			return Error{ErrorKind::NotFound, {}};
		Callback callback{on_catalog, user};
		// The task gets its own copy of the consumer, so the one in the table stays as it was. The
		// same callback receives each catalog id and, last, 0 or an error code; a close through
		// the cancel handle ends with 0 too.
		return start_task(shared, &State::catalog_tasks, consume_catalog_task(*consumer, callback),
				  std::nullopt, callback);
	});
}

// Ends the life of the pointers that moq_catalog_video_config handed out for this catalog.
extern "C" int32_t moq_catalog_close(int32_t catalog)
{
	return close_entry(catalog, &State::catalogs);
}

extern "C" int32_t moq_catalog_video_config(int32_t catalog, uint32_t index, moq_video_config *out)
{
	return read_entry(catalog, &State::catalogs, out, [&](const std::unique_ptr<CatalogEntry> &entry) -> Outcome {
		const auto *rendition = video_rendition(*entry, index);
		if (!rendition)
			return Error{ErrorKind::NoIndex, {}};
		const auto &[name, config] = *rendition;
		// The codec strings were built by walking the same renditions in the same order, so one
		// index serves both.
		const std::string &codec = (*entry->video_codecs)[index];
		// Everything written to out is lent from the entry, not copied, and must not be used after
		// the catalog is closed. A null description or size pointer means the rendition does not
		// state it.
		out->name = name.data();
		out->name_len = name.size();
		out->codec = codec.data();
		out->codec_len = codec.size();
		out->description = config.description ? config.description->data() : nullptr;
		out->description_len = config.description ? config.description->size() : 0;
		out->coded_width = config.coded_width ? &*config.coded_width : nullptr;
		out->coded_height = config.coded_height ? &*config.coded_height : nullptr;
		return 0;
	});
}

extern "C" int32_t moq_catalog_video_subscribe(int32_t catalog, uint32_t index, uint64_t max_latency_ms,
					       moq_callback on_frame, void *user)
{
	return run_entry([&]() -> Outcome {
		if (auto error = check_id(catalog))
			return *error;
		State &shared = state();
		std::lock_guard guard(shared.lock);
		std::unique_ptr<CatalogEntry> *entry = shared.catalogs.get(table_id(catalog));
		if (!entry)
			return Error{ErrorKind::NotFound, {}};
		const auto *rendition = video_rendition(**entry, index);
		// A missing rendition answers NotFound here, while moq_catalog_video_config answers
		// NoIndex.
		if (!rendition)
			return Error{ErrorKind::NotFound, {}};
		moq_lite::Track track{rendition->first, (*entry)->catalog.video->priority,
				      max_frame_size_of(rendition->second)};
		velk::MediaTrackConsumer reader((*entry)->broadcast.subscribe_track(track), max_latency_ms);
		Callback callback{on_frame, user};
		return start_task(shared, &State::track_tasks, consume_track_task(std::move(reader), callback),
				  std::nullopt, callback);
	});
}

// Dropping the entry signals the cancel; the final callback comes from the task itself and may
// follow this return, so the user pointer must outlive that callback. Frames already delivered
// stay open until closed one by one.
extern "C" int32_t moq_track_close(int32_t track)
{
	return close_entry(track, &State::track_tasks);
}

extern "C" int32_t moq_frame_chunk(int32_t frame, uint32_t index, moq_chunk *out)
{
	return read_entry(frame, &State::frames, out, [&](const FrameEntry &entry) -> Outcome {
		// frame_entry stores at most one chunk, so a reader counts up from 0 until NoIndex; an
		// empty frame answers that at once.
		if (index >= entry.chunks.size())
			return Error{ErrorKind::NoIndex, {}};
		const moq_lite::Bytes &chunk = entry.chunks[index];
		// The bytes are lent, so the caller must be done with them before moq_frame_close.
		out->data = chunk.data();
		out->size = chunk.size();
		out->timestamp_us = entry.timestamp_us;
		out->keyframe = entry.keyframe;
		return 0;
	});
}

extern "C" int32_t moq_frame_close(int32_t frame)
{
	return close_entry(frame, &State::frames);
}
