// "rtmp_output" end to end over loopback: the test pattern and tone encoded, sent as FLV over RTMP
// to a receiving end in the test, and read back there.
#include "platform/plugins/recording-fixture.hpp"
#include "rtmp-receiver.hpp"

#include <string>

namespace {

using plugin_test::rtmp_receiver;

constexpr const char *stream_key = "secret-key-3f9a";

class rtmp_output : public plugin_test::recording_core {
      protected:
	void TearDown() override
	{
		recording_core::TearDown();
		for (vuk_service *service : services)
			vuk_service_release(service);
	}

	vuk_output *stream(const std::string &server, const char *family = "IPv4+IPv6")
	{
		vuk_data *service_settings = vuk_data_create();
		vuk_data_set_string(service_settings, "server", server.c_str());
		vuk_data_set_string(service_settings, "key", stream_key);
		vuk_service *service = vuk_service_create("rtmp_custom", "test service", service_settings, nullptr);
		vuk_data_release(service_settings);
		services.push_back(service);
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "bind_ip", "default");
		vuk_data_set_string(settings, "ip_family", family);
		vuk_output *out = output("rtmp_output", settings, video_encoder(), {audio_encoder("ffmpeg_aac", 0)});
		vuk_data_release(settings);
		vuk_output_set_service(out, service);
		vuk_output_set_reconnect_settings(out, 0, 0);
		return out;
	}

	bool logged_key() const
	{
		for (int level : {LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERROR})
			for (const std::string &line : log.texts(level))
				if (line.find(stream_key) != std::string::npos)
					return true;
		return false;
	}

	std::vector<vuk_service *> services;
};

TEST_F(rtmp_output, SendsH264AndAacAsFlvToTheServer)
{
	rtmp_receiver receiver;
	ASSERT_TRUE(receiver.wait_listening());
	vuk_output *out = stream(receiver.server());
	ASSERT_TRUE(start(out));
	ASSERT_TRUE(receiver.wait_for_packets(120));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	ASSERT_TRUE(receiver.wait_finished());

	const probed_file received = receiver.received();
	ASSERT_EQ(received.count("video"), 1u);
	ASSERT_EQ(received.count("audio"), 1u);
	const probed_stream &video = *received.first("video");
	EXPECT_EQ(video.codec, "h264");
	EXPECT_EQ(received.first("audio")->codec, "aac");
	ASSERT_FALSE(video.packets.empty());
	EXPECT_TRUE(video.packets.front().keyframe);
	for (size_t i = 1; i < video.packets.size(); i++)
		ASSERT_GE(video.packets[i].dts, video.packets[i - 1].dts) << "packet " << i;
	EXPECT_GT(vuk_output_get_total_bytes(out), 0u);
	EXPECT_GE(vuk_output_get_connect_time_ms(out), 0);

	// The server is named, the key never.
	const std::string connecting = "Connecting to " + receiver.server() + "...";
	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_NE(std::find(info.begin(), info.end(), connecting), info.end());
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, ReportsAFailedConnectWithoutStarting)
{
	const std::string closed = "rtmp://127.0.0.1:" + std::to_string(plugin_test::free_loopback_port()) + "/live";
	struct connect_case {
		std::string server;
		const char *family;
	};
	const connect_case cases[] = {
		{closed, "IPv4+IPv6"},
		// An IPv4 server under an IPv6-only family is never tried.
		{closed, "IPv6"},
	};
	for (const connect_case &c : cases) {
		vuk_output *out = stream(c.server, c.family);
		EXPECT_FALSE(start(out)) << c.family;
		EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_CONNECT_FAILED) << c.family;
		EXPECT_EQ(signals_of(out).count("activate"), 0u) << c.family;
	}
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, EndsAsADisconnectWhenTheServerGoes)
{
	rtmp_receiver receiver(30);
	ASSERT_TRUE(receiver.wait_listening());
	vuk_output *out = stream(receiver.server());
	ASSERT_TRUE(start(out));
	ASSERT_TRUE(receiver.wait_finished());
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_DISCONNECTED);
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, ListsTheAddressesAndFamiliesToConnectWith)
{
	vuk_properties *props = vuk_get_output_properties("rtmp_output");
	ASSERT_NE(props, nullptr);
	vuk_property *bind = vuk_properties_get(props, "bind_ip");
	ASSERT_NE(bind, nullptr);
	ASSERT_GE(vuk_property_list_item_count(bind), 2u);
	EXPECT_STREQ(vuk_property_list_item_name(bind, 0), "Default");
	EXPECT_STREQ(vuk_property_list_item_string(bind, 0), "default");
	bool loopback = false;
	for (size_t i = 1; i < vuk_property_list_item_count(bind); i++)
		loopback |= std::string(vuk_property_list_item_string(bind, i)) == "127.0.0.1" &&
			    std::string(vuk_property_list_item_name(bind, i)).find("(127.0.0.1)") != std::string::npos;
	EXPECT_TRUE(loopback);

	vuk_property *family = vuk_properties_get(props, "ip_family");
	ASSERT_NE(family, nullptr);
	const char *families[] = {"IPv4+IPv6", "IPv4", "IPv6"};
	ASSERT_EQ(vuk_property_list_item_count(family), std::size(families));
	for (size_t i = 0; i < std::size(families); i++)
		EXPECT_STREQ(vuk_property_list_item_string(family, i), families[i]);
	vuk_properties_destroy(props);
}

} // namespace
