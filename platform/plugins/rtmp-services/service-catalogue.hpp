// The streaming platforms of "rtmp_common", read from the module's "services.json" (its format is
// described in services-format.md beside the file).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct listed_server {
	std::string name;
	std::string url;
};

// A platform's recommended maxima; 0 or empty is no limit.
struct service_limits {
	int video_bitrate = 0;
	int audio_bitrate = 0;
	int keyframe_interval = 0;
	int max_fps = 0;
	std::vector<std::pair<int, int>> resolutions;
};

struct listed_service {
	std::string name;
	bool common = false;
	std::string protocol = "RTMP";
	std::vector<std::string> documentation;
	std::string stream_key_link;
	std::vector<listed_server> servers;
	service_limits limits;
	std::vector<std::string> video_codecs;
	std::vector<std::string> audio_codecs;
};

// Reads the file's text; entries that break the format are left out with a warning, and a file that
// cannot be read at all gives an empty list with an error. `origin` names the file in the log lines.
std::vector<listed_service> parse_service_catalogue(const std::string &text, const std::string &origin);
