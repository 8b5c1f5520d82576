// vuk's MoQ path against the lite ecosystem's own JavaScript libraries in headless Chromium, through
// the test relay on loopback, in lite and draft-14, over WebTransport and over WebSocket: Chromium
// watches what vuk publishes and decodes it with WebCodecs, and vuk's MoQ source plays what
// Chromium encodes and publishes.
#include "platform/plugins/basic-sources/color-bars.hpp"
#include "platform/plugins/recording-fixture.hpp"
#include "relay/test-relay.hpp"
#include "support/wait-until.hpp"
#include "support/test-paths.hpp"

#include "libvuk/vuk-source-frame.h"
#include "moq-lite/setup.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::filesystem::path interop_folder = std::filesystem::path(test_paths::source_dir) / "tests" / "interop";

struct InteropCase {
	const char *name;
	uint64_t version;
	const char *transport; // as the page names it
	moq_test_relay::Transport relay_transport;
};

const InteropCase interop_cases[] = {
	{"lite over WebTransport", moq_lite::lite_version_2, "webtransport", moq_test_relay::Transport::WebTransport},
	{"lite over WebSocket", moq_lite::lite_version_2, "websocket", moq_test_relay::Transport::WebSocket},
	{"draft-14 over WebTransport", moq_lite::ietf_version_14, "webtransport",
	 moq_test_relay::Transport::WebTransport},
	{"draft-14 over WebSocket", moq_lite::ietf_version_14, "websocket", moq_test_relay::Transport::WebSocket},
};

// The program's full path when it is on PATH (or given by the variable), else empty.
std::string find_program(const char *variable, const char *name)
{
	if (const char *given = std::getenv(variable); given && *given)
		return access(given, X_OK) == 0 ? given : "";
	const char *path = std::getenv("PATH");
	std::string rest = path ? path : "";
	while (!rest.empty()) {
		const size_t colon = rest.find(':');
		const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
	}
	return "";
}

// Why the test cannot run here, or empty.
std::string missing_tools(std::string &chromium, std::string &node)
{
	chromium = find_program("VUK_INTEROP_CHROMIUM", "chromium");
	node = find_program("VUK_INTEROP_NODE", "node");
	if (chromium.empty())
		return "Chromium is not installed (Debian's package \"chromium\"): the browser interop test is skipped";
	if (node.empty())
		return "Node.js is not installed (Debian's package \"nodejs\"): the browser interop test is skipped";
	for (const char *package : {"@moq/lite", "@moq/hang"})
		if (!std::filesystem::exists(interop_folder / "node_modules" / package / "package.json"))
			return std::string("the npm package ") + package + " is not installed in " +
			       interop_folder.string() +
			       " (scripts/install-deps.sh installs it): the browser interop test is skipped";
	return "";
}

std::string quoted(const std::string &text)
{
	std::string out = "'";
	for (char c : text)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}

// What the watch page must receive of vuk's broadcast; it ends as soon as it has both.
constexpr int least_video_frames = 60;
constexpr int least_audio_frames = 200;
// The longest a page runs, when it never reaches its own ending.
constexpr int page_limit_seconds = 60;

// Runs one page in Chromium and gives its result; the runner ends by itself. `ending` holds the
// runner's options that end the page before its time limit.
json run_page(const std::string &node, const std::string &chromium, const char *page, const std::string &relay_url,
	      const std::string &broadcast, const char *transport, const std::string &ending)
{
	const std::string command =
		quoted(node) + " " + quoted((interop_folder / "browser-run.mjs").string()) + " --page " + page +
		" --relay " + quoted(relay_url) + " --broadcast " + quoted(broadcast) + " --transport " + transport +
		" --seconds " + std::to_string(page_limit_seconds) + " " + ending + " --chromium " + quoted(chromium);
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
		return json{{"error", "cannot start node"}};
	std::string output;
	std::array<char, 4096> buffer;
	while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
		output.append(buffer.data(), n);
	pclose(pipe);
	const size_t line = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
	const std::string last = output.substr(line == std::string::npos ? 0 : line + 1);
	json result = json::parse(last, nullptr, false);
	if (result.is_discarded())
		return json{{"error", "the runner printed no result: " + output}};
	return result;
}

bool near(const uint8_t *pixel, const std::array<int, 3> &expected, int tolerance)
{
	for (int channel = 0; channel < 3; channel++)
		if (std::abs(int(pixel[channel]) - expected[channel]) > tolerance)
			return false;
	return true;
}

// What vuk's MoQ source hands the core: the count of pictures and the middle pixel of the latest.
struct played_pictures {
	std::mutex mutex;
	size_t count = 0;
	std::array<uint8_t, 3> middle = {};

	size_t seen()
	{
		std::lock_guard lock(mutex);
		return count;
	}
	void clear()
	{
		std::lock_guard lock(mutex);
		count = 0;
		middle = {};
	}
};

played_pictures interop_played;

vuk_source_frame *interop_probe_frame(void *, vuk_source_frame *frame)
{
	std::lock_guard lock(interop_played.mutex);
	interop_played.count++;
	if (frame->format == VIDEO_FORMAT_RGBA) {
		const uint8_t *pixel =
			frame->data[0] + size_t(frame->height / 2) * frame->linesize[0] + frame->width / 2 * 4;
		interop_played.middle = {pixel[0], pixel[1], pixel[2]};
	}
	return frame;
}

void register_interop_probe()
{
	vuk_source_info info = {};
	info.id = "moq_interop_probe";
	info.type = VUK_SOURCE_TYPE_FILTER;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return "Played pictures"; };
	info.create = [](vuk_data *, vuk_source *) -> void * { return &interop_played; };
	info.destroy = [](void *) {};
	info.filter_video = interop_probe_frame;
	vuk_register_source(&info);
}

class moq_browser_interop : public plugin_test::recording_core {
      protected:
	void SetUp() override
	{
		const std::string missing = missing_tools(chromium, node);
		if (!missing.empty())
			GTEST_SKIP() << missing;
		core_started = true;
		recording_core::SetUp();
		register_interop_probe();
	}

	void TearDown() override
	{
		if (core_started)
			recording_core::TearDown();
	}

	void start_relay(uint64_t version)
	{
		moq_test_relay::TestRelayOptions options;
		options.moq.version = version;
		auto started = moq_test_relay::TestRelay::start(options);
		ASSERT_TRUE(started.ok()) << started.error();
		relay = std::move(started.value());
		// vuk's client pins the relay's certificate through its fingerprint, as Chromium does.
		setenv("NO_PROXY", "*", 1);
	}

	std::string relay_url() const { return relay->url("http", "/", "127.0.0.1"); }

	bool relay_served(moq_test_relay::Transport transport) const
	{
		const auto sessions = relay->sessions();
		return std::find(sessions.begin(), sessions.end(), transport) != sessions.end();
	}

	bool core_started = false;
	std::string chromium;
	std::string node;
	std::unique_ptr<moq_test_relay::TestRelay> relay;
};

TEST_F(moq_browser_interop, ChromiumWatchesAndDecodesVuksBroadcast)
{
	for (const InteropCase &c : interop_cases) {
		start_relay(c.version);
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", relay_url().c_str());
		vuk_data_set_string(settings, "key", "vuk/interop");
		vuk_service *service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		vuk_output *published = output("moq_output", nullptr, video_encoder("vuk_x264", "superfast", 1),
					       {audio_encoder("ffmpeg_aac", 0)});
		vuk_output_set_service(published, service);
		ASSERT_TRUE(start(published)) << c.name;

		const json result = run_page(node, chromium, "watch", relay_url(), "vuk/interop", c.transport,
					     "--enough-video " + std::to_string(least_video_frames) +
						     " --enough-audio " + std::to_string(least_audio_frames));
		std::printf("%s: %s\n", c.name, result.dump().c_str());
		EXPECT_FALSE(result.contains("error")) << c.name << ": " << result.dump();
		EXPECT_TRUE(relay_served(c.relay_transport)) << c.name;
		if (c.version == moq_lite::lite_version_2)
			EXPECT_EQ(result.value("version", ""), "moq-lite-02") << c.name;
		else
			EXPECT_NE(result.value("version", "moq-lite-02"), "moq-lite-02") << c.name;
		// The first catalog already lists both, without an update that adds the video.
		EXPECT_TRUE(result.contains("firstCatalog") && result["firstCatalog"].contains("video") &&
			    result["firstCatalog"].contains("audio"))
			<< c.name << ": " << result.dump();
		EXPECT_GE(result.value("videoDecoded", 0), least_video_frames) << c.name << ": " << result.dump();
		EXPECT_EQ(result.value("videoDecoded", 0), result.value("videoReceived", -1)) << c.name;
		EXPECT_FALSE(result.contains("videoErrors")) << c.name << ": " << result.dump();
		ASSERT_TRUE(result.contains("pixels") && result["pixels"].size() == 8)
			<< c.name << ": " << result.dump();
		for (size_t bar = 0; bar < 8; bar++) {
			const auto pixel = result["pixels"][bar].get<std::array<int, 3>>();
			const uint8_t got[3] = {uint8_t(pixel[0]), uint8_t(pixel[1]), uint8_t(pixel[2])};
			const std::array<int, 3> expected = {color_bars_rgb[bar][0], color_bars_rgb[bar][1],
							     color_bars_rgb[bar][2]};
			EXPECT_TRUE(near(got, expected, 40))
				<< c.name << " bar " << bar << ": " << pixel[0] << "," << pixel[1] << "," << pixel[2];
		}
		// Over WebSocket every audio frame the subscriber saw follows the one before it: none was
		// given up. Over QUIC the subscriber gives up a one-frame group whose stream a newer one's
		// overtook, which the newer-first send order lets happen: a few in a hundred on a quiet
		// machine, a third with every core busy, as the browser falls behind. So over QUIC only
		// a stream mostly lost fails.
		const int received = result.value("audioReceived", 0);
		EXPECT_GE(received, least_audio_frames) << c.name << ": " << result.dump();
		if (c.relay_transport == moq_test_relay::Transport::WebSocket)
			EXPECT_EQ(result.value("audioLost", -1), 0) << c.name << ": " << result.dump();
		else
			EXPECT_LT(result.value("audioLost", received), received) << c.name << ": " << result.dump();
		EXPECT_EQ(result.value("audioOutOfOrder", -1), 0) << c.name << ": " << result.dump();

		EXPECT_EQ(stop(published), VUK_OUTPUT_SUCCESS) << c.name;
		outputs.erase(std::find(outputs.begin(), outputs.end(), published));
		vuk_output_release(published);
		vuk_service_release(service);
		relay.reset();
	}
}

TEST_F(moq_browser_interop, VuksSourcePlaysWhatChromiumPublishes)
{
	const std::array<int, 3> orange = {255, 128, 0};
	// The page publishes until the test has seen what it needs.
	const std::filesystem::path stop_file = std::filesystem::path(folder.path()) / "stop-publishing";
	for (const InteropCase &c : interop_cases) {
		start_relay(c.version);
		interop_played.clear();
		std::filesystem::remove(stop_file);
		json result;
		std::thread page([&] {
			result = run_page(node, chromium, "publish", relay_url(), "browser/live", c.transport,
					  "--stop-file " + quoted(stop_file.string()));
		});
		const bool announced = vuk_test::wait_until(
			[&] { return relay->moq().origin().consume_broadcast("browser/live").has_value(); }, 60s);
		vuk_source *player = nullptr;
		vuk_source *probe = nullptr;
		vuk_scene *scene = nullptr;
		if (announced) {
			vuk_data *settings = vuk_data_create();
			vuk_data_set_string(settings, "url", relay_url().c_str());
			vuk_data_set_string(settings, "broadcast", "browser/live");
			player = vuk_source_create_private("moq_source", "player", settings);
			vuk_data_release(settings);
			probe = vuk_source_create_private("moq_interop_probe", "probe", nullptr);
			vuk_source_filter_add(player, probe);
			scene = vuk_scene_create("Playback");
			vuk_scene_add(scene, player);
			EXPECT_TRUE(vuk_test::wait_until([] { return interop_played.seen() >= 30; }, 60s)) << c.name;
			{
				std::lock_guard lock(interop_played.mutex);
				// The player's conversion and the encoders move the colour a little.
				EXPECT_TRUE(near(interop_played.middle.data(), orange, 40))
					<< c.name << ": " << int(interop_played.middle[0]) << ","
					<< int(interop_played.middle[1]) << "," << int(interop_played.middle[2]);
			}
			vuk_properties *properties = vuk_source_properties(player);
			EXPECT_EQ(vuk_properties_get(properties, "problem"), nullptr) << c.name;
			vuk_properties_destroy(properties);
		}
		std::ofstream{stop_file};
		page.join();
		std::printf("%s: %s, %zu pictures played\n", c.name, result.dump().c_str(), interop_played.seen());
		EXPECT_TRUE(announced) << c.name << ": " << result.dump();
		EXPECT_FALSE(result.contains("error")) << c.name << ": " << result.dump();
		// The page stops as soon as 30 pictures played: it may have sent no more than those.
		EXPECT_GE(result.value("videoPublished", 0), 30) << c.name << ": " << result.dump();
		EXPECT_TRUE(relay_served(c.relay_transport)) << c.name;
		if (player) {
			vuk_scene_release(scene);
			vuk_source_filter_remove(player, probe);
			vuk_source_release(probe);
			vuk_source_release(player);
		}
		relay.reset();
	}
}

} // namespace
