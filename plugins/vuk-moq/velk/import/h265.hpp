// The H.265 importer: an Annex B stream becomes one video track, one frame per access unit, with
// the rendition taken from each sequence parameter set.
#pragma once

#include "velk/import/h264.hpp"
#include "velk/import/h265-sps.hpp"

namespace velk {

// The compatibility flags as stored (flag 0 in the most significant bit) turned into the number
// the codec text carries, flag j in bit j: Main's flags 1 and 2 write as 6.
uint32_t h265_compatibility_number(uint32_t stored);

// The rendition an SPS describes; fails when the SPS gives no level.
ImportResult<VideoConfig> h265_video_config(const H265Sps &sps);

class Hev1 : public AnnexbVideoTrack {
      public:
	explicit Hev1(MediaBroadcast broadcast) : AnnexbVideoTrack(std::move(broadcast), "velk::import::hev1") {}

	ImportResult<void> initialize(std::span<const uint8_t> bytes);
	ImportResult<void> decode(std::span<const uint8_t> bytes, uint64_t timestamp);

	ImportResult<void> decode_nal(std::span<const uint8_t> unit, std::optional<uint64_t> timestamp);
	ImportResult<void> init_track(const H265Sps &sps);
};

} // namespace velk
