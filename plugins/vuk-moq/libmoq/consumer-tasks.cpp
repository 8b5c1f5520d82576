// The catalog and track consumer tasks.
#include "libmoq/consumer-tasks.hpp"

#include <cstring>

namespace moq {
namespace {

// Stores the record and calls back with its id; the lock is released before the callback, so the
// callback may call any entry.
template <class T> void deliver(IdTable<T> State::*table, T record, const Callback &callback)
{
	State &shared = state();
	int32_t value;
	// Declared outside the locked block so that a rejected record is destroyed after the lock is
	// released.
	std::optional<T> dropped;
	{
		std::lock_guard guard(shared.lock);
		const uint32_t id = (shared.*table).insert(std::move(record));
		if (id <= id_limit()) {
			value = static_cast<int32_t>(id);
		} else {
			// An id C cannot hold: nobody could ever close the record.
			dropped = (shared.*table).remove(id);
			// Only a marker for the check below, which swaps it for the code that report logs and
			// returns. The task goes on to its next record, so a negative value from here is not
			// the final callback.
			value = -1;
		}
	}
	dropped.reset();
	if (value < 0)
		value = report(Error{ErrorKind::InvalidCode, {}});
	callback(value);
}

// Keeps the iteration order of the renditions, since the entries look a codec up by its
// rendition's index.
template <class Config> std::vector<std::string> codec_strings(const velk::Renditions<Config> &renditions)
{
	std::vector<std::string> codecs;
	codecs.reserve(renditions.size());
	for (const auto &[name, config] : renditions)
		codecs.push_back(config.codec.to_string());
	return codecs;
}

} // namespace

std::unique_ptr<CatalogEntry> catalog_entry(velk::Catalog catalog, moq_lite::BroadcastConsumer broadcast)
{
	auto entry = std::make_unique<CatalogEntry>();
	// The strings are taken before the catalog is moved into the entry.
	if (catalog.video)
		entry->video_codecs = codec_strings(catalog.video->renditions);
	if (catalog.audio)
		entry->audio_codecs = codec_strings(catalog.audio->renditions);
	entry->catalog = std::move(catalog);
	entry->broadcast = std::move(broadcast);
	return entry;
}

FrameEntry frame_entry(velk::Frame frame)
{
	FrameEntry entry;
	entry.timestamp_us = frame.timestamp;
	entry.keyframe = frame.keyframe;
	const size_t size = frame.payload_size();
	if (size == 0)
		return entry;
	// A single chunk is moved over without copying its bytes; several are joined, as C is given
	// one contiguous block.
	if (frame.payload.size() == 1) {
		entry.chunks.push_back(std::move(frame.payload.front()));
		return entry;
	}
	std::vector<uint8_t> joined(size);
	size_t offset = 0;
	for (const auto &chunk : frame.payload) {
		// An empty chunk may have a null data pointer, which memcpy must not be given even for
		// zero bytes.
		if (chunk.empty())
			continue;
		std::memcpy(joined.data() + offset, chunk.data(), chunk.size());
		// Chunks of 100, 0 and 50 bytes land at offsets 0 and 100 of a 150-byte buffer.
		offset += chunk.size();
	}
	entry.chunks.emplace_back(std::move(joined));
	return entry;
}

moq_lite::Task<TaskEnd> consume_catalog_task(velk::CatalogConsumer consumer, Callback callback)
{
	for (;;) {
		auto reading = consumer.next();
		auto next = co_await std::move(reading);
		if (!next.ok())
			co_return Error{ErrorKind::Velk, next.error().message()};
		// No catalog and no error means the track has ended; the wrapper then reports the final 0.
		if (!next.value())
			co_return std::nullopt;
		deliver(&State::catalogs, catalog_entry(std::move(*next.value()), consumer.broadcast()), callback);
	}
}

moq_lite::Task<TaskEnd> consume_track_task(velk::MediaTrackConsumer consumer, Callback callback)
{
	for (;;) {
		auto reading = velk::velk_track_read_frame(consumer);
		auto next = co_await std::move(reading);
		if (!next.ok())
			co_return Error{ErrorKind::Velk, next.error().message()};
		if (!next.value())
			co_return std::nullopt;
		// The callback runs inside this task, so the next frame is not read until it returns. The
		// record stays in the table until C closes its id.
		deliver(&State::frames, frame_entry(std::move(*next.value())), callback);
	}
}

} // namespace moq
