// The Opus importer: the identification header starts one audio track, then one packet per call.
#pragma once

#include "velk/import/aac.hpp"

namespace velk {

struct OpusHead {
	uint8_t channel_count = 0;
	uint32_t sample_rate = 0;
};

// The channel count and input rate; the rest of the header is not checked.
ImportResult<OpusHead> opus_parse_head(std::span<const uint8_t> bytes);

class OpusImporter : public AudioTrackImporter {
      public:
	explicit OpusImporter(MediaBroadcast broadcast) : AudioTrackImporter(std::move(broadcast), "velk::import::opus")
	{
	}

	// The "OpusHead" packet; a failure starts nothing.
	ImportResult<void> initialize(std::span<const uint8_t> bytes);
};

} // namespace velk
