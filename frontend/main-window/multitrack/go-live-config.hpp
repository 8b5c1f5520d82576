// The multitrack configuration service's answer: the stream to set up, read leniently or strictly
// record by record, and written back as JSON for the log.
#pragma once

#include "libvuk/media-io/media-formats.h"
#include "main-window/multitrack/go-live-post.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

enum class GoLiveStatusResult { Unrecognised = 0, Success = 1, Warning = 2, Error = 3 };

struct GoLiveMeta {
	std::string service;
	std::string schema_version;
	std::string config_id;
};

struct GoLiveStatus {
	GoLiveStatusResult result = GoLiveStatusResult::Unrecognised;
	std::optional<std::string> html_en_us;
};

struct GoLiveIngestEndpoint {
	std::string protocol;
	std::string url_template;
	std::optional<std::string> authentication;
};

struct GoLiveVideoEncoderConfig {
	std::string type;
	uint32_t width = 0;
	uint32_t height = 0;
	std::optional<GoLiveFrameRate> framerate;
	std::optional<vuk_scale_type> gpu_scale_type;
	std::optional<video_colorspace> colorspace;
	std::optional<video_range_type> range;
	std::optional<video_format> format;
	nlohmann::json settings;
	uint32_t canvas_index = 0;
};

struct GoLiveAudioEncoderConfig {
	std::string codec;
	uint32_t track_id = 0;
	uint32_t channels = 0;
	nlohmann::json settings;
};

struct GoLiveAudioConfigurations {
	std::vector<GoLiveAudioEncoderConfig> live;
	std::optional<std::vector<GoLiveAudioEncoderConfig>> vod;
};

struct GoLiveConfig {
	GoLiveMeta meta;
	std::optional<GoLiveStatus> status;
	std::vector<GoLiveIngestEndpoint> ingest_endpoints;
	std::vector<GoLiveVideoEncoderConfig> encoder_configurations;
	GoLiveAudioConfigurations audio_configurations;
};

// Parses text from outside the program, refusing nesting deeper than the records go by far; raises
// the JSON library's exceptions.
nlohmann::json ParseGoLiveJson(const std::string &text);

// Readers raise the JSON library's exceptions; the first failure ends the whole reading.
void from_json(const nlohmann::json &json, GoLiveFrameRate &value);
void from_json(const nlohmann::json &json, GoLiveMeta &value);
void from_json(const nlohmann::json &json, GoLiveStatus &value);
void from_json(const nlohmann::json &json, GoLiveIngestEndpoint &value);
void from_json(const nlohmann::json &json, GoLiveVideoEncoderConfig &value);
void from_json(const nlohmann::json &json, GoLiveAudioEncoderConfig &value);
void from_json(const nlohmann::json &json, GoLiveAudioConfigurations &value);
void from_json(const nlohmann::json &json, GoLiveConfig &value);

void to_json(nlohmann::json &json, const GoLiveMeta &value);
void to_json(nlohmann::json &json, const GoLiveStatus &value);
void to_json(nlohmann::json &json, const GoLiveIngestEndpoint &value);
void to_json(nlohmann::json &json, const GoLiveVideoEncoderConfig &value);
void to_json(nlohmann::json &json, const GoLiveAudioEncoderConfig &value);
void to_json(nlohmann::json &json, const GoLiveAudioConfigurations &value);
void to_json(nlohmann::json &json, const GoLiveConfig &value);
