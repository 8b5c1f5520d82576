// The go-live request: what the program tells the multitrack configuration service about the
// machine, itself, the user's limits and the canvases, and its JSON form.
#pragma once

#include "app/system-info.hpp"
#include "libvuk/vuk-canvas.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct GoLiveFrameRate {
	uint32_t numerator = 0;
	uint32_t denominator = 0;
};

struct GoLiveCanvas {
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t canvas_width = 0;
	uint32_t canvas_height = 0;
	GoLiveFrameRate framerate;
};

struct GoLiveClient {
	std::string name;
	std::string version;
	std::set<std::string> supported_codecs;
};

struct GoLivePreferences {
	std::optional<uint64_t> maximum_aggregate_bitrate;
	std::optional<uint32_t> maximum_video_tracks;
	bool vod_track_audio = false;
	std::optional<uint32_t> composition_gpu_index;
	uint32_t audio_samples_per_sec = 0;
	uint32_t audio_channels = 0;
	uint32_t audio_max_buffering_ms = 0;
	bool audio_fixed_buffering = false;
	std::vector<GoLiveCanvas> canvases;
};

struct GoLivePostData {
	std::string service;
	std::string schema_version;
	std::string authentication;
	GoLiveClient client;
	GoLiveCapabilities capabilities;
	GoLivePreferences preferences;
};

// Never fails: what cannot be read stays null, 0 or false. The main canvas comes first.
// Optional values are written as null rather than left out.
template <typename T> nlohmann::json OptionalJson(const std::optional<T> &value)
{
	return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

GoLivePostData ConstructGoLivePost(const std::string &streamKey, std::optional<uint64_t> maximumAggregateBitrate,
				   std::optional<uint32_t> maximumVideoTracks, bool vodTrackAudio,
				   const std::vector<vuk_canvas *> &canvases);

void to_json(nlohmann::json &json, const GoLiveFrameRate &value);
void to_json(nlohmann::json &json, const GoLiveCanvas &value);
void to_json(nlohmann::json &json, const GoLiveClient &value);
void to_json(nlohmann::json &json, const GoLivePreferences &value);
void to_json(nlohmann::json &json, const GoLiveCpu &value);
void to_json(nlohmann::json &json, const GoLiveMemory &value);
void to_json(nlohmann::json &json, const GoLiveGamingFeatures &value);
void to_json(nlohmann::json &json, const GoLiveSystem &value);
void to_json(nlohmann::json &json, const GoLiveGpu &value);
void to_json(nlohmann::json &json, const GoLiveCapabilities &value);
void to_json(nlohmann::json &json, const GoLivePostData &value);
