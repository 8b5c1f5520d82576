// "rtmp_output" end to end over loopback: the test pattern and tone encoded, sent as FLV over RTMP
// to a receiving end in the test, and read back there; from a chosen address, to a receiving end
// that falls behind, and with several renditions as one multitrack stream.
#include "flv-tag-reader.hpp"
#include "rtmp-receiver.hpp"
#include "streaming-core.hpp"

#include "platform/plugins/tls-terminator.hpp"

#include "support/wait-until.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using plugin_test::rtmp_receiver;

constexpr const char *stream_key = "secret-key-3f9a";

class rtmp_output : public plugin_test::streaming_core {
      protected:
	vuk_output *stream(const std::string &server, const char *family = "IPv4+IPv6", const char *bind_ip = "default")
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "bind_ip", bind_ip);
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

	bool logged(int level, const std::string &wanted) const
	{
		const std::vector<std::string> lines = log.texts(level);
		return std::find(lines.begin(), lines.end(), wanted) != lines.end();
	}
};

// A plain TCP end on a loopback port: takes one connection and notes who called and the first byte
// sent, answering nothing.
class first_byte_listener {
      public:
	first_byte_listener() : listening(plugin_test::loopback_listener_socket(port)), thread([this] { take_one(); })
	{
	}
	~first_byte_listener()
	{
		quit = true;
		thread.join();
		close(listening);
	}

	std::string address(const char *scheme) const
	{
		return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/live";
	}
	// Waits (long) for the first byte; the caller's address and the byte, or -1 when none came.
	int wait_first_byte(std::string &peer)
	{
		vuk_test::wait_until([&] { return first_byte >= 0; });
		std::lock_guard lock(mutex);
		peer = caller;
		return first_byte;
	}
	bool called() const { return accepted; }

      private:
	// Polls, so that the end of the test stops it without a connection.
	bool wait_readable(int fd)
	{
		pollfd wait = {fd, POLLIN, 0};
		while (!quit)
			if (poll(&wait, 1, 10) > 0)
				return true;
		return false;
	}
	void take_one()
	{
		if (!wait_readable(listening))
			return;
		sockaddr_in peer = {};
		socklen_t length = sizeof(peer);
		const int connection = accept(listening, reinterpret_cast<sockaddr *>(&peer), &length);
		accepted = true;
		char text[INET_ADDRSTRLEN] = {};
		inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
		unsigned char byte = 0;
		if (wait_readable(connection) && recv(connection, &byte, 1, 0) == 1) {
			std::lock_guard lock(mutex);
			caller = text;
			first_byte = byte;
		}
		while (wait_readable(connection) && recv(connection, &byte, 1, 0) == 1) {
		}
		close(connection);
	}

	uint16_t port = 0;
	int listening;
	std::atomic<bool> quit{false};
	std::atomic<bool> accepted{false};
	std::atomic<int> first_byte{-1};
	std::mutex mutex;
	std::string caller;
	std::thread thread;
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

// What a multitrack stream's tags hold, track by track.
struct received_tracks {
	bool metadata_first = false;
	bool timestamps_in_order = true;
	std::map<size_t, std::vector<plugin_test::flv_video_fields>> video;
	std::map<size_t, int64_t> last_frame_ms;
	bool frame_times_rise = true;
	size_t audio_configs_before_frames = 0;
	size_t audio_frames = 0;
	size_t unreadable_video = 0;

	explicit received_tracks(const std::vector<uint8_t> &bytes)
	{
		const std::vector<plugin_test::flv_tag> tags = plugin_test::read_flv_tags(bytes);
		const std::string on_metadata = "onMetaData";
		metadata_first = !tags.empty() && tags[0].type == 18 && tags[0].body.size() > 3 + on_metadata.size() &&
				 std::string(tags[0].body.begin() + 3, tags[0].body.begin() + 3 + 10) == on_metadata;
		for (size_t i = 0; i < tags.size(); i++) {
			const plugin_test::flv_tag &tag = tags[i];
			if (i && tag.timestamp_ms < tags[i - 1].timestamp_ms)
				timestamps_in_order = false;
			if (tag.type == 8 && tag.body.size() >= 2 && tag.body[0] == 0xAF) {
				if (tag.body[1] == 0 && !audio_frames)
					audio_configs_before_frames++;
				audio_frames += tag.body[1] == 1;
			}
			if (tag.type != 9)
				continue;
			plugin_test::flv_video_fields fields;
			if (!plugin_test::read_flv_video(tag, fields)) {
				unreadable_video++;
				continue;
			}
			if (is_frame(fields)) {
				auto last = last_frame_ms.find(fields.track);
				if (last != last_frame_ms.end() && tag.timestamp_ms <= last->second)
					frame_times_rise = false;
				last_frame_ms[fields.track] = tag.timestamp_ms;
			}
			video[fields.track].push_back(std::move(fields));
		}
	}

	static bool is_frame(const plugin_test::flv_video_fields &fields)
	{
		return fields.enhanced ? fields.packet_type == 1 || fields.packet_type == 3 : fields.packet_type == 1;
	}

	size_t keyframes(size_t track) const
	{
		auto found = video.find(track);
		if (found == video.end())
			return 0;
		return size_t(std::count_if(found->second.begin(), found->second.end(), [](const auto &fields) {
			return is_frame(fields) && fields.frame_type == 1;
		}));
	}
};

TEST_F(rtmp_output, SendsEveryRenditionAsATrackOfOneFlvStream)
{
	rtmp_receiver receiver(rtmp_receiver::raw_flv);
	ASSERT_TRUE(receiver.wait_listening());
	vuk_output *out = stream(receiver.server());
	// A ladder of three renditions in one group, as multitrack video sets them up.
	std::unique_ptr<vuk_encoder_group, void (*)(vuk_encoder_group *)> group(vuk_encoder_group_create(),
										vuk_encoder_group_destroy);
	const uint32_t sizes[][2] = {{640, 360}, {480, 270}, {320, 180}};
	constexpr size_t renditions = std::size(sizes);
	for (size_t track = 0; track < renditions; track++) {
		vuk_encoder *encoder = track ? video_encoder() : vuk_output_get_video_encoder(out);
		ASSERT_NE(encoder, nullptr);
		if (track)
			vuk_encoder_set_scaled_size(encoder, sizes[track][0], sizes[track][1]);
		ASSERT_TRUE(vuk_encoder_set_group(encoder, group.get()));
		vuk_output_set_video_encoder2(out, encoder, track);
	}
	ASSERT_TRUE(start(out));
	// A keyframe interval and more of every rendition, and the audio beside them.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		const received_tracks received(receiver.received_bytes());
		for (size_t track = 0; track < renditions; track++)
			if (received.keyframes(track) < 2)
				return false;
		return received.audio_frames >= 50;
	}));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	ASSERT_TRUE(receiver.wait_finished());

	const received_tracks received(receiver.received_bytes());
	EXPECT_TRUE(received.metadata_first);
	EXPECT_TRUE(received.timestamps_in_order);
	EXPECT_TRUE(received.frame_times_rise);
	EXPECT_EQ(received.unreadable_video, 0u);
	EXPECT_EQ(received.audio_configs_before_frames, 1u);
	EXPECT_GE(received.audio_frames, 50u);
	ASSERT_EQ(received.video.size(), renditions);
	std::set<std::vector<uint8_t>> decoder_records;
	for (size_t track = 0; track < renditions; track++) {
		SCOPED_TRACE("track " + std::to_string(track));
		ASSERT_EQ(received.video.count(track), 1u);
		const std::vector<plugin_test::flv_video_fields> &tags = received.video.at(track);
		ASSERT_GE(tags.size(), 3u);
		// Only the first track is plain, so that a server without multitrack gets a whole stream.
		for (const plugin_test::flv_video_fields &fields : tags) {
			EXPECT_EQ(fields.enhanced, track != 0);
			EXPECT_EQ(fields.fourcc, "avc1");
		}
		// The decoder configuration first, an avcC record of the rendition's own size.
		EXPECT_EQ(tags.front().packet_type, 0);
		ASSERT_FALSE(tags.front().payload.empty());
		EXPECT_EQ(tags.front().payload[0], 1);
		decoder_records.insert(tags.front().payload);
		EXPECT_EQ(tags[1].frame_type, 1) << "the first frame is a keyframe";
		// A clean end closes every track's sequence.
		EXPECT_EQ(tags.back().packet_type, 2);
		size_t frames = 0;
		for (size_t i = 1; i + 1 < tags.size(); i++) {
			const plugin_test::flv_video_fields &fields = tags[i];
			ASSERT_TRUE(received_tracks::is_frame(fields)) << "tag " << i;
			frames++;
			std::vector<int> units;
			ASSERT_TRUE(plugin_test::read_length_prefixed_units(fields.payload, units)) << "tag " << i;
			// An IDR slice exactly in the tags marked as keyframes.
			const bool idr = std::find(units.begin(), units.end(), 5) != units.end();
			EXPECT_EQ(fields.frame_type, idr ? 1 : 2) << "tag " << i;
		}
		EXPECT_GE(frames, 30u);
	}
	EXPECT_EQ(decoder_records.size(), renditions);
	EXPECT_GT(vuk_output_get_total_bytes(out), 0u);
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

TEST_F(rtmp_output, RefusesAServerWhoseCertificateCannotBeVerified)
{
	plugin_test::tls_terminator server;
	vuk_output *out = stream(server.address("rtmps", "/live"));
	EXPECT_FALSE(start(out));
	EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_CONNECT_FAILED);
	const char *error = vuk_output_get_last_error(out);
	EXPECT_EQ(error ? std::string(error) : std::string(),
		  "The server's certificate could not be verified, so the stream was not started. Check the server "
		  "address, or ask the service whether its certificate has changed.");
	EXPECT_EQ(signals_of(out).count("activate"), 0u);
	// It reached the server's TLS, and sent nothing through it: no RTMP handshake, no key.
	EXPECT_TRUE(vuk_test::wait_until([&] { return server.connections() >= 1; }));
	EXPECT_EQ(server.received(), "");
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
	uint16_t port = 0;
	const int silent = plugin_test::loopback_listener_socket(port);
	ASSERT_GE(silent, 0);
	vuk_output *out = stream("rtmp://127.0.0.1:" + std::to_string(port) + "/live");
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

TEST_F(rtmp_output, ConnectsFromTheChosenAddress)
{
	// The system would send from 127.0.0.1 to 127.0.0.1; only a bound socket comes from 127.0.0.2.
	// (RTMPS takes the same relay as a proxy; libavformat's proxy client leaks a few bytes a
	// connection, so it is left to the relay's own tests here.)
	for (const char *bind_ip : {"127.0.0.1", "127.0.0.2"}) {
		first_byte_listener server;
		vuk_output *out = stream(server.address("rtmp"), "IPv4+IPv6", bind_ip);
		ASSERT_TRUE(vuk_output_start(out));
		std::string peer;
		// The RTMP handshake's version byte.
		EXPECT_EQ(server.wait_first_byte(peer), 0x03) << bind_ip;
		EXPECT_EQ(peer, bind_ip);
		EXPECT_TRUE(logged(LOG_INFO, "Sending to " + server.address("rtmp") + " from " + bind_ip));
		vuk_output_force_stop(out);
		EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_SUCCESS) << bind_ip;
	}
}

TEST_F(rtmp_output, StreamsWholeThroughTheChosenAddress)
{
	rtmp_receiver receiver;
	ASSERT_TRUE(receiver.wait_listening());
	vuk_output *out = stream(receiver.server(), "IPv4", "127.0.0.1");
	ASSERT_TRUE(start(out));
	ASSERT_TRUE(receiver.wait_for_packets(120));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	// The relay passes on the end of the stream, so the server sees it close.
	ASSERT_TRUE(receiver.wait_finished());
	const probed_file received = receiver.received();
	ASSERT_NE(received.first("video"), nullptr);
	ASSERT_NE(received.first("audio"), nullptr);
	EXPECT_TRUE(received.first("video")->packets.front().keyframe);
	EXPECT_GT(vuk_output_get_total_bytes(out), 0u);
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, RefusesToStartFromAnAddressItCannotSendFrom)
{
	const auto missing_text = [](const std::string &address) {
		return "The address " + address +
		       " chosen to send the stream from is not on this computer. Choose another one under Bind to IP "
		       "in the advanced network settings.";
	};
	struct refused_case {
		const char *bind_ip;
		const char *family;
		std::string error;
	};
	const refused_case cases[] = {
		// A documentation address, never one of this machine's: an interface that went away.
		{"192.0.2.1", "IPv4+IPv6", missing_text("192.0.2.1")},
		{"eth-gone", "IPv4+IPv6", missing_text("eth-gone")},
		{"::1", "IPv4", "the address to send from, ::1, is not of the chosen IP family"},
	};
	for (const refused_case &c : cases) {
		first_byte_listener server;
		vuk_output *out = stream(server.address("rtmp"), c.family, c.bind_ip);
		EXPECT_FALSE(start(out)) << c.bind_ip;
		EXPECT_EQ(wait_for_stop(out, 0), VUK_OUTPUT_CONNECT_FAILED) << c.bind_ip;
		const char *error = vuk_output_get_last_error(out);
		EXPECT_EQ(error ? std::string(error) : std::string(), c.error);
		EXPECT_EQ(signals_of(out).count("activate"), 0u) << c.bind_ip;
		// Never quietly from another address.
		EXPECT_FALSE(server.called()) << c.bind_ip;
	}
	EXPECT_FALSE(logged_key());
}

TEST_F(rtmp_output, DropsVideoUpToAKeyframeWhileThePeerFallsBehind)
{
	rtmp_receiver receiver(std::numeric_limits<size_t>::max(), 0, 30);
	ASSERT_TRUE(receiver.wait_listening());
	vuk_output *out = stream(receiver.server());
	ASSERT_TRUE(start(out));
	float congestion = 0.0f;
	ASSERT_TRUE(vuk_test::wait_until([&] {
		congestion = vuk_output_get_congestion(out);
		return vuk_output_get_frames_dropped(out) > 0 && congestion > 0.0f;
	}));
	EXPECT_LE(congestion, 1.0f);
	receiver.resume_reading();
	// Caught up: the queue is empty and what the socket buffers held has arrived, well before a
	// close that leaves bytes unsent could lose them.
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_output_get_congestion(out) == 0.0f; }));
	size_t received_before = 0;
	for (const probed_stream &stream : receiver.received().streams)
		received_before += stream.packets.size();
	ASSERT_TRUE(receiver.wait_for_packets(received_before + 300));
	EXPECT_EQ(stop(out), VUK_OUTPUT_SUCCESS);
	ASSERT_TRUE(receiver.wait_finished());

	const probed_file received = receiver.received();
	ASSERT_NE(received.first("video"), nullptr);
	ASSERT_NE(received.first("audio"), nullptr);
	// Audio goes on without a gap (AAC blocks of 1024 samples at 48 kHz, in milliseconds).
	const std::vector<probed_packet> &audio = received.first("audio")->packets;
	for (size_t i = 1; i < audio.size(); i++)
		ASSERT_LE(audio[i].dts - audio[i - 1].dts, 22) << "audio packet " << i;
	// Video starts again only at a keyframe, the frames that refer to dropped ones never arrive.
	const std::vector<probed_packet> &video = received.first("video")->packets;
	size_t gaps = 0;
	for (size_t i = 1; i < video.size(); i++)
		if (video[i].dts - video[i - 1].dts > 34) {
			gaps++;
			EXPECT_TRUE(video[i].keyframe) << "video packet " << i << " after a gap";
		}
	EXPECT_GE(gaps, 1u);
	const int dropped = vuk_output_get_frames_dropped(out);
	EXPECT_LE(video.size() + size_t(dropped), size_t(vuk_output_get_total_frames(out)));
	const std::string name = vuk_output_get_name(out);
	const std::vector<std::string> info = log.texts(LOG_INFO);
	EXPECT_TRUE(std::any_of(info.begin(), info.end(), [&](const std::string &line) {
		return line.rfind("Output '" + name +
					  "': Number of dropped frames due to insufficient "
					  "bandwidth/connection stalls: " +
					  std::to_string(dropped) + " ",
				  0) == 0;
	}));
	EXPECT_EQ(vuk_output_get_congestion(out), 0.0f);
}

} // namespace
