// "rtmp_output" end to end over loopback: the test pattern and tone encoded, sent as FLV over RTMP
// to a receiving end in the test, and read back there.
#include "rtmp-receiver.hpp"
#include "streaming-core.hpp"

#include "support/wait-until.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using plugin_test::rtmp_receiver;

constexpr const char *stream_key = "secret-key-3f9a";

class rtmp_output : public plugin_test::streaming_core {
      protected:
	vuk_output *stream(const std::string &server, const char *family = "IPv4+IPv6")
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "bind_ip", "default");
		vuk_data_set_string(settings, "ip_family", family);
		vuk_output *out = stream_output("rtmp_output", settings, server, stream_key);
		vuk_data_release(settings);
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

TEST_F(rtmp_output, ReconnectsThroughTheCoreWhenTheServerComesBack)
{
	auto first = std::make_unique<rtmp_receiver>(30);
	ASSERT_TRUE(first->wait_listening());
	vuk_output *out = stream(first->server());
	vuk_output_set_reconnect_settings(out, 100, 1);
	ASSERT_TRUE(start(out));
	ASSERT_TRUE(first->wait_finished());
	const uint16_t port = first->listening_port();
	first.reset();

	rtmp_receiver second(std::numeric_limits<size_t>::max(), port);
	ASSERT_TRUE(second.wait_listening());
	ASSERT_TRUE(second.wait_for_packets(30));
	EXPECT_EQ(signals_of(out).count("activate"), 2u);
	EXPECT_EQ(signals_of(out).count("reconnect_success"), 1u);
	EXPECT_EQ(signals_of(out).count("stop"), 0u);
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	ASSERT_TRUE(second.wait_finished());
	const probed_file received = second.received();
	ASSERT_NE(received.first("video"), nullptr);
	EXPECT_TRUE(received.first("video")->packets.front().keyframe);
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, AForcedStopEndsAConnectThatHangs)
{
	// A peer that takes the connection but never answers the handshake.
	const int silent = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(silent, 4), 0);
	getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length);
	vuk_output *out = stream("rtmp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live");
	ASSERT_TRUE(vuk_output_start(out));
	EXPECT_TRUE(vuk_test::wait_until([&] {
		const std::vector<std::string> info = log.texts(LOG_INFO);
		return std::any_of(info.begin(), info.end(),
				   [](const std::string &line) { return line.rfind("Connecting to ", 0) == 0; });
	}));
	vuk_output_force_stop(out);
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_SUCCESS);
	EXPECT_EQ(signals_of(out).count("activate"), 0u);
	close(silent);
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
