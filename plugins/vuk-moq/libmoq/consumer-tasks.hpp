// The tasks that carry received media to C: every catalog of a broadcast becomes a catalog id,
// every frame of a subscribed rendition a frame id, each handed to the task's callback.
#pragma once

#include "libmoq/cancel-wrapper.hpp"
#include "moq-lite/runtime/task.hpp"
#include "velk/catalog/consumer.hpp"
#include "velk/model/track-consumer.hpp"

namespace moq {

// Ends normally when the catalog track ends; a track error or a catalog that does not parse ends
// it with Velk, and later catalogs are not read.
moq_lite::Task<TaskEnd> consume_catalog_task(velk::CatalogConsumer consumer, Callback callback);

// Ends normally when the track has ended and every frame was read; the track's error ends it with Velk.
moq_lite::Task<TaskEnd> consume_track_task(velk::MediaTrackConsumer consumer, Callback callback);

// The catalog with a handle of its broadcast and the codec strings of its renditions.
std::unique_ptr<CatalogEntry> catalog_entry(velk::Catalog catalog, moq_lite::BroadcastConsumer broadcast);
// The frame with its payload in one chunk, none when it is empty.
FrameEntry frame_entry(velk::Frame frame);

} // namespace moq
