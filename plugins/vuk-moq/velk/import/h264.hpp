// The H.264 importer: an Annex B stream becomes one video track, one frame per access unit, with
// the rendition taken from each sequence parameter set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "moq-lite/coding/bytes.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/error.hpp"
#include "velk/import/annexb.hpp"
#include "velk/import/h264-sps.hpp"
#include "velk/model/track-producer.hpp"

namespace velk {

// The NAL unit types by name; every value from 17 up is the one further kind.
enum class NalUnitType : uint8_t {
	Unspecified,
	NonIdrSlice,
	DataPartitionA,
	DataPartitionB,
	DataPartitionC,
	IdrSlice,
	Sei,
	Sps,
	Pps,
	Aud,
	EndOfSeq,
	EndOfStream,
	Filler,
	SpsExt,
	Prefix,
	SubsetSps,
	DepthParameterSet,
	Other,
};

std::string to_string(NalUnitType type);

// The rendition an SPS describes: the parameter sets stay in the stream.
VideoConfig h264_video_config(const H264Sps &sps);

class Avc3 : public AnnexbVideoTrack {
      public:
	explicit Avc3(MediaBroadcast broadcast) : AnnexbVideoTrack(std::move(broadcast), "velk::import::avc3") {}

	// Parameter sets: may start the track, never writes a frame.
	ImportResult<void> initialize(std::span<const uint8_t> bytes);
	// Whole access units; the buffer's last one is written before the call returns.
	ImportResult<void> decode(std::span<const uint8_t> bytes, uint64_t timestamp);

	ImportResult<void> decode_nal(std::span<const uint8_t> unit, std::optional<uint64_t> timestamp);
	void init_track(const H264Sps &sps) { start_track(h264_video_config(sps)); }
};

} // namespace velk
