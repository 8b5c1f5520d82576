// Codec designations of catalog renditions, in parsed form, with their text form both ways.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "velk/error.hpp"

namespace velk {

struct H264 {
	bool is_inline = false; // parameter sets travel in the stream ("avc3")
	uint8_t profile = 0;
	uint8_t constraints = 0;
	uint8_t level = 0;
	bool operator==(const H264 &) const = default;
};

struct H265 {
	bool in_band = false; // "hev1"
	uint8_t profile_space = 0;
	uint8_t profile_idc = 0;
	uint32_t profile_compatibility_flags = 0;
	bool tier_flag = false;
	uint8_t level_idc = 0;
	std::array<uint8_t, 6> constraint_flags{};
	bool operator==(const H265 &) const = default;
};

struct VP9 {
	uint8_t profile = 0;
	uint8_t level = 0;
	uint8_t bit_depth = 0;
	uint8_t chroma_subsampling = 1;
	uint8_t color_primaries = 1;
	uint8_t transfer_characteristics = 1;
	uint8_t matrix_coefficients = 1;
	bool full_range = false;
	bool operator==(const VP9 &) const = default;
};

struct AV1 {
	uint8_t profile = 0;
	uint8_t level = 0;
	char32_t tier = U'M'; // the matched character itself
	uint8_t bitdepth = 0;
	bool mono_chrome = false;
	bool chroma_subsampling_x = true;
	bool chroma_subsampling_y = true;
	uint8_t chroma_sample_position = 0;
	uint8_t color_primaries = 1;
	uint8_t transfer_characteristics = 1;
	uint8_t matrix_coefficients = 1;
	bool full_range = false;
	bool operator==(const AV1 &) const = default;
};

struct VP8 {
	bool operator==(const VP8 &) const = default;
};

struct AAC {
	uint8_t profile = 0; // MPEG-4 audio object type
	bool operator==(const AAC &) const = default;
};

struct Opus {
	bool operator==(const Opus &) const = default;
};

// A codec text of no family known here, kept so that it is written back unchanged.
struct Unknown {
	std::string text;
	bool operator==(const Unknown &) const = default;
};

struct VideoCodec {
	std::variant<H264, H265, VP9, AV1, VP8, Unknown> value;

	static Result<VideoCodec> parse(std::string_view text);
	std::string to_string() const;
	std::string debug() const;
	bool operator==(const VideoCodec &) const = default;
};

struct AudioCodec {
	std::variant<AAC, Opus, Unknown> value;

	static Result<AudioCodec> parse(std::string_view text);
	std::string to_string() const;
	std::string debug() const;
	bool operator==(const AudioCodec &) const = default;
};

// The AV1 reader, kept apart for its grammar matcher.
Result<AV1> parse_av1(std::string_view text);

} // namespace velk
