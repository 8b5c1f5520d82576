// The bandwidth test's server list, test key and choice.
#include "wizards/bandwidth-servers.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

using ServiceKind = AutoConfigState::ServiceKind;

namespace {

// Prepares the bandwidth test and judges its measurements. FilterTestServers turns the service's
// entries into test entries, and TrimTestServers then shortens that list and puts the multitrack
// servers in front. Once an entry's bitrate and connect time are filled in, ChooseTestServer picks
// one of them. The functions share no data beyond their arguments and only read the wizard state.
enum class Region { US, EU, Asia, Other };

Region RegionOf(const std::string &name)
{
	auto startsWith = [&](const char *prefix) { return name.rfind(prefix, 0) == 0; };
	if (startsWith("US West:") || startsWith("US East:") || startsWith("US Central:"))
		return Region::US;
	if (startsWith("EU:"))
		return Region::EU;
	if (startsWith("Asia:"))
		return Region::Asia;
	// Names without one of these prefixes fall under the user's choice for other regions.
	return Region::Other;
}

bool RegionIncluded(Region region, const AutoConfigState &state)
{
	switch (region) {
	case Region::US:
		return state.includeUS;
	case Region::EU:
		return state.includeEU;
	case Region::Asia:
		return state.includeAsia;
	case Region::Other:
		break;
	}
	return state.includeOther;
}

void SizeTo(std::vector<TestServer> &servers, size_t count)
{
	servers.resize(count);
}

bool TwitchAuto(const AutoConfigState &state)
{
	return state.serviceKind == ServiceKind::Twitch && state.twitchAutoServer;
}

void TrimTrailingBlanks(std::string &text)
{
	const size_t end = text.find_last_not_of(" \t\n\r");
	text.erase(end == std::string::npos ? 0 : end + 1);
}

} // namespace

std::vector<TestServer> FilterTestServers(const std::vector<ServiceServer> &servers, const AutoConfigState &state)
{
	// Filtering is skipped when all four regions are ticked, since it would drop nothing.
	const bool filter = state.regionFilter && state.serviceKind == ServiceKind::Twitch &&
			    !(state.includeUS && state.includeEU && state.includeAsia && state.includeOther);
	std::vector<TestServer> list;
	for (const ServiceServer &server : servers)
		if (!filter || RegionIncluded(RegionOf(server.name), state))
			list.push_back({server.name, server.url});
	return list;
}

void TrimTestServers(std::vector<TestServer> &servers, const AutoConfigState &state)
{
	if (servers.size() < 3 || state.serviceName.rfind(restreamServiceName, 0) == 0 ||
	    state.serviceName == "Nimo TV") {
		SizeTo(servers, 1);
	} else if (TwitchAuto(state) || (state.serviceKind == ServiceKind::AmazonIVS && state.amazonIvsAutoServer)) {
		// The second entry of these lists is the automatic choice again under another name.
		servers.erase(servers.begin() + 1);
		SizeTo(servers, 3);
	}

	if (state.multitrackServers.empty())
		return;
	if (TwitchAuto(state) && !servers.empty())
		servers.erase(servers.begin());
	// Walking backwards while inserting at the front keeps the order: for A and B, B goes in first
	// and A then lands before it.
	for (auto pair = state.multitrackServers.rbegin(); pair != state.multitrackServers.rend(); ++pair) {
		auto same = std::find_if(servers.begin(), servers.end(),
					 [&](const TestServer &server) { return server.url == pair->second; });
		// An address already listed is removed first, so that it is not tested twice and takes the
		// multitrack name.
		if (same != servers.end())
			servers.erase(same);
		servers.insert(servers.begin(), TestServer{pair->first, pair->second});
	}
	if (TwitchAuto(state))
		SizeTo(servers, 3);
}

std::string BandwidthTestKey(const AutoConfigState &state)
{
	std::string key = state.streamKey;
	if (state.serviceKind == ServiceKind::Twitch || state.serviceKind == ServiceKind::AmazonIVS) {
		// A pasted key may end in a line break, which would otherwise sit between key and marker.
		// Keys of services without a marker are returned unchanged.
		TrimTrailingBlanks(key);
		key += "?bandwidthtest";
	} else if (state.serviceName == restreamServiceName ||
		   state.serviceName == std::string(restreamServiceName) + " - RTMP") {
		TrimTrailingBlanks(key);
		key += "?test=true";
	}
	return key;
}

int32_t MeasuredKbps(int32_t bytesSent, uint64_t elapsedNs)
{
	if (elapsedNs == 0)
		elapsedNs = 1;
	// Bytes x 8 / 1000 over seconds equals bytes x 8000000 over nanoseconds: 6250000 bytes in 10 s
	// are 5000 kbit/s. The 128-bit type holds both the product and the unsigned time.
	return int32_t(__int128(bytesSent) * 8000000 / __int128(elapsedNs));
}

int32_t UsableBitrate(int32_t kbps, bool droppedFrames, int32_t startBitrate)
{
	// With a start of 6000 the limit is 4500: 4000 measured gives 2800, while 5000 without dropped
	// frames gives the full 6000.
	if (droppedFrames || kbps < startBitrate * 75 / 100)
		return kbps * 70 / 100;
	return startBitrate;
}

// Compares each server with the best so far, so list order matters and a full tie keeps the
// earlier one. After 6000 at 80 ms, a server with 5700 at 40 ms takes over, and later ones are
// measured against 5700. The result points into the caller's vector and is valid only while that
// stays unchanged.
const TestServer *ChooseTestServer(const std::vector<TestServer> &servers)
{
	const TestServer *best = nullptr;
	int32_t bestBitrate = 0;
	int32_t bestConnectTime = std::numeric_limits<int32_t>::max();
	for (const TestServer &server : servers) {
		const bool close = std::abs(server.bitrate - bestBitrate) < 400;
		if (close ? server.connectTimeMs < bestConnectTime : server.bitrate > bestBitrate) {
			best = &server;
			bestBitrate = server.bitrate;
			bestConnectTime = server.connectTimeMs;
		}
	}
	return best;
}
