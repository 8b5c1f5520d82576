// A publishable broadcast with its catalog: the MoQ broadcast, the catalog producer whose track is
// already in it, and the counter that numbers the tracks its importers start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "moq-lite/model/broadcast.hpp"
#include "velk/catalog/producer.hpp"

namespace velk {

// Copies share everything; importers each hold one.
struct MediaBroadcast {
	moq_lite::BroadcastProducer producer;
	CatalogProducer catalog;
	std::shared_ptr<std::atomic<uint64_t>> track_counter;
	// Refuses the broadcast's requests for tracks it does not have; stops with the last copy.
	std::shared_ptr<void> request_refuser;
};

MediaBroadcast velk_broadcast_new();

// The prefix followed by the next counter value: "video0", then "audio1", ...
std::string broadcast_next_track_name(const MediaBroadcast &broadcast, std::string_view prefix);

} // namespace velk
