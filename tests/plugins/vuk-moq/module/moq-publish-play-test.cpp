// Publish and play end to end through the MoQ library: a core output of type "moq_output_video"
// with "moq_service" publishes pattern frames to the test relay on loopback, and a "moq_source"
// plays them back; over lite, over IETF and over WebSocket with UDP refused, across a relay that
// goes away and comes back, and with both objects destroyed while they run.
#include "libvuk/reconnect-seam.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/vuk-output-test-support.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"
#include "libvuk/sources/vuk-source-video-internal.hpp"
#include "module/callback-context.hpp"
#include "moq-lite/setup.hpp"
#include "pattern-encoder.hpp"
#include "relay/test-relay.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

using moq_test_relay::TestRelay;
using moq_test_relay::TestRelayOptions;
using namespace std::chrono_literals;

// A loopback port that takes every connection and datagram and answers none: a TCP listener that
// never accepts (the kernel completes the handshake, nobody reads) and a UDP socket never read.
class SilentPort {
      public:
	SilentPort()
	{
		// The UDP socket takes the port the TCP listener got; another program may hold it.
		for (int attempt = 0; attempt < 20 && port_ == 0; attempt++) {
			close_all();
			tcp_ = ::socket(AF_INET, SOCK_STREAM, 0);
			udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in address = loopback(0);
			socklen_t size = sizeof(address);
			if (::bind(tcp_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
			    ::listen(tcp_, 8) != 0 ||
			    ::getsockname(tcp_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
				continue;
			if (::bind(udp_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
				port_ = ntohs(address.sin_port);
		}
	}
	SilentPort(const SilentPort &) = delete;
	SilentPort &operator=(const SilentPort &) = delete;
	~SilentPort() { close_all(); }

	uint16_t port() const { return port_; }

      private:
	static sockaddr_in loopback(uint16_t port)
	{
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_port = htons(port);
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		return address;
	}
	void close_all()
	{
		for (int *fd : {&tcp_, &udp_})
			if (*fd >= 0) {
				::close(*fd);
				*fd = -1;
			}
	}

	int tcp_ = -1;
	int udp_ = -1;
	uint16_t port_ = 0;
};

struct PlayedFrame {
	uint32_t index;
	uint64_t timestamp;
	double psnr;
};

class publish_play_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		moq_module_test::register_pattern_encoder(10);
		ASSERT_TRUE(vuk_module_load());
	}
	void TearDown() override
	{
		if (source)
			vuk_source_release(source);
		if (output)
			stop_publishing();
		relay.reset();
		// The tasks' end values come after their ids are closed; what each task holds goes with them.
		EXPECT_TRUE(vuk_test::wait_until([] { return vuk_moq::live_task_tickets() == 0; }));
		output_test::TearDown();
	}

	void start_relay(TestRelayOptions options = {})
	{
		auto started = TestRelay::start(std::move(options));
		ASSERT_TRUE(started.ok()) << started.error();
		relay = std::move(started.value());
		setenv("SSL_CERT_FILE", relay->roots_file().c_str(), 1);
		setenv("NO_PROXY", "*", 1);
	}

	std::string relay_url(const char *scheme = "http") const { return relay->url(scheme, "/", "127.0.0.1"); }
	static std::string relay_url_for(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

	void start_publishing(const std::string &url)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", url.c_str());
		vuk_data_set_string(settings, "key", "vuk/e2e");
		service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		output = vuk_output_create("moq_output_video", "moq", nullptr, nullptr);
		listen(output);
		encoder = vuk_video_encoder_create("pattern_h264", "pattern", nullptr, nullptr);
		ASSERT_NE(encoder, nullptr);
		vuk_encoder_set_video(encoder, pipe);
		vuk_output_set_video_encoder(output, encoder);
		vuk_output_set_service(output, service);
		ASSERT_TRUE(vuk_output_start(output));
	}

	// Stops the output and lets go of it, its encoder and its service.
	void stop_publishing()
	{
		vuk_output_stop(output);
		EXPECT_TRUE(stopped(output));
		vuk_output_set_video_encoder(output, nullptr);
		vuk_output_release(output);
		output = nullptr;
		vuk_encoder_release(encoder);
		encoder = nullptr;
		vuk_service_release(service);
		service = nullptr;
	}

	void start_playing(const std::string &url)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "url", url.c_str());
		vuk_data_set_string(settings, "broadcast", "vuk/e2e");
		source = vuk_source_create_private("moq_source", "player", settings);
		vuk_data_release(settings);
		ASSERT_NE(source, nullptr);
	}

	// One more frame into the encoder; its pts is its index.
	void publish_frame()
	{
		frame(encoder, published * 33'333'333ull);
		published++;
	}

	// Takes what the player handed the core, read back to its index.
	void collect()
	{
		for (;;) {
			// As the video tick does: the oldest queued frame becomes the current one, which the
			// core hands out and takes back into its cache.
			bool taken = false;
			pthread_mutex_lock(&source->video.frame_mutex);
			if (!source->video.queue.empty() && !source->video.cur_frame) {
				source->video.cur_frame = source->video.queue.front();
				source->video.queue.erase(source->video.queue.begin());
				taken = true;
			}
			pthread_mutex_unlock(&source->video.frame_mutex);
			if (!taken)
				return;
			vuk_source_frame *frame = vuk_source_get_frame(source);
			if (!frame)
				return;
			const uint32_t index = moq_module_test::pattern_index(frame->data[0], frame->width,
									      frame->height, frame->linesize[0]);
			played.push_back({index, frame->timestamp,
					  moq_module_test::pattern_psnr(frame->data[0], frame->width, frame->height,
									frame->linesize[0], index)});
			vuk_source_release_frame(source, frame);
		}
	}

	// Publishes a frame every few milliseconds until the player has shown `count` more frames.
	bool play_frames(size_t count)
	{
		const size_t wanted = played.size() + count;
		return vuk_test::wait_until([&] {
			publish_frame();
			std::this_thread::sleep_for(10ms);
			collect();
			return played.size() >= wanted;
		});
	}

	void expect_faithful_playback() const
	{
		ASSERT_FALSE(played.empty());
		for (size_t i = 0; i < played.size(); i++) {
			const PlayedFrame &frame = played[i];
			if (i > 0) {
				EXPECT_GT(frame.index, played[i - 1].index) << "frame " << i;
			}
			EXPECT_GT(frame.psnr, 30.0) << "index " << frame.index;
			// The output shifts by one second and writes microseconds; the player hands nanoseconds.
			const int64_t pts = moq_module_test::pattern_pts(frame.index);
			ASSERT_GE(pts, 0) << "index " << frame.index;
			const uint64_t microseconds = (static_cast<uint64_t>(pts) + 30) * 1'000'000 / 30;
			EXPECT_EQ(frame.timestamp, microseconds * 1000) << "index " << frame.index;
		}
	}

	std::unique_ptr<TestRelay> relay;
	vuk_service *service = nullptr;
	vuk_output *output = nullptr;
	vuk_encoder *encoder = nullptr;
	vuk_source *source = nullptr;
	uint64_t published = 0;
	std::vector<PlayedFrame> played;
};

struct FlavourCase {
	const char *name;
	uint64_t version;
	bool udp;
	const char *scheme;
};

TEST_F(publish_play_test, PlaysWhatIsPublishedInOrderOverEachFlavour)
{
	const FlavourCase cases[] = {
		{"lite over WebTransport", moq_lite::lite_version_2, true, "http"},
		{"IETF over WebTransport", moq_lite::ietf_version_14, true, "http"},
		{"lite over WebSocket with UDP refused", moq_lite::lite_version_2, false, "ws"},
	};
	for (const FlavourCase &c : cases) {
		TestRelayOptions options;
		options.moq.version = c.version;
		options.udp = c.udp;
		start_relay(options);
		start_publishing(relay_url(c.scheme));
		for (int i = 0; i < 3; i++)
			publish_frame();
		start_playing(relay_url(c.scheme));
		ASSERT_TRUE(play_frames(20)) << c.name;
		expect_faithful_playback();
		vuk_source_release(source);
		source = nullptr;
		stop_publishing();
		relay.reset();
		played.clear();
		published = 0;
		moq_module_test::clear_pattern_pts();
	}
}

TEST_F(publish_play_test, ALostRelayStartsTheReconnectAndPublishingResumes)
{
	start_relay();
	const uint16_t port = relay->port();
	start_publishing(relay_url());
	ASSERT_TRUE(vuk_test::wait_until([&] {
		const std::vector<std::string> lines = log.texts(LOG_INFO);
		return std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
			return line.rfind("[vuk-moq] MoQ session established", 0) == 0;
		});
	}));
	vuk_output_set_reconnect_settings(output, 20, 1);
	relay.reset();
	ASSERT_TRUE(vuk_test::wait_until(
		[&] { return logged(LOG_INFO, "[vuk-moq] MoQ session closed (-2): " + relay_url_for(port)); }));
	ASSERT_TRUE(vuk_test::wait_until([&] { return vuk_output_reconnecting(output); }));
	TestRelayOptions options;
	options.port = port;
	start_relay(options);
	ASSERT_TRUE(vuk_test::wait_until([&] { return relay->moq().sessions_set_up() >= 1; }));
	start_playing(relay_url());
	ASSERT_TRUE(play_frames(10));
	expect_faithful_playback();
}

TEST_F(publish_play_test, AStopWhileTheRelayNeverAnswersCancelsTheConnectAndReportsTheStop)
{
	SilentPort silent;
	ASSERT_NE(silent.port(), 0);
	setenv("NO_PROXY", "*", 1);
	// The certificate fetch over TCP; QUIC and the WebSocket fallback side by side; WebSocket alone.
	const char *schemes[] = {"http", "https", "ws"};
	auto count = [&](const char *signal) {
		const std::vector<std::string> recorded = signals();
		return std::count(recorded.begin(), recorded.end(), signal);
	};
	for (const char *scheme : schemes) {
		const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(silent.port()) + "/";
		start_publishing(url);
		ASSERT_TRUE(vuk_output_active(output)) << scheme;
		const auto stops = count("stop 0");
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output)) << scheme;
		EXPECT_EQ(count("stop 0"), stops + 1) << scheme;
		// The connect itself was cancelled, not left to fail or time out.
		EXPECT_TRUE(vuk_test::wait_until([&] {
			return logged(LOG_INFO, "[vuk-moq] MoQ session closed (-1): " + url);
		})) << scheme;
		stop_publishing();
	}
	const std::vector<std::string> recorded = signals();
	EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "start"), 0);
	EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
				[](const std::string &signal) { return signal.rfind("stop -", 0) == 0; }),
		  0);
}

TEST_F(publish_play_test, DestroyingWhileConnectingOrPlayingLeavesNothingBehind)
{
	start_relay();
	start_publishing(relay_url());
	for (int round = 0; round < 100; round++) {
		start_playing(relay_url());
		if (round % 2 == 1)
			ASSERT_TRUE(play_frames(1)) << round;
		else
			publish_frame();
		vuk_source_release(source);
		source = nullptr;
	}
	for (int round = 0; round < 10; round++) {
		stop_publishing();
		start_publishing(relay_url());
		for (int i = 0; i < round; i++)
			publish_frame();
	}
}

} // namespace
