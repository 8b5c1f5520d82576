// Test service types "rtmp_common" and "rtmp_custom" that answer from a catalogue the test sets:
// service and server lists, links, limits, codecs and multitrack video support.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One service that the test "rtmp_common" knows.
struct CatalogueService {
	std::string name;
	bool common = true;                                       // listed without "show all"
	std::vector<std::pair<std::string, std::string>> servers; // name, address
	std::string moreInfoLink;
	std::string streamKeyLink;
	std::string multitrackName;
	int bitrateLimit = 0; // 0: none
	int maxFps = 0;
	std::vector<std::pair<int, int>> resolutions;
	std::string multitrackConfigurationUrl; // empty: no multitrack video
	std::string protocol;                   // empty: none given
	int maxVideoBitrate = 0;
	int maxAudioBitrate = 0;
	std::vector<std::string> videoCodecs; // empty: no list
	std::vector<std::string> audioCodecs;
};

// Twitch (first server "auto"), Amazon IVS (first server "auto-rtmps"), YouTube (two servers,
// links, a 6000 kbit/s limit) and, under "show all" only, Zeta and dacast.
std::vector<CatalogueService> &ServiceCatalogue();

// Puts the default entries back.
void ResetServiceCatalogue();
// Registers both types with the started core; they answer from the catalogue as it is then.
void RegisterCatalogueServiceTypes();
