// The rtmp-services module as the Stream page and the wizard ask it: the listed platforms with their
// servers, links and protocol, and the limits a created service holds encoders to.
#include "platform/plugins/plugins-fixture.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/vuk-service.h"

#include <string>
#include <vector>

namespace {

// Checks the "rtmp_common" service type in two ways: through its properties, as a settings page
// would use them, and through services created from stored settings. services_listed and ask each
// build fresh properties and settings, change one setting, report the change to its property and
// read back what that altered. create_common makes a service whose limits, server and protocol the
// later tests query. Only the base fixture's core is needed; no video is set up.
class rtmp_services : public plugin_test::plugin_core {};

// Copies the items, so the result outlives the properties that the callers destroy.
std::vector<std::string> list_strings(vuk_property *list)
{
	std::vector<std::string> items;
	for (size_t i = 0; i < vuk_property_list_item_count(list); i++)
		items.push_back(vuk_property_list_item_string(list, i));
	return items;
}

// The service list with or without "Show all", as the page asks it.
std::vector<std::string> services_listed(bool show_all)
{
	vuk_properties *props = vuk_get_service_properties("rtmp_common");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_bool(settings, "show_all", show_all);
	// Storing the value does not by itself tell the property; this call passes the change on, and
	// the "service" list is read only afterwards.
	vuk_property_modified(vuk_properties_get(props, "show_all"), settings);
	std::vector<std::string> names = list_strings(vuk_properties_get(props, "service"));
	vuk_data_release(settings);
	vuk_properties_destroy(props);
	return names;
}

struct asked_service {
	std::vector<std::string> servers;
	std::string more_info, stream_key, protocol;
};

// The servers come from the refilled list, but the links and the protocol come from the settings.
// Only "service" was stored there, so the other values show what reporting the change wrote. An
// unknown name gives an empty server list.
asked_service ask(const char *name)
{
	vuk_properties *props = vuk_get_service_properties("rtmp_common");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "service", name);
	vuk_property_modified(vuk_properties_get(props, "service"), settings);
	// The answer holds its own copies of the strings, taken before the settings and properties
	// that own them are let go.
	asked_service answer{
		list_strings(vuk_properties_get(props, "server")), vuk_data_get_string(settings, "more_info_link"),
		vuk_data_get_string(settings, "stream_key_link"), vuk_data_get_string(settings, "protocol")};
	vuk_data_release(settings);
	vuk_properties_destroy(props);
	return answer;
}

// The empty default server stands for a platform chosen without one. The caller releases the
// service; the settings are released here.
vuk_service *create_common(const char *name, const char *server = "")
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "service", name);
	vuk_data_set_string(settings, "server", server);
	vuk_data_set_string(settings, "key", "k");
	vuk_service *service = vuk_service_create("rtmp_common", "test", settings, nullptr);
	vuk_data_release(settings);
	return service;
}

TEST_F(rtmp_services, ListsTheCommonPlatformsAndTheRestUnderShowAll)
{
	const std::vector<std::string> common = {"Twitch", "YouTube - RTMPS", "Facebook Live", "Restream.io"};
	// Vectors compare by order as well as content, so the platforms must also be listed in this
	// sequence. "YouTube - HLS" is the one that appears only under "show_all".
	EXPECT_EQ(services_listed(false), common);
	const std::vector<std::string> all = services_listed(true);
	EXPECT_EQ(all, (std::vector<std::string>{"Twitch", "YouTube - RTMPS", "YouTube - HLS", "Facebook Live",
						 "Restream.io"}));
}

TEST_F(rtmp_services, AnswersAPlatformsServersLinksAndProtocol)
{
	struct platform_case {
		const char *name;
		std::vector<std::string> servers;
		const char *protocol;
	};
	const platform_case cases[] = {
		{"Twitch", {"rtmp://live.twitch.tv/app"}, "RTMP"},
		{"YouTube - RTMPS",
		 {"rtmps://a.rtmps.youtube.com:443/live2", "rtmps://b.rtmps.youtube.com:443/live2?backup=1"},
		 "RTMPS"},
		{"YouTube - HLS",
		 {"https://a.upload.youtube.com/http_upload_hls?cid={stream_key}&copy=0&file=out.m3u8",
		  "https://b.upload.youtube.com/http_upload_hls?cid={stream_key}&copy=1&file=out.m3u8"},
		 "HLS"},
		{"Facebook Live", {"rtmps://live-api-s.facebook.com:443/rtmp/"}, "RTMPS"},
		{"Restream.io", {"rtmp://live.restream.io/live"}, "RTMP"},
	};
	for (const platform_case &c : cases) {
		// Names the platform in a failure message, since the checks below are shared by all the
		// cases.
		SCOPED_TRACE(c.name);
		const asked_service answer = ask(c.name);
		EXPECT_EQ(answer.servers, c.servers);
		EXPECT_EQ(answer.protocol, c.protocol);
		// rfind with position 0 can match only at the start, so this asks for an https link
		// without fixing its address.
		EXPECT_EQ(answer.more_info.rfind("https://", 0), 0u) << answer.more_info;
	}
	EXPECT_EQ(ask("Twitch").stream_key, "https://dashboard.twitch.tv/settings/stream");
	EXPECT_TRUE(ask("No Such Platform").servers.empty());
}

TEST_F(rtmp_services, HoldsEncodersToThePlatformsLimits)
{
	vuk_service *twitch = create_common("Twitch");
	ASSERT_NE(twitch, nullptr);
	// The expected limits are not zero, so a value the calls leave unwritten fails the checks.
	int video = 0, audio = 0, fps = 0;
	vuk_service_get_max_bitrate(twitch, &video, &audio);
	vuk_service_get_max_fps(twitch, &fps);
	EXPECT_EQ(video, 6000);
	EXPECT_EQ(audio, 160);
	EXPECT_EQ(fps, 60);

	vuk_data *video_settings = vuk_data_create();
	vuk_data *audio_settings = vuk_data_create();
	// Each value lies outside the limits: 9000 is cut to 6000 and 320 to 160, while a keyframe
	// interval of 0 becomes 2.
	vuk_data_set_int(video_settings, "bitrate", 9000);
	vuk_data_set_int(video_settings, "keyint_sec", 0);
	vuk_data_set_int(audio_settings, "bitrate", 320);
	vuk_service_apply_encoder_settings(twitch, video_settings, audio_settings);
	EXPECT_EQ(vuk_data_get_int(video_settings, "bitrate"), 6000);
	EXPECT_EQ(vuk_data_get_int(video_settings, "keyint_sec"), 2);
	EXPECT_EQ(vuk_data_get_int(audio_settings, "bitrate"), 160);
	// Settings within the limits stay as they are.
	vuk_data_set_int(video_settings, "bitrate", 3500);
	// The interval is an upper bound: 1 second is shorter than 2 and stays, although 0 was
	// replaced above.
	vuk_data_set_int(video_settings, "keyint_sec", 1);
	vuk_data_set_int(audio_settings, "bitrate", 128);
	vuk_service_apply_encoder_settings(twitch, video_settings, audio_settings);
	EXPECT_EQ(vuk_data_get_int(video_settings, "bitrate"), 3500);
	EXPECT_EQ(vuk_data_get_int(video_settings, "keyint_sec"), 1);
	EXPECT_EQ(vuk_data_get_int(audio_settings, "bitrate"), 128);
	vuk_data_release(video_settings);
	vuk_data_release(audio_settings);

	// The list ends with a null pointer, so a null second entry proves that h264 is the only
	// codec. It is read before the service is released and, unlike the resolutions below, not
	// freed here.
	const char **codecs = vuk_service_get_supported_video_codecs(twitch);
	ASSERT_NE(codecs, nullptr);
	EXPECT_STREQ(codecs[0], "h264");
	EXPECT_EQ(codecs[1], nullptr);
	vuk_service_release(twitch);

	vuk_service *facebook = create_common("Facebook Live");
	vuk_service_resolution *sizes = nullptr;
	size_t count = 0;
	vuk_service_get_supported_resolutions(facebook, &sizes, &count);
	// Stops the test on a wrong count, because the next lines index the array.
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(sizes[0].cx, 1920);
	EXPECT_EQ(sizes[0].cy, 1080);
	// The array of resolutions belongs to the caller and is freed with bfree.
	bfree(sizes);
	vuk_service_release(facebook);
}

TEST_F(rtmp_services, StreamsToTheChosenServerWithThePlatformsProtocol)
{
	// Picks the platform's second server, so the answer shows the stored choice and not merely the
	// first entry.
	vuk_service *youtube = create_common("YouTube - RTMPS", "rtmps://b.rtmps.youtube.com:443/live2?backup=1");
	EXPECT_STREQ(vuk_service_get_connect_info(youtube, 0), "rtmps://b.rtmps.youtube.com:443/live2?backup=1");
	EXPECT_STREQ(vuk_service_get_protocol(youtube), "RTMPS");
	vuk_service_release(youtube);
	// A platform chosen without a server streams to its first one.
	vuk_service *twitch = create_common("Twitch");
	EXPECT_STREQ(vuk_service_get_connect_info(twitch, 0), "rtmp://live.twitch.tv/app");
	EXPECT_STREQ(vuk_service_get_protocol(twitch), "RTMP");
	EXPECT_TRUE(vuk_service_can_try_to_connect(twitch));
	vuk_service_release(twitch);
	// A platform the list no longer has keeps its stored server, with no limits.
	vuk_service *gone = create_common("Gone TV", "rtmp://gone.test/app");
	// Starting at -1 shows that the call really wrote the 0, which here means no limit.
	int video = -1, audio = -1;
	vuk_service_get_max_bitrate(gone, &video, &audio);
	EXPECT_EQ(video, 0);
	EXPECT_STREQ(vuk_service_get_connect_info(gone, 0), "rtmp://gone.test/app");
	vuk_service_release(gone);
}

} // namespace
