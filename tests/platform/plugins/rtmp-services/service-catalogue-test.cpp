// The platform list's reader: a whole entry, the defaults, and each broken entry left out with a
// warning that names it and its fault while the others are kept.
#include "platform/plugins/rtmp-services/service-catalogue.hpp"

#include "libvuk/log-capture.hpp"

#include <gtest/gtest.h>

namespace {

// Each test feeds JSON text to parse_service_catalogue and checks the services it returns and,
// where a fault is expected, the exact log lines. file_of puts comma-separated entries into a
// format version 1 document, so a test writes only the entry it is about. good_entry serves alone
// to show the defaults, and beside a broken entry to show that reading goes on. A log_capture has
// to exist before the call whose messages it checks.
std::string file_of(const std::string &entries)
{
	return R"({"format_version": 1, "services": [)" + entries + "]}";
}

// Leaves out protocol, limits and codecs so that their defaults show. The name is compared below
// and quoted in the duplicate's warning, so it cannot change alone.
const char *const good_entry = R"({"name": "Good", "documentation": ["https://docs.test/good"],
	"servers": [{"name": "Main", "url": "rtmp://good.test/app"}]})";

TEST(ServiceCatalogue, ReadsAWholeEntry)
{
	const auto services = parse_service_catalogue(file_of(R"({"name": "Full", "common": true, "protocol": "RTMPS",
		"documentation": ["https://docs.test/ingest", "https://docs.test/limits"],
		"stream_key_link": "https://keys.test",
		"servers": [{"name": "A", "url": "rtmps://a.test/app"}, {"name": "B", "url": "rtmps://b.test/app"}],
		"limits": {"video_bitrate": 6000, "audio_bitrate": 160, "keyframe_interval": 2, "max_fps": 60,
			   "resolutions": ["1920x1080", "1280x720"]},
		"video_codecs": ["h264", "hevc"], "audio_codecs": ["aac"]})"),
						      "test");
	// Asserted, since the reference below would be invalid on an empty result.
	ASSERT_EQ(services.size(), 1u);
	const listed_service &s = services[0];
	EXPECT_EQ(s.name, "Full");
	EXPECT_TRUE(s.common);
	EXPECT_EQ(s.protocol, "RTMPS");
	EXPECT_EQ(s.documentation, (std::vector<std::string>{"https://docs.test/ingest", "https://docs.test/limits"}));
	EXPECT_EQ(s.stream_key_link, "https://keys.test");
	ASSERT_EQ(s.servers.size(), 2u);
	EXPECT_EQ(s.servers[1].name, "B");
	EXPECT_EQ(s.servers[1].url, "rtmps://b.test/app");
	EXPECT_EQ(s.limits.video_bitrate, 6000);
	EXPECT_EQ(s.limits.audio_bitrate, 160);
	EXPECT_EQ(s.limits.keyframe_interval, 2);
	EXPECT_EQ(s.limits.max_fps, 60);
	// Each text becomes a pair of ints in list order: "1920x1080" gives {1920, 1080}.
	EXPECT_EQ(s.limits.resolutions, (std::vector<std::pair<int, int>>{{1920, 1080}, {1280, 720}}));
	EXPECT_EQ(s.video_codecs, (std::vector<std::string>{"h264", "hevc"}));
	EXPECT_EQ(s.audio_codecs, (std::vector<std::string>{"aac"}));
}

TEST(ServiceCatalogue, LeavesKeysOutAsNoLimitAndRtmp)
{
	const auto services = parse_service_catalogue(file_of(good_entry), "test");
	ASSERT_EQ(services.size(), 1u);
	EXPECT_FALSE(services[0].common);
	EXPECT_EQ(services[0].protocol, "RTMP");
	// With no "limits" object the number stays 0, which means no limit, not a limit of zero.
	EXPECT_EQ(services[0].limits.video_bitrate, 0);
	EXPECT_TRUE(services[0].limits.resolutions.empty());
	EXPECT_TRUE(services[0].video_codecs.empty());
}

TEST(ServiceCatalogue, LeavesOutABrokenEntryWithAWarningAndKeepsTheOthers)
{
	struct broken_case {
		const char *entry;
		const char *warning;
	};
	// An entry with no name to quote is called by its place counted from 1, hence '#1'. The last
	// case is sound by itself: the loop adds good_entry again, and the repeated name is the fault,
	// so one of the two stays.
	const broken_case cases[] = {
		{R"({"documentation": ["https://d.test"], "servers": [{"name": "A", "url": "rtmp://a.test"}]})",
		 "service '#1' is left out: \"name\" is missing"},
		{R"({"name": "X", "documentation": ["https://d.test"], "servers": []})",
		 "service 'X' is left out: \"servers\" is empty"},
		{R"({"name": "X", "documentation": ["https://d.test"], "servers": [{"name": "A"}]})",
		 "service 'X' is left out: \"url\" is missing"},
		{R"({"name": "X", "servers": [{"name": "A", "url": "rtmp://a.test"}]})",
		 "service 'X' is left out: \"documentation\" is missing"},
		{R"({"name": "X", "documentation": [], "servers": [{"name": "A", "url": "rtmp://a.test"}]})",
		 "service 'X' is left out: \"documentation\" is empty"},
		{R"({"name": "X", "protocol": "FTP", "documentation": ["https://d.test"],
		     "servers": [{"name": "A", "url": "rtmp://a.test"}]})",
		 "service 'X' is left out: \"protocol\" is \"FTP\", not RTMP, RTMPS or HLS"},
		{R"({"name": "X", "common": "yes", "documentation": ["https://d.test"],
		     "servers": [{"name": "A", "url": "rtmp://a.test"}]})",
		 "service 'X' is left out: \"common\" has the wrong type"},
		{R"({"name": "X", "documentation": ["https://d.test"], "servers": [{"name": "A", "url": "rtmp://a.test"}],
		     "limits": {"video_bitrate": -5}})",
		 "service 'X' is left out: \"video_bitrate\" is out of range"},
		{R"({"name": "X", "documentation": ["https://d.test"], "servers": [{"name": "A", "url": "rtmp://a.test"}],
		     "limits": {"max_fps": "60"}})",
		 "service 'X' is left out: \"max_fps\" has the wrong type"},
		{R"({"name": "X", "documentation": ["https://d.test"], "servers": [{"name": "A", "url": "rtmp://a.test"}],
		     "limits": {"resolutions": ["1920*1080"]}})",
		 "service 'X' is left out: \"resolutions\" holds \"1920*1080\", not WIDTHxHEIGHT"},
		{R"("Twitch")", "service '#1' is left out: the entry is not an object"},
		{good_entry, "service 'Good' is left out: the name \"Good\" is listed twice"},
	};
	for (const broken_case &c : cases) {
		SCOPED_TRACE(c.entry);
		log_capture log;
		// The broken entry comes first, so the good one is reached only if the reader goes on
		// after the fault.
		const auto services = parse_service_catalogue(file_of(std::string(c.entry) + "," + good_entry), "file");
		ASSERT_EQ(services.size(), 1u);
		EXPECT_EQ(services[0].name, "Good");
		// The whole list is compared, so an extra warning fails as a wrong text does.
		EXPECT_EQ(log.texts(LOG_WARNING),
			  std::vector<std::string>{std::string("rtmp-services: 'file': ") + c.warning});
	}
}

TEST(ServiceCatalogue, ReadsNothingFromAFileOfAnotherShape)
{
	struct file_case {
		const char *text;
		const char *error;
	};
	// Text that does not parse and a valid array share one error, as do version 2 and no version.
	// The version cases carry an empty list, so only the error shows what stopped them.
	const file_case cases[] = {
		{"{", "rtmp-services: 'file' is not a JSON object; no streaming services are listed"},
		{"[]", "rtmp-services: 'file' is not a JSON object; no streaming services are listed"},
		{R"({"format_version": 2, "services": []})",
		 "rtmp-services: 'file' is not of format version 1; no streaming services are listed"},
		{R"({"services": []})",
		 "rtmp-services: 'file' is not of format version 1; no streaming services are listed"},
		{R"({"format_version": 1})", "rtmp-services: 'file' has no \"services\" list"},
	};
	for (const file_case &c : cases) {
		SCOPED_TRACE(c.text);
		log_capture log;
		EXPECT_TRUE(parse_service_catalogue(c.text, "file").empty());
		// A fault of the whole file is an error, where a broken entry is only a warning.
		EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{c.error});
	}
}

} // namespace
