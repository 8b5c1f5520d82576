// The MoQ output fed through core outputs with fake encoders, over a stand-in for the MoQ
// library: start failures and their stop codes, data capture from the session's set-up on, the
// timestamps it writes, failed and remade media tracks, a null packet, the broadcast published
// once, and the lost or never established sessions that the core's reconnect cycle counts.
#include "fake-moq-entries.hpp"
#include "libvuk/vuk-module.h"
#include "libvuk/reconnect-seam.hpp"
#include "libvuk/vuk-output-test-support.hpp"
#include "module/moq-output.hpp"
#include "module/packet-timestamp.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using moq_module_test::FakeMoq;
using vuk_moq::MoqOutput;

class moq_output_test : public output_test {
      protected:
	void SetUp() override
	{
		output_test::SetUp();
		ASSERT_TRUE(vuk_module_load());
		vuk_test::install_reconnect_seam(&reconnects);
	}
	void TearDown() override
	{
		for (vuk_output *output : moq_outputs)
			vuk_output_release(output);
		vuk_test::remove_reconnect_seam();
		for (vuk_service *service : moq_services)
			vuk_service_release(service);
		output_test::TearDown();
	}

	vuk_output *moq_output(const char *type = "moq_output_video")
	{
		vuk_output *output = vuk_output_create(type, "moq", nullptr, nullptr);
		EXPECT_NE(output, nullptr);
		moq_outputs.push_back(output);
		listen(output);
		return output;
	}

	vuk_service *moq_service(const char *server, const char *key = "vuk/live")
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", server);
		vuk_data_set_string(settings, "key", key);
		vuk_service *service = vuk_service_create("moq_service", "relay", settings, nullptr);
		vuk_data_release(settings);
		moq_services.push_back(service);
		return service;
	}

	// A video output with its encoder and a service, started, its session not yet up.
	vuk_output *connecting_output(const char *server = "http://127.0.0.1:4443")
	{
		vuk_output *output = moq_output();
		vuk_output_set_video_encoder(output, video_encoder());
		vuk_output_set_service(output, moq_service(server));
		EXPECT_TRUE(vuk_output_start(output));
		return output;
	}

	// The same with its session up, capturing.
	vuk_output *started_output()
	{
		vuk_output *output = connecting_output();
		fake.session(fake.sessions() - 1)(0);
		EXPECT_TRUE(vuk_output_active(output));
		return output;
	}

	size_t count_signal(const std::string &name) const
	{
		const auto recorded = signals();
		return static_cast<size_t>(std::count(recorded.begin(), recorded.end(), name));
	}

	std::string all_lines() const
	{
		std::string text;
		for (int level : {LOG_ERROR, LOG_WARNING, LOG_INFO})
			for (const std::string &line : log.texts(level))
				text += "\n" + line;
		return text;
	}

	static void *data_of(vuk_output *output) { return output->context.data; }

	static void send(vuk_output *output, int64_t pts, int32_t num, int32_t den,
			 vuk_encoder_type type = VUK_ENCODER_VIDEO)
	{
		uint8_t bytes[4] = {0, 0, 1, 0x65};
		vuk_encoder_packet packet = {};
		packet.data = bytes;
		packet.size = sizeof(bytes);
		packet.pts = packet.dts = pts;
		packet.timebase_num = num;
		packet.timebase_den = den;
		packet.type = type;
		packet.keyframe = true;
		MoqOutput::encoded_packet(data_of(output), &packet);
	}

	FakeMoq fake;
	vuk_test::reconnect_record reconnects;
	std::vector<vuk_output *> moq_outputs;
	std::vector<vuk_service *> moq_services;
};

TEST(MoqOutputTimestamps, ShiftsByOneSecondAndConvertsToMicroseconds)
{
	struct TimestampCase {
		int64_t pts;
		int32_t num;
		int32_t den;
		std::optional<uint64_t> microseconds;
	};
	const TimestampCase cases[] = {
		{0, 1, 1000, 1'000'000},
		{3, 1, 30, 1'100'000},
		{-96000, 1, 48000, std::nullopt},
		{-48000, 1, 48000, 0},
		{90000, 1, 90000, 2'000'000},
		{1, 1001, 30000, 1'001'000},
		// The product needs more than 64 bits.
		{INT64_MAX / 2, 1000, 1000,
		 static_cast<uint64_t>((static_cast<unsigned __int128>(1000'000'000) * (INT64_MAX / 2 + 1)) / 1000)},
	};
	for (const TimestampCase &c : cases)
		EXPECT_EQ(vuk_moq::packet_timestamp_us(c.pts, c.num, c.den), c.microseconds)
			<< c.pts << " at " << c.num << "/" << c.den;
}

TEST_F(moq_output_test, StartFailuresLogAndSignalTheirCodes)
{
	struct StartCase {
		const char *name;
		const char *type;
		bool service;
		const char *server;
		bool video_encoder;
		const char *message;
		const char *stop; // the "stop" signal, or null for none
	};
	const StartCase cases[] = {
		{"no service", "moq_output_video", false, "", true, "[vuk-moq] Failed to get service from output",
		 "stop -4"},
		{"empty server", "moq_output_video", true, "", true, "[vuk-moq] Server URL is empty", "stop -1"},
		{"no encoders", "moq_output_video", true, "http://127.0.0.1:4443", false,
		 "[vuk-moq] Cannot begin data capture", nullptr},
		{"audio only without video encoder", "moq_output_audio", true, "http://127.0.0.1:4443", false,
		 "[vuk-moq] Failed to get video encoder", nullptr},
	};
	for (const StartCase &c : cases) {
		log.clear();
		vuk_output *output = moq_output(c.type);
		if (c.video_encoder)
			vuk_output_set_video_encoder(output, video_encoder());
		if (std::string(c.type) == "moq_output_audio")
			vuk_output_set_audio_encoder(output, audio_encoder(), 0);
		if (c.service)
			vuk_output_set_service(output, moq_service(c.server));
		const size_t stops_before = signals().size();
		EXPECT_FALSE(MoqOutput::start(data_of(output))) << c.name;
		EXPECT_TRUE(logged(LOG_ERROR, c.message)) << c.name;
		const std::vector<std::string> after = signals();
		const std::vector<std::string> added(after.begin() + static_cast<long>(stops_before), after.end());
		if (c.stop)
			EXPECT_NE(std::find(added.begin(), added.end(), c.stop), added.end()) << c.name;
		else
			EXPECT_EQ(std::count_if(added.begin(), added.end(),
						[](const std::string &s) { return s.rfind("stop", 0) == 0; }),
				  0)
				<< c.name;
	}
	EXPECT_TRUE(fake.calls_of("session_connect").empty());
}

TEST_F(moq_output_test, ARefusedConnectSignalsABadPathForAnUnreadableUrlElseAFailedConnection)
{
	struct RefusedCase {
		int32_t answer;
		const char *stop;
	};
	const RefusedCase cases[] = {
		{MOQ_ERROR_URL, "stop -1"},
		{MOQ_ERROR_UTF8, "stop -1"},
		{MOQ_ERROR_OFFLINE, "stop -2"},
	};
	for (const RefusedCase &c : cases) {
		fake.session_connect_answer = c.answer;
		vuk_output *output = moq_output();
		vuk_output_set_video_encoder(output, video_encoder());
		vuk_output_set_service(output, moq_service("http://127.0.0.1:99999"));
		const size_t before = signals().size();
		EXPECT_FALSE(MoqOutput::start(data_of(output))) << c.answer;
		const std::vector<std::string> after = signals();
		const std::vector<std::string> added(after.begin() + static_cast<long>(before), after.end());
		EXPECT_EQ(added, std::vector<std::string>{c.stop}) << c.answer;
		EXPECT_TRUE(
			logged(LOG_ERROR, "[vuk-moq] Failed to initialize MoQ server: " + std::to_string(c.answer)));
	}
}

TEST_F(moq_output_test, StartConnectsAndPublishesUnderThePathAndCapturesOnceTheSessionIsUp)
{
	vuk_output *output = connecting_output();
	EXPECT_EQ(fake.calls_of("session_connect"),
		  std::vector<std::string>{"session_connect http://127.0.0.1:4443 1 0 1"});
	EXPECT_TRUE(fake.calls_of("origin_publish").empty()) << "announced after its first picture";
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Connecting to MoQ server: http://127.0.0.1:4443"));
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Publishing broadcast: vuk/live"));
	// Running, so that a stop reaches it, but not yet capturing.
	EXPECT_TRUE(vuk_output_active(output));
	EXPECT_FALSE(output->active);
	EXPECT_EQ(count_signal("start"), 0u);
	fake.session(0)(0);
	bool established = false;
	for (const std::string &line : log.texts(LOG_INFO))
		established |= line.rfind("[vuk-moq] MoQ session established (", 0) == 0 &&
			       line.find(" ms): http://127.0.0.1:4443") != std::string::npos;
	EXPECT_TRUE(established);
	EXPECT_TRUE(vuk_output_active(output));
	EXPECT_EQ(count_signal("start"), 1u);
}

TEST_F(moq_output_test, TheFirstPacketMakesEveryTrackAndTheFirstPictureAnnouncesTheBroadcast)
{
	vuk_output *output = moq_output("moq_output");
	vuk_output_set_video_encoder(output, video_encoder());
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	vuk_output_set_service(output, moq_service("http://127.0.0.1:4443"));
	ASSERT_TRUE(vuk_output_start(output));
	fake.session(0)(0);
	// The sound comes first, as its encoder's priming puts it before the first picture.
	send(output, -1024, 1, 48000, VUK_ENCODER_AUDIO);
	send(output, 0, 1, 48000, VUK_ENCODER_AUDIO);
	const std::vector<std::string> made = fake.calls_of("media_create");
	ASSERT_EQ(made.size(), 2u);
	EXPECT_EQ(made[0].rfind("media_create 1 avc3 ", 0), 0u) << made[0];
	EXPECT_TRUE(fake.calls_of("origin_publish").empty()) << "a catalog without the picture";
	send(output, 0, 1, 30);
	send(output, 1, 1, 30);
	EXPECT_EQ(fake.calls_of("origin_publish"), std::vector<std::string>{"origin_publish 1 vuk/live 1"});
	EXPECT_EQ(fake.calls_of("media_create").size(), 2u);
}

TEST_F(moq_output_test, LogsTheRelaysAddressWithoutItsTokenOrLogin)
{
	connecting_output("https://user:pass@127.0.0.1:4443/anon?jwt=secret-token#part");
	EXPECT_EQ(fake.calls_of("session_connect"),
		  std::vector<std::string>{
			  "session_connect https://user:pass@127.0.0.1:4443/anon?jwt=secret-token#part 1 0 1"});
	EXPECT_TRUE(logged(LOG_INFO, "[vuk-moq] Connecting to MoQ server: https://127.0.0.1:4443/anon"));
	fake.session(0)(MOQ_ERROR_CONNECT);
	for (int level : {LOG_DEBUG, LOG_INFO, LOG_WARNING, LOG_ERROR})
		for (const std::string &line : log.texts(level)) {
			EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
			EXPECT_EQ(line.find("user:pass"), std::string::npos) << line;
		}
}

TEST_F(moq_output_test, ASessionThatNeverComesUpIsAFailedConnection)
{
	vuk_output *output = connecting_output();
	fake.session(0)(MOQ_ERROR_CONNECT);
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(count_signal("stop -2"), 1u);
	EXPECT_EQ(count_signal("start"), 0u);
	EXPECT_FALSE(vuk_output_reconnecting(output));
}

TEST_F(moq_output_test, AStopWhileTheSessionConnectsClosesItAndReportsTheStop)
{
	// The first start's session, and the session of a reconnect cycle's restart.
	for (const bool restarting : {false, true}) {
		fake.clear_calls();
		const size_t first = fake.sessions();
		vuk_output *output = restarting ? started_output() : connecting_output();
		if (restarting) {
			fake.session(first)(MOQ_ERROR_MOQ);
			ASSERT_TRUE(vuk_test::wait_until([&] { return fake.sessions() == first + 2; })) << all_lines();
		}
		const size_t pending = fake.sessions() - 1;
		const auto stops_before = count_signal("stop 0");
		EXPECT_TRUE(vuk_output_active(output)) << restarting;
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output)) << restarting;
		EXPECT_EQ(fake.calls_of("session_close"),
			  std::vector<std::string>{"session_close " + std::to_string(pending + 1)})
			<< restarting;
		EXPECT_EQ(count_signal("stop 0"), stops_before + 1) << restarting;
		// The cancelled session's end changes nothing: no second stop, no capture.
		fake.session(pending)(MOQ_ERROR_CLOSED);
		const auto recorded = signals();
		EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
					[](const std::string &signal) { return signal.rfind("stop ", 0) == 0; }),
			  static_cast<long>(stops_before + 1))
			<< restarting;
		EXPECT_EQ(count_signal("reconnect_success"), 0u);
		EXPECT_FALSE(vuk_output_active(output));
	}
}

TEST_F(moq_output_test, WritesTimestampsAndDropsWhatItCannotPlace)
{
	vuk_output *output = started_output();
	send(output, 0, 1, 1000);
	send(output, 3, 1, 30);
	send(output, -96000, 1, 48000);
	send(output, 5, 0, 1000);
	send(output, 5, 1, 0);
	EXPECT_EQ(fake.written_timestamps(), (std::vector<uint64_t>{1'000'000, 1'100'000}));
	EXPECT_TRUE(logged(LOG_WARNING, "[vuk-moq] Dropping video frame with negative PTS: -96000"));
	EXPECT_TRUE(logged(LOG_WARNING, "[vuk-moq] Dropping video frame with invalid time base: 0/1000"));
	EXPECT_TRUE(logged(LOG_WARNING, "[vuk-moq] Dropping video frame with invalid time base: 1/0"));
	EXPECT_EQ(fake.calls_of("media_create"), std::vector<std::string>{"media_create 1 avc3 0 1"});
	EXPECT_TRUE(logged(LOG_WARNING, "[vuk-moq] Failed to get extra data"));
	EXPECT_EQ(MoqOutput::get_total_bytes(data_of(output)), 8u);
}

TEST_F(moq_output_test, MakesTheVideoTrackFirstWhenAnAudioPacketComesFirst)
{
	// The broadcast's first catalog then waits for the video's rendition instead of going out
	// with the audio alone.
	vuk_output *output = moq_output("moq_output");
	vuk_output_set_video_encoder(output, video_encoder());
	vuk_output_set_audio_encoder(output, audio_encoder(), 0);
	vuk_output_set_service(output, moq_service("http://127.0.0.1:4443"));
	ASSERT_TRUE(vuk_output_start(output));
	fake.session(fake.sessions() - 1)(0);
	send(output, 0, 1, 48000, VUK_ENCODER_AUDIO);
	send(output, 0, 1, 1000);
	send(output, 1024, 1, 48000, VUK_ENCODER_AUDIO);
	const auto made = fake.calls_of("media_create");
	ASSERT_EQ(made.size(), 2u);
	EXPECT_TRUE(made[0].starts_with("media_create 1 avc3 ")) << made[0];
	EXPECT_FALSE(made[1].starts_with("media_create 1 avc3 ")) << made[1];
	EXPECT_EQ(fake.written_timestamps().size(), 3u);
}

TEST_F(moq_output_test, AFailedVideoTrackStaysFailedAcrossRuns)
{
	// The library's own media entries: "av1" has no importer.
	fake.entries.broadcast_create = vuk_moq::library_entries().broadcast_create;
	fake.entries.broadcast_close = vuk_moq::library_entries().broadcast_close;
	fake.entries.media_create = vuk_moq::library_entries().media_create;
	vuk_test::fake_encoder_type av1_type;
	vuk_test::register_fake_encoder_type(av1_type, "fake_av1", VUK_ENCODER_VIDEO, 0, "av1");
	vuk_output *output = moq_output();
	vuk_encoder *encoder = vuk_video_encoder_create("fake_av1", "av1", nullptr, nullptr);
	vuk_encoder_set_video(encoder, pipe);
	vuk_output_set_video_encoder(output, encoder);
	vuk_output_set_service(output, moq_service("http://127.0.0.1:4443"));
	ASSERT_TRUE(vuk_output_start(output));
	send(output, 0, 1, 1000);
	EXPECT_TRUE(logged(LOG_ERROR, "[vuk-moq] Failed to initialize video track: -9"));
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	ASSERT_TRUE(vuk_output_start(output));
	log.clear();
	send(output, 1, 1, 1000);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	EXPECT_TRUE(fake.written_timestamps().empty());
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	vuk_output_set_video_encoder(output, nullptr);
	vuk_encoder_release(encoder);
}

TEST_F(moq_output_test, ANullPacketClosesTheRunAndStopsWithAnEncodeError)
{
	vuk_output *output = started_output();
	send(output, 0, 1, 1000);
	fake.clear_calls();
	MoqOutput::encoded_packet(data_of(output), nullptr);
	EXPECT_EQ(fake.calls(), (std::vector<std::string>{"session_close 1", "media_close 1"}));
	const auto recorded = signals();
	EXPECT_NE(std::find(recorded.begin(), recorded.end(), "stop -8"), recorded.end());
}

TEST_F(moq_output_test, StopThenStartMakesNewTracksAndKeepsCounting)
{
	vuk_output *output = started_output();
	send(output, 0, 1, 1000);
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));
	EXPECT_EQ(fake.calls_of("session_close"), std::vector<std::string>{"session_close 1"});
	EXPECT_EQ(fake.calls_of("media_close"), std::vector<std::string>{"media_close 1"});
	// What is still on its way after stop makes no track.
	send(output, 1, 1, 1000);
	EXPECT_EQ(fake.calls_of("media_create").size(), 1u);
	ASSERT_TRUE(vuk_output_start(output));
	send(output, 1, 1, 1000);
	EXPECT_EQ(fake.calls_of("media_create").size(), 2u);
	EXPECT_EQ(count_logged(LOG_INFO, "[vuk-moq] Video track initialized successfully"), 2u);
	EXPECT_EQ(MoqOutput::get_total_bytes(data_of(output)), 8u);
	EXPECT_EQ(fake.calls_of("session_connect").size(), 2u);
}

TEST_F(moq_output_test, ALostSessionHandsTheRunToTheReconnectCycle)
{
	struct LossCase {
		int32_t value;
		bool stop_first;
		bool restarted;
	};
	const LossCase cases[] = {
		{MOQ_ERROR_MOQ, false, true},
		{MOQ_ERROR_CONNECT, false, true},
		{MOQ_ERROR_CLOSED, false, false},
		{MOQ_ERROR_MOQ, true, false},
	};
	// The restart waits until the lost run's capture has ended, as a real back-off would.
	reconnects.mode = vuk_test::reconnect_record::wait_for_gate;
	for (const LossCase &c : cases) {
		reconnects.gate = false;
		vuk_output *output = started_output();
		const size_t session = fake.sessions() - 1;
		if (c.stop_first) {
			vuk_output_stop(output);
			ASSERT_TRUE(stopped(output));
		}
		fake.session(session)(c.value);
		const std::string closed =
			"[vuk-moq] MoQ session closed (" + std::to_string(c.value) + "): http://127.0.0.1:4443";
		EXPECT_TRUE(logged(LOG_INFO, closed));
		if (c.restarted) {
			EXPECT_TRUE(vuk_test::wait_until([&] { return vuk_output_reconnecting(output); }));
			EXPECT_TRUE(vuk_test::wait_until([&] { return !output->active; }));
			reconnects.gate = true;
			EXPECT_TRUE(vuk_test::wait_until([&] { return fake.sessions() == session + 2; }))
				<< c.value << all_lines();
			// Still reconnecting until the new session is up.
			EXPECT_TRUE(vuk_output_reconnecting(output));
			fake.session(session + 1)(0);
			// The restart has run its course before the test stops the output.
			EXPECT_TRUE(vuk_test::wait_until(
				[&] { return vuk_output_active(output) && !vuk_output_reconnecting(output); }));
			// The ended session was forgotten, not closed.
			EXPECT_EQ(fake.calls_of("session_close " + std::to_string(session + 1)).size(), 0u);
		} else {
			EXPECT_EQ(fake.sessions(), session + 1) << c.value;
		}
		vuk_output_stop(output);
		ASSERT_TRUE(stopped(output));
	}
}

TEST_F(moq_output_test, AttemptsWhoseSessionNeverComesUpGrowTheDelayUntilTheLimitEndsTheRun)
{
	vuk_output *output = started_output();
	vuk_output_set_reconnect_settings(output, 3, 2);
	send(output, 0, 1, 1000);
	fake.session(0)(MOQ_ERROR_MOQ);
	// Each restart connects; its session fails before it comes up.
	for (size_t attempt = 1; attempt <= 3; ++attempt) {
		ASSERT_TRUE(vuk_test::wait_until([&] { return fake.sessions() == attempt + 1; })) << all_lines();
		EXPECT_EQ(count_signal("reconnect_success"), 0u);
		fake.session(attempt)(MOQ_ERROR_CONNECT);
	}
	ASSERT_TRUE(stopped(output));
	EXPECT_FALSE(vuk_output_reconnecting(output));
	EXPECT_EQ(count_signal("stop -5"), 1u) << "the usual end of a lost stream";
	EXPECT_EQ(count_signal("reconnect_success"), 0u);
	std::lock_guard lock(reconnects.mutex);
	ASSERT_EQ(reconnects.waits.size(), 3u);
	EXPECT_EQ(reconnects.waits[0], 2000u);
	EXPECT_GT(reconnects.waits[1], reconnects.waits[0]);
	EXPECT_GT(reconnects.waits[2], reconnects.waits[1]);
}

TEST_F(moq_output_test, AReconnectedRunMakesFreshTracksAndPublishesTheBroadcastOnce)
{
	vuk_output *output = started_output();
	send(output, 5000, 1, 1000);
	fake.session(0)(MOQ_ERROR_MOQ);
	// The lost session's tracks end with it: the restarted encoders begin again at zero.
	EXPECT_EQ(fake.calls_of("media_close"), std::vector<std::string>{"media_close 1"});
	ASSERT_TRUE(vuk_test::wait_until([&] { return fake.sessions() == 2; })) << all_lines();
	fake.session(1)(0);
	ASSERT_TRUE(vuk_test::wait_until([&] { return count_signal("reconnect_success") == 1; }));
	send(output, 0, 1, 1000);
	EXPECT_EQ(fake.calls_of("media_create").size(), 2u);
	EXPECT_EQ(fake.written_timestamps(), (std::vector<uint64_t>{6'000'000, 1'000'000}));
	// The origin still holds the broadcast: the new session announces it once.
	EXPECT_EQ(fake.calls_of("origin_publish"), std::vector<std::string>{"origin_publish 1 vuk/live 1"});
	vuk_output_stop(output);
	ASSERT_TRUE(stopped(output));

	// Another path takes another origin.
	vuk_output_set_service(output, moq_service("http://127.0.0.1:4443", "vuk/other"));
	ASSERT_TRUE(vuk_output_start(output));
	send(output, 0, 1, 1000);
	EXPECT_EQ(fake.calls_of("origin_close"), std::vector<std::string>{"origin_close 1"});
	EXPECT_EQ(fake.calls_of("origin_publish"),
		  (std::vector<std::string>{"origin_publish 1 vuk/live 1", "origin_publish 2 vuk/other 1"}));
	EXPECT_EQ(fake.calls_of("session_connect").back().rfind("session_connect http://127.0.0.1:4443 2 0 ", 0), 0u)
		<< "the new origin's id";
}

TEST_F(moq_output_test, DestroyClosesEverythingAndALateStatusReachesNothing)
{
	vuk_output *output = started_output();
	send(output, 0, 1, 1000);
	fake.clear_calls();
	moq_outputs.clear();
	vuk_output_release(output);
	EXPECT_EQ(fake.calls_of("broadcast_close"), std::vector<std::string>{"broadcast_close 1"});
	EXPECT_EQ(fake.calls_of("origin_close"), std::vector<std::string>{"origin_close 1"});
	fake.clear_calls();
	log.clear();
	fake.session(0)(MOQ_ERROR_MOQ);
	EXPECT_TRUE(fake.calls().empty());
	EXPECT_TRUE(log.texts(LOG_INFO).empty());
}

} // namespace
