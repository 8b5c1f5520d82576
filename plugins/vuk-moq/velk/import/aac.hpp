// The AAC importer, and the frame-per-call audio track that it and the Opus importer share: a
// header starts one audio track, then every call is one frame that opens its own group.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velk/broadcast.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/error.hpp"
#include "velk/model/track-producer.hpp"

namespace velk {

class AudioTrackImporter {
      public:
	AudioTrackImporter(MediaBroadcast broadcast, std::string_view target)
	    : broadcast_(std::move(broadcast)), target_(target)
	{
	}
	AudioTrackImporter(const AudioTrackImporter &) = delete;
	AudioTrackImporter &operator=(const AudioTrackImporter &) = delete;
	~AudioTrackImporter();

	// Every byte given is one frame, a keyframe; "not initialized" before the header.
	ImportResult<void> decode(std::span<const uint8_t> bytes, uint64_t timestamp);

	struct Track {
		std::string name;
		MediaTrackProducer producer;
	};
	const std::optional<Track> &track() const { return track_; }

      protected:
	// Names the track, announces it in the broadcast and enters the rendition in the catalog.
	void start(AudioConfig config);

      private:
	MediaBroadcast broadcast_;
	std::string_view target_;
	std::optional<Track> track_;
};

struct AudioSpecificConfig {
	uint8_t object_type = 0;
	uint32_t sample_rate = 0;
	uint32_t channel_count = 0;
};

// The fields that name the rendition; every byte after them is ignored.
ImportResult<AudioSpecificConfig> aac_parse_config(std::span<const uint8_t> bytes);

class Aac : public AudioTrackImporter {
      public:
	explicit Aac(MediaBroadcast broadcast) : AudioTrackImporter(std::move(broadcast), "velk::import::aac") {}

	// The AudioSpecificConfig; a failure starts nothing.
	ImportResult<void> initialize(std::span<const uint8_t> bytes);
};

} // namespace velk
