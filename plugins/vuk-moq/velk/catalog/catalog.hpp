// The broadcast catalog: which video and audio renditions a broadcast carries, and its JSON form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/catalog/codec.hpp"
#include "velk/error.hpp"

namespace velk {

struct VideoConfig {
	VideoCodec codec;
	std::optional<std::vector<uint8_t>> description;
	std::optional<uint32_t> coded_width;
	std::optional<uint32_t> coded_height;
	std::optional<uint32_t> display_ratio_width;
	std::optional<uint32_t> display_ratio_height;
	std::optional<uint64_t> bitrate;
	std::optional<double> framerate;
	std::optional<bool> optimize_for_latency;

	std::string debug() const;
	bool operator==(const VideoConfig &) const = default;
};

struct AudioConfig {
	AudioCodec codec;
	uint32_t sample_rate = 0;
	uint32_t channel_count = 0;
	std::optional<uint64_t> bitrate;
	std::optional<std::vector<uint8_t>> description;

	std::string debug() const;
	bool operator==(const AudioConfig &) const = default;
};

struct Display {
	uint32_t width = 0;
	uint32_t height = 0;

	std::string debug() const;
	bool operator==(const Display &) const = default;
};

// Keyed by track name; std::string compares bytes as unsigned, which is the order renditions keep.
template <typename Config> using Renditions = std::map<std::string, Config>;

struct Video {
	Renditions<VideoConfig> renditions;
	uint8_t priority = 0;
	std::optional<Display> display;
	std::optional<double> rotation;
	std::optional<bool> flip;

	std::string debug() const;
	bool operator==(const Video &) const = default;
};

struct Audio {
	Renditions<AudioConfig> renditions;
	uint8_t priority = 0;

	std::string debug() const;
	bool operator==(const Audio &) const = default;
};

struct User {
	std::optional<std::string> id;
	std::optional<std::string> name;
	std::optional<std::string> avatar;
	std::optional<std::string> color;

	std::string debug() const;
	bool operator==(const User &) const = default;
};

// A reference to another track of the same broadcast.
struct Track {
	std::string name;
	uint8_t priority = 0;

	std::string debug() const;
	bool operator==(const Track &) const = default;
};

struct Chat {
	std::optional<Track> message;
	std::optional<Track> typing;

	std::string debug() const;
	bool operator==(const Chat &) const = default;
};

struct Catalog {
	std::optional<Video> video;
	std::optional<Audio> audio;
	std::optional<User> user;
	std::optional<Chat> chat;
	std::optional<Track> preview;

	// Compact JSON text; cannot fail.
	std::string to_json() const;
	// Parses one catalog frame; fails with the Json kind of `velk::Error`.
	static Result<Catalog> from_json(std::string_view text);

	std::string debug() const;
	bool operator==(const Catalog &) const = default;
};

} // namespace velk
