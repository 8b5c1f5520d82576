// The fragmented MP4 importer: the init segment makes the tracks and renditions, each fragment is
// cut into frames with the boxes' own timestamps and keyframe flags.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "moq-lite/coding/bytes.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/error.hpp"
#include "velk/import/fmp4-box.hpp"
#include "velk/model/track-producer.hpp"

namespace velk {

class Fmp4 {
      public:
	explicit Fmp4(MediaBroadcast broadcast) : broadcast_(std::move(broadcast)) {}
	Fmp4(const Fmp4 &) = delete;
	Fmp4 &operator=(const Fmp4 &) = delete;
	~Fmp4();

	// Reads every whole box; the count of bytes they took, an incomplete last box left unread.
	// Nothing counts as taken after an error. Frame payloads share the given bytes.
	ImportResult<size_t> decode(const moq_lite::Bytes &bytes);

	struct Track {
		std::string name;
		MediaTrackProducer producer;
		bool video = false;
	};
	const std::map<uint32_t, Track> &tracks() const { return tracks_; }

      private:
	ImportResult<void> init_segment(std::span<const uint8_t> payload);
	ImportResult<void> fragment(const moq_lite::Bytes &payload, size_t header_size);
	// Takes the track's rendition out of the held catalog and moves the track into ended.
	void drop_track(uint32_t id, Catalog &catalog, std::vector<Track> &ended);

	MediaBroadcast broadcast_;
	std::optional<Moov> moov_;
	std::map<uint32_t, Track> tracks_;
	std::optional<Moof> pending_;
	std::map<uint32_t, uint64_t> last_keyframe_;
	// The bytes of every box handled so far.
	uint64_t stream_taken_ = 0;
};

} // namespace velk
