// The bandwidth test's server list, its test key, and how measurements become a recommendation.
#include "wizards/bandwidth-servers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ServiceKind = AutoConfigState::ServiceKind;

// The tests drive the bandwidth test's helpers with hand-made states and lists, without a network
// or a core. A server list is first filtered by region into test servers, then trimmed in place;
// separate tables cover the key sent, the conversion of bytes and time into a usable bitrate, and
// the choice of the best server. This list is the common input: one automatic entry followed by
// five regional ones. The trimming cases cut it to length from the front, so its order is part of
// what they expect.
std::vector<ServiceServer> TwitchServers()
{
	return {{"Automatic", "auto"},
		{"US West: Seattle", "rtmp://sea"},
		{"US East: New York", "rtmp://nyc"},
		{"EU: Berlin", "rtmp://ber"},
		{"Asia: Tokyo", "rtmp://tyo"},
		{"South America: Sao Paulo", "rtmp://sao"}};
}

// Keeps the list's order, so comparing the result checks the sequence as well as the contents.
std::vector<std::string> Urls(const std::vector<TestServer> &servers)
{
	std::vector<std::string> urls;
	for (const TestServer &server : servers)
		urls.push_back(server.url);
	return urls;
}

// Region filter and region choices stay at their defaults; the first region check relies on the
// filter being on from the start.
AutoConfigState TwitchState()
{
	AutoConfigState state;
	state.serviceName = "Twitch";
	state.serviceKind = ServiceKind::Twitch;
	return state;
}

} // namespace

TEST(BandwidthServers, RegionsFilterOnlyTwitchWhenSomeAreLeftOut)
{
	AutoConfigState state = TwitchState();
	// Of the six entries Seattle, New York and Tokyo drop out. The automatic entry belongs to no
	// region and stays.
	state.includeUS = false;
	state.includeAsia = false;
	EXPECT_EQ(Urls(FilterTestServers(TwitchServers(), state)),
		  (std::vector<std::string>{"auto", "rtmp://ber", "rtmp://sao"}));

	// The two regions are still switched off here, but without the filter that has no effect.
	state.regionFilter = false;
	EXPECT_EQ(FilterTestServers(TwitchServers(), state).size(), 6u);

	state.regionFilter = true;
	state.serviceKind = ServiceKind::OtherService;
	EXPECT_EQ(FilterTestServers(TwitchServers(), state).size(), 6u);
}

TEST(BandwidthServers, TrimsTheListToTheServersWorthTesting)
{
	struct Case {
		const char *name;
		std::string service;
		ServiceKind kind;
		bool twitchAuto;
		bool amazonAuto;
		// How many entries to keep from the front of TwitchServers: 3 leaves the automatic one,
		// Seattle and New York.
		size_t listed;
		std::vector<std::pair<std::string, std::string>> multitrack;
		std::vector<std::string> urls;
	};
	const Case cases[] = {
		{"two servers test only the first", "Other", ServiceKind::OtherService, false, false, 2, {}, {"auto"}},
		{"an empty list tries one empty entry", "Other", ServiceKind::OtherService, false, false, 0, {}, {""}},
		{"restream", "restream.io - RTMP", ServiceKind::OtherService, false, false, 6, {}, {"auto"}},
		{"nimo", "Nimo TV", ServiceKind::OtherService, false, false, 6, {}, {"auto"}},
		{"twitch with its automatic server",
		 "Twitch",
		 ServiceKind::Twitch,
		 true,
		 false,
		 6,
		 {},
		 {"auto", "rtmp://nyc", "rtmp://ber"}},
		{"amazon with its automatic server",
		 "Amazon IVS",
		 ServiceKind::AmazonIVS,
		 false,
		 true,
		 6,
		 {},
		 {"auto", "rtmp://nyc", "rtmp://ber"}},
		{"other services keep the whole list",
		 "Other",
		 ServiceKind::OtherService,
		 false,
		 false,
		 4,
		 {},
		 {"auto", "rtmp://sea", "rtmp://nyc", "rtmp://ber"}},
		{"multitrack ingests lead in their own order",
		 "Twitch",
		 ServiceKind::Twitch,
		 true,
		 false,
		 6,
		 {{"ingest a", "rtmp://a"}, {"ingest nyc", "rtmp://nyc"}},
		 {"rtmp://a", "rtmp://nyc", "rtmp://ber"}},
		{"multitrack ingests without an automatic server",
		 "Other",
		 ServiceKind::OtherService,
		 false,
		 false,
		 3,
		 {{"ingest sea", "rtmp://sea"}},
		 {"rtmp://sea", "auto", "rtmp://nyc"}},
	};
	for (const Case &c : cases) {
		AutoConfigState state;
		state.serviceName = c.service;
		state.serviceKind = c.kind;
		state.twitchAutoServer = c.twitchAuto;
		state.amazonIvsAutoServer = c.amazonAuto;
		state.multitrackServers = c.multitrack;
		std::vector<ServiceServer> listed = TwitchServers();
		listed.resize(c.listed);
		std::vector<TestServer> servers = FilterTestServers(listed, state);
		// Works on the output of the filter and changes it in place, so the two calls must run in
		// this order.
		TrimTestServers(servers, state);
		EXPECT_EQ(Urls(servers), c.urls) << c.name;
		// 0 and -1 mark a server as not yet measured. Entries that the trimming adds itself, such
		// as an ingest or the single empty one, must start that way too.
		for (const TestServer &server : servers) {
			EXPECT_EQ(server.bitrate, 0) << c.name;
			EXPECT_EQ(server.connectTimeMs, -1) << c.name;
		}
	}
}

TEST(BandwidthServers, TestKeysCarryTheServicesTestMarker)
{
	struct Case {
		std::string service;
		ServiceKind kind;
		std::string key;
		std::string sent;
	};
	// Where a marker is added, trailing blanks go first, or they would end up inside the key
	// before the question mark. Services without a marker get the key back unchanged, blanks
	// included, and that covers the FTL variant of restream.io.
	const Case cases[] = {
		{"Twitch", ServiceKind::Twitch, "live_123 \t\r\n", "live_123?bandwidthtest"},
		{"Amazon IVS", ServiceKind::AmazonIVS, "sk_abc", "sk_abc?bandwidthtest"},
		{"restream.io", ServiceKind::OtherService, "re_1 \n", "re_1?test=true"},
		{"restream.io - RTMP", ServiceKind::OtherService, "re_2", "re_2?test=true"},
		{"restream.io - FTL", ServiceKind::OtherService, "re_3 ", "re_3 "},
		{"Other", ServiceKind::OtherService, "  key with blanks \n", "  key with blanks \n"},
	};
	for (const Case &c : cases) {
		AutoConfigState state;
		state.serviceName = c.service;
		state.serviceKind = c.kind;
		state.streamKey = c.key;
		EXPECT_EQ(BandwidthTestKey(state), c.sent) << c.service;
	}
}

TEST(BandwidthServers, MeasurementsBecomeUsableBitrates)
{
	// The arguments are bytes and nanoseconds: 1,250,000 bytes are 10,000,000 bits, sent in one
	// second.
	EXPECT_EQ(MeasuredKbps(1250000, 1000000000), 10000);
	// No time passed counts as one nanosecond.
	EXPECT_EQ(MeasuredKbps(1, 0), 8000000);
	// 2,000,000,000 bytes are 16,000,000,000 bits, more than 32 bits can hold, spread over 1000
	// seconds.
	EXPECT_EQ(MeasuredKbps(2000000000, 1000000000000ULL), 16000);

	struct Case {
		int32_t kbps;
		bool dropped;
		int32_t usable;
	};
	// The tested bitrate is 10000. Reaching 75% of it without drops counts as all of it, so 7500
	// gives 10000. Below that, or with drops, 70% of the measurement is used: 7499 gives 5249 and
	// 12000 with drops gives 8400. A clean 12000 is capped at 10000.
	const Case cases[] = {
		{7500, false, 10000}, {7499, false, 5249}, {12000, false, 10000}, {12000, true, 8400}, {0, false, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(UsableBitrate(c.kbps, c.dropped, 10000), c.usable) << c.kbps << (c.dropped ? " dropped" : "");
}

TEST(BandwidthServers, CloseBitratesGoToTheQuickerConnection)
{
	struct Case {
		const char *name;
		std::vector<TestServer> servers;
		std::string chosen;
	};
	// Each server is name, address, bitrate and connect time. A gap of 300 counts as equal, so 40
	// ms beats 80 ms in either order; at 400 the higher bitrate wins despite 90 ms against 20. An
	// unmeasured entry's -1 compares as the quickest time, which is why it holds out against 399.
	const Case cases[] = {
		{"within 400 the quicker wins", {{"a", "a", 5000, 80}, {"b", "b", 5300, 40}}, "b"},
		{"within 400 the quicker wins when first", {{"a", "a", 5300, 40}, {"b", "b", 5000, 80}}, "a"},
		{"400 or more the higher wins", {{"a", "a", 5000, 20}, {"b", "b", 5400, 90}}, "b"},
		{"an unmeasured first entry stays against a small rate", {{"a", "a", 0, -1}, {"b", "b", 399, 10}}, "a"},
		{"an unmeasured first entry goes against 400", {{"a", "a", 0, -1}, {"b", "b", 400, 10}}, "b"},
	};
	for (const Case &c : cases) {
		const TestServer *best = ChooseTestServer(c.servers);
		// Fatal on failure, because the name is read through the pointer next.
		ASSERT_NE(best, nullptr) << c.name;
		EXPECT_EQ(best->name, c.chosen) << c.name;
	}
	EXPECT_EQ(ChooseTestServer({}), nullptr);
}
