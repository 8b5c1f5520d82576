// The process-wide state of the C interface: the nine id tables behind the state lock, and the
// largest id that may be handed to C.
#pragma once

#include "libmoq/id-table.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/catalog/consumer.hpp"
#include "velk/import/decoder.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace moq {

// A running task's entry: dropping the sender cancels the task. The serial tells the task whether
// a slot still holds its own entry.
struct TaskEntry {
	moq_lite::OneshotSender<> cancel;
	uint64_t serial = 0;
};

// A received catalog with what its renditions need later. Kept behind a pointer: the interface
// hands out pointers into it.
struct CatalogEntry {
	velk::Catalog catalog;
	moq_lite::BroadcastConsumer broadcast;
	// In rendition order; nothing when the catalog has no such section.
	std::optional<std::vector<std::string>> video_codecs;
	std::optional<std::vector<std::string>> audio_codecs;
};

// A received frame: its payload as contiguous chunks, which keep their storage when moved.
struct FrameEntry {
	std::vector<moq_lite::Bytes> chunks;
	uint64_t timestamp_us = 0;
	bool keyframe = false;
};

struct State {
	std::mutex lock;
	IdTable<TaskEntry> sessions;
	IdTable<moq_lite::OriginProducer> origins;
	IdTable<velk::MediaBroadcast> broadcasts;
	IdTable<velk::Decoder> media;
	IdTable<velk::CatalogConsumer> consumers;
	IdTable<TaskEntry> catalog_tasks;
	IdTable<std::unique_ptr<CatalogEntry>> catalogs;
	IdTable<TaskEntry> track_tasks;
	IdTable<FrameEntry> frames;
	uint64_t next_serial = 1;
};

// Made on first use and never torn down: tasks still running at exit may reach it.
State &state();

// Ids above the limit cannot be handed out (2147483647, the largest positive int).
uint32_t id_limit();
// For tests, to reach the limit with few objects.
void set_id_limit(uint32_t limit);

} // namespace moq
