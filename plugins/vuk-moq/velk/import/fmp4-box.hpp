// A reader of the MP4 boxes a fragmented stream is made of: the init segment's tracks and sample
// descriptions, and each fragment's run tables. Every length and offset is checked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "velk/error.hpp"

namespace velk {

using FourCc = std::array<char, 4>;

std::string fourcc_text(FourCc code);

struct Avcc {
	std::vector<uint8_t> record;
	uint8_t profile = 0, compatibility = 0, level = 0;
};
struct Hvcc {
	std::vector<uint8_t> record;
	uint8_t profile_space = 0;
	bool tier_flag = false;
	uint8_t profile_idc = 0;
	uint32_t compatibility_flags = 0; // as stored, flag 0 in the most significant bit
	std::array<uint8_t, 6> constraints{};
	uint8_t level_idc = 0;
};
struct Vpcc {
	uint8_t profile = 0, level = 0, bit_depth = 0, chroma_subsampling = 0;
	uint8_t colour_primaries = 0, transfer_characteristics = 0, matrix_coefficients = 0;
	bool full_range = false;
};
struct Av1c {
	uint8_t seq_profile = 0, seq_level_idx_0 = 0;
	bool high_bitdepth = false, twelve_bit = false, monochrome = false;
	bool chroma_subsampling_x = false, chroma_subsampling_y = false;
	uint8_t chroma_sample_position = 0;
};
struct Esds {
	uint8_t object_type_indication = 0;
	uint32_t max_bitrate = 0, avg_bitrate = 0;
	uint8_t audio_object_type = 0;
};

struct SampleEntry {
	FourCc code{};
	bool known = false; // one of the entries this reader understands
	bool visual = false, audio = false;
	uint16_t width = 0, height = 0;
	uint16_t channel_count = 0;
	uint32_t sample_rate = 0;
	std::optional<Avcc> avcc;
	std::optional<Hvcc> hvcc;
	std::optional<Vpcc> vpcc;
	std::optional<Av1c> av1c;
	std::optional<Esds> esds;

	std::string debug() const;
};

struct TrackBox {
	uint32_t track_id = 0;
	FourCc handler{};
	uint32_t timescale = 0;
	std::vector<SampleEntry> entries;
};

struct Trex {
	uint32_t default_sample_duration = 0, default_sample_size = 0, default_sample_flags = 0;
};

struct Moov {
	std::vector<TrackBox> tracks;
	std::map<uint32_t, Trex> trex; // by track ID
};

struct TrunSample {
	std::optional<uint32_t> duration, size, flags;
	std::optional<int64_t> composition_offset;
};
struct Trun {
	std::optional<int32_t> data_offset;
	std::vector<TrunSample> samples;
};
struct Traf {
	uint32_t track_id = 0;
	std::optional<uint64_t> base_data_offset;
	std::optional<uint32_t> default_duration, default_size, default_flags;
	std::optional<uint64_t> base_decode_time;
	std::vector<Trun> runs;
};
struct Moof {
	std::vector<Traf> trafs;
	uint64_t total_size = 0;
	// Where the box starts among the bytes the importer has taken, which an explicit base data
	// offset counts from.
	uint64_t stream_offset = 0;
};

// One top-level box: its type, header length and payload, the payload a view into the bytes.
struct Box {
	FourCc type{};
	size_t header_size = 0;
	std::span<const uint8_t> payload;
	size_t total_size() const { return header_size + payload.size(); }
};

// A whole box at the front; nothing when the bytes end inside it.
ImportResult<std::optional<Box>> mp4_next_box(std::span<const uint8_t> bytes);

ImportResult<Moov> mp4_read_moov(std::span<const uint8_t> payload);
ImportResult<Moof> mp4_read_moof(std::span<const uint8_t> payload);

} // namespace velk
