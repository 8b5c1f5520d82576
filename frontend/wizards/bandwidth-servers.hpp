// Which servers the bandwidth test tries, the stream key it sends them, and how it turns a
// measurement into a usable bitrate and picks the server to recommend.
#pragma once

#include "wizards/auto-config-state.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct TestServer {
	std::string name;
	std::string url;
	int32_t bitrate = 0;
	int32_t connectTimeMs = -1;
};

// The service list names the restream service by its web domain.
inline constexpr const char *restreamServiceName = "restream.io";

// A server entry of the service type: its display name and address.
struct ServiceServer {
	std::string name;
	std::string url;
};

// The service's servers in list order, less those of regions the user left out (Twitch only).
std::vector<TestServer> FilterTestServers(const std::vector<ServiceServer> &servers, const AutoConfigState &state);
// Cuts the list to the servers worth testing and puts the multitrack ingests first.
void TrimTestServers(std::vector<TestServer> &servers, const AutoConfigState &state);
// The stream key with the service's test marker, so that the service does not go live.
std::string BandwidthTestKey(const AutoConfigState &state);

// kbit/s from the bytes sent over elapsed nanoseconds (0 counts as 1).
int32_t MeasuredKbps(int32_t bytesSent, uint64_t elapsedNs);
// What a server is recommended for after its measurement.
int32_t UsableBitrate(int32_t kbps, bool droppedFrames, int32_t startBitrate);
// Within 400 kbit/s of each other the quicker connection wins, else the higher bitrate. Nothing
// when the list is empty.
const TestServer *ChooseTestServer(const std::vector<TestServer> &servers);
