// Sessions through the C interface against the test relay over the in-memory transport: the status
// sequences a caller sees, the error events before each code, and broadcasts that go from one
// session to another through the relay.
#include <gtest/gtest.h>

#include "libmoq-test-support.hpp"
#include "libmoq/connector.hpp"
#include "libmoq/moq.h"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "plugins/vuk-moq/velk/import/h264-annexb.hpp"
#include "relay/memory-connector.hpp"
#include "relay/moq-relay.hpp"
#include "support/wait-until.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace moq_lite;
using namespace std::chrono_literals;
using libmoq_test::answering;
using libmoq_test::RelayHarness;
using moq_test_relay::RelayOptions;
using moq_test_relay::SetupFault;
using vuk_test::wait_until;

constexpr std::string_view relay_url = "https://relay.test/room";
constexpr uint64_t lite_v1 = 0xff0dad01;
constexpr uint64_t lite_v2 = 0xff0dad02;
constexpr uint64_t ietf_v14 = 0xff00000e;

// Every value a callback was given; on_value runs inside the callback, on the library's thread.
struct Values {
	// The lock guards values only. on_value is read without it, so a test sets on_value before it
	// connects.
	std::mutex lock;
	std::vector<int32_t> values;
	std::function<void(int32_t)> on_value;

	// Returns a copy, so a test can compare or index it while the library's thread goes on adding
	// values.
	std::vector<int32_t> now()
	{
		std::lock_guard guard(lock);
		return values;
	}
	// Counts with at least, not exactly, since a further value may arrive between two polls; the
	// tests check the exact list afterwards through now().
	bool wait_count(size_t count, std::chrono::milliseconds deadline = vuk_test::wait_deadline)
	{
		return wait_until([&] { return now().size() >= count; }, deadline);
	}
};

// Callbacks may come after a test has moved on (a catalog task ends with its track), so what they
// write to lives until the process ends.
Values &lasting_values()
{
	// A deque, because adding at its end leaves references to the earlier entries valid, and
	// because Values holds a mutex and so cannot be moved as a growing vector would need. The
	// deque itself is never deleted, which keeps it usable even while static objects are
	// destroyed.
	static auto *store = new std::deque<Values>();
	static std::mutex store_lock;
	std::lock_guard guard(store_lock);
	return store->emplace_back();
}

void record_value(void *user, int32_t value)
{
	auto *values = static_cast<Values *>(user);
	// Runs before the value is stored and before the lock is taken. A test that has seen the value
	// through now() therefore also sees all that on_value wrote, and on_value may itself call
	// now() without a deadlock.
	if (values->on_value)
		values->on_value(value);
	std::lock_guard guard(values->lock);
	values->values.push_back(value);
}

// The tests pass 0 for a side that has no origin. Without values both the callback and its user
// pointer are null.
int32_t connect(int32_t publish, int32_t consume, Values *values)
{
	return moq_session_connect(relay_url.data(), relay_url.size(), publish, consume,
				   values ? record_value : nullptr, values);
}

// The error events of the C interface, in order.
std::vector<log::CapturedEvent> captured_error_events(const log::Capture &capture)
{
	// Events of other targets are dropped, so a test can demand exactly one error event however
	// much else the session logs.
	std::vector<log::CapturedEvent> found;
	for (auto &event : capture.events())
		if (event.target == "moq::error")
			found.push_back(std::move(event));
	return found;
}

int32_t consume_path(int32_t origin, std::string_view path)
{
	return moq_origin_consume(origin, path.data(), path.size());
}

} // namespace

TEST(SessionConnectEntry, CloseAfterSetUpGivesZeroThenMoqError)
{
	for (uint64_t version : {lite_v2, ietf_v14}) {
		log::Capture capture;
		RelayOptions options = answering(version, SetupFault::CloseAfterSetup);
		// The delay lets the client report its zero first. A close that overtook the setup would
		// count as a failed connect and give one value instead of two.
		options.close_delay = 300ms;
		options.close_code = 7;
		options.close_reason = "going away";
		RelayHarness harness(options);
		Values &values = lasting_values();
		const int32_t session = connect(0, 0, &values);
		ASSERT_GT(session, 0);
		ASSERT_TRUE(values.wait_count(2)) << version;
		EXPECT_EQ(values.now(), (std::vector<int32_t>{0, MOQ_ERROR_MOQ})) << version;
		const auto errors = captured_error_events(capture);
		// Just one event: the zero status is no error and logs nothing under this target.
		ASSERT_EQ(errors.size(), 1u) << version;
		EXPECT_EQ(errors[0].level, log::Level::Error);
		EXPECT_EQ(errors[0].message, "moq error: transport error: closed by peer with code 7: going away");
		// The task removed its own entry.
		EXPECT_TRUE(wait_until([&] { return moq_session_close(session) == -8; }));
	}
}

TEST(SessionConnectEntry, FailedSetUpGivesASingleConnectError)
{
	struct FailureCase {
		RelayOptions options;
		std::string_view message;
	};
	// The messages print versions in decimal: 0xff0dad02 is 4279086338, and the server's
	// 0xff0dad03 is 4279086339, which is not in the client's list. In the second case the stream
	// ends before any server setup arrives.
	const FailureCase cases[] = {
		{answering(0xff0dad03),
		 "connect error: unsupported versions: client=[4279086338, 4279086337, 4278190094] "
		 "server=[4279086339]"},
		{answering(lite_v2, SetupFault::CloseBeforeSetup), "connect error: decode error: short buffer"},
	};
	for (const auto &c : cases) {
		log::Capture capture;
		RelayHarness harness(c.options);
		Values &values = lasting_values();
		const int32_t session = connect(0, 0, &values);
		ASSERT_GT(session, 0);
		ASSERT_TRUE(values.wait_count(1)) << c.message;
		// The task's entry goes after its final call, so nothing can follow once it is gone.
		EXPECT_TRUE(libmoq_test::wait_until_removed(&moq::State::sessions, session)) << c.message;
		// No zero comes before the error, since the set-up never finished.
		EXPECT_EQ(values.now(), std::vector<int32_t>{MOQ_ERROR_CONNECT}) << c.message;
		const auto errors = captured_error_events(capture);
		ASSERT_EQ(errors.size(), 1u) << c.message;
		EXPECT_EQ(errors[0].message, c.message);
	}
}

TEST(SessionConnectEntry, CloseWhileConnectingGivesASingleClosed)
{
	log::Capture capture;
	RelayHarness harness;
	// A connection that never completes.
	moq::set_connector([](moq_native::Url) -> Task<moq::ConnectResult> {
		// The hour only has to outlast the test. Closing the session cancels the wait, so the
		// error returned after it plays no part in the expected values.
		auto sleeping = sleep_for(std::chrono::hours(1));
		co_await std::move(sleeping);
		co_return moq_native::ClientError{"failed to connect to server", ""};
	});
	Values &values = lasting_values();
	const int32_t session = connect(0, 0, &values);
	ASSERT_GT(session, 0);
	EXPECT_TRUE(values.now().empty());
	EXPECT_EQ(moq_session_close(session), 0);
	// The cancelled task's one final call.
	ASSERT_TRUE(values.wait_count(1));
	EXPECT_EQ(values.now(), std::vector<int32_t>{MOQ_ERROR_CLOSED});
	const auto errors = captured_error_events(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].message, "closed");
	EXPECT_EQ(errors[0].level, log::Level::Error);
	// The first close used the handle up, so a repeated close is reported to the caller and does
	// not pass as a success.
	EXPECT_EQ(moq_session_close(session), MOQ_ERROR_NOT_FOUND);
}

TEST(SessionConnectEntry, CloseOfAnEstablishedSessionGivesClosedAndEndsIt)
{
	RelayHarness harness;
	Values &values = lasting_values();
	const int32_t session = connect(0, 0, &values);
	ASSERT_GT(session, 0);
	// The close has to come after the zero. Closed any earlier, the session would give the single
	// closed code of the test above and the wait for two values would fail.
	ASSERT_TRUE(values.wait_count(1));
	EXPECT_EQ(moq_session_close(session), 0);
	ASSERT_TRUE(values.wait_count(2));
	EXPECT_EQ(values.now(), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED}));
	// Polled, because the relay learns of the end on its own time, after the client's final
	// callback.
	EXPECT_TRUE(wait_until([&] { return harness.relay.sessions_open() == 0; }));
}

TEST(SessionConnectEntry, ANullCallbackGetsNoCallsAndTheSessionStillEnds)
{
	// One case fails during set-up and the other after it, so both places where a status would be
	// reported are passed with a null callback.
	const RelayOptions cases[] = {answering(0xff0dad03), answering(lite_v2, SetupFault::CloseAfterSetup)};
	for (const auto &options : cases) {
		log::Capture capture;
		RelayHarness harness(options);
		const int32_t session = connect(0, 0, nullptr);
		ASSERT_GT(session, 0);
		// With no callback the logged error is what tells the test that the session has failed.
		ASSERT_TRUE(wait_until([&] { return !captured_error_events(capture).empty(); }));
		EXPECT_TRUE(wait_until([&] { return moq_session_close(session) == -8; }));
		// A single client setup shows that the session does not try to connect again after either
		// failure.
		EXPECT_EQ(harness.relay.client_setups().size(), 1u);
	}
}

TEST(SessionConnectEntry, AConsumingLiteSessionReportsZeroOnlyAfterTheInitialAnnouncements)
{
	for (uint64_t version : {lite_v1, lite_v2}) {
		RelayHarness harness(answering(version));
		auto relay_origin = harness.relay.origin();
		BroadcastProducer announced;
		// Published before the session connects, so that it belongs to the announcements the relay
		// sends first.
		relay_origin.publish_broadcast("room/a", announced.consume());

		const int32_t origin = moq_origin_create();
		ASSERT_GT(origin, 0);
		Values &values = lasting_values();
		int32_t consumed_at_zero = 0;
		// The lambda refers to locals of this loop round although values lives on. The wait for
		// the second value below also makes sure that the final call has left the lambda before
		// those locals go.
		values.on_value = [&](int32_t value) {
			if (value == 0)
				consumed_at_zero = consume_path(origin, "room/a");
		};
		const int32_t session = connect(0, origin, &values);
		ASSERT_GT(session, 0);
		ASSERT_TRUE(values.wait_count(1)) << version;
		// The consume was tried once, inside the callback and without polling, so a handle above
		// zero proves that the announcement had reached the origin before zero was reported.
		EXPECT_GT(consumed_at_zero, 0) << version;
		EXPECT_EQ(moq_consume_close(consumed_at_zero), 0);
		EXPECT_EQ(moq_session_close(session), 0);
		ASSERT_TRUE(values.wait_count(2));
		EXPECT_EQ(values.now(), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED}));
		EXPECT_EQ(moq_origin_close(origin), 0);
	}
}

namespace {

// One H.264 broadcast published through one session and read through another.
struct Publication {
	// Handles of the C interface, zero until they are created.
	int32_t origin = 0;
	int32_t broadcast = 0;
	int32_t media = 0;
	int32_t session = 0;
	Values &status = lasting_values();
};

struct Reception {
	int32_t origin = 0;
	int32_t session = 0;
	int32_t consume = 0;
	int32_t track = 0;
	// Three separate recorders: status receives codes, while catalogs and frames receive handles
	// and at the end a final code, so their values must not be mixed.
	Values &status = lasting_values();
	Values &catalogs = lasting_values();
	Values &frames = lasting_values();
};

} // namespace

TEST(SessionConnectEntry, ABroadcastGoesFromOneSessionToAnotherThroughTheRelay)
{
	const std::vector<uint8_t> keyframe = velk_test::h264_keyframe();

	// The flavour of the publishing session, then of the reading one: the relay's origin joins them.
	const std::pair<uint64_t, uint64_t> flavours[] = {
		{lite_v2, lite_v2}, {ietf_v14, ietf_v14}, {lite_v1, ietf_v14}};
	for (const auto &[publishing, reading] : flavours) {
		const std::string version = std::to_string(publishing) + " to " + std::to_string(reading);
		RelayHarness harness(answering(publishing));
		Publication out;
		out.origin = moq_origin_create();
		out.broadcast = moq_broadcast_create();
		const std::string_view path = "live/cam";
		// The broadcast is in the origin before the session exists, so the session finds it there
		// when it starts.
		ASSERT_EQ(moq_origin_publish(out.origin, path.data(), path.size(), out.broadcast), 0);
		const std::string_view format = "h264";
		// No configuration bytes are given here; the importer has to take them from the keyframe
		// written later.
		out.media = moq_media_create(out.broadcast, format.data(), format.size(), nullptr, 0);
		ASSERT_GT(out.media, 0) << version;
		out.session = connect(out.origin, 0, &out.status);
		ASSERT_TRUE(out.status.wait_count(1)) << version;

		Reception in;
		// Changes the relay's answer for the next connection. The publisher's zero was awaited
		// first, so its set-up has already been answered with the other version.
		harness.relay.set_options(answering(reading));
		in.origin = moq_origin_create();
		in.session = connect(0, in.origin, &in.status);
		ASSERT_TRUE(in.status.wait_count(1)) << version;
		// An IETF session reports zero without waiting for announcements, so the path may be
		// missing at first. The lambda stores each attempt, which leaves the handle of the
		// successful one in the field.
		ASSERT_TRUE(wait_until([&] { return (in.consume = consume_path(in.origin, path)) > 0; })) << version;

		// The catalog comes once the importer has seen the parameter sets.
		uint64_t timestamp = 0;
		ASSERT_EQ(moq_media_write(out.media, keyframe.data(), keyframe.size(), timestamp), 0) << version;
		ASSERT_GT(moq_consume_catalog(in.consume, record_value, &in.catalogs), 0);
		ASSERT_TRUE(in.catalogs.wait_count(1)) << version;
		const int32_t catalog = in.catalogs.now()[0];
		ASSERT_GT(catalog, 0) << version;
		moq_video_config config{};
		ASSERT_EQ(moq_catalog_video_config(catalog, 0, &config), 0);
		// A search from position 0 that finds position 0 is a test for a prefix.
		EXPECT_EQ(std::string_view(config.codec, config.codec_len).rfind("avc", 0), 0u)
			<< std::string_view(config.codec, config.codec_len);

		in.track = moq_catalog_video_subscribe(catalog, 0, 1000, record_value, &in.frames);
		ASSERT_GT(in.track, 0);
		// New groups until one reaches the reader.
		ASSERT_TRUE(wait_until([&] {
			if (!in.frames.now().empty())
				return true;
			// The first write, at 0, came before the subscription and may not reach this reader.
			// Each round therefore sends the same keyframe with a later timestamp: 33000, then
			// 66000, and so on.
			timestamp += 33'000;
			EXPECT_EQ(moq_media_write(out.media, keyframe.data(), keyframe.size(), timestamp), 0);
			std::this_thread::sleep_for(20ms);
			return false;
		})) << version;
		const int32_t frame = in.frames.now()[0];
		ASSERT_GT(frame, 0);
		moq_chunk chunk{};
		ASSERT_EQ(moq_frame_chunk(frame, 0, &chunk), 0);
		EXPECT_TRUE(chunk.keyframe);
		// The payload must come back byte for byte as it was written. It is copied and compared
		// before the frame is closed below.
		EXPECT_EQ(std::vector<uint8_t>(chunk.data, chunk.data + chunk.size), keyframe) << version;

		// Closing everything ends both sessions with -1 and the track with 0.
		for (int32_t received : in.frames.now())
			EXPECT_EQ(moq_frame_close(received), 0);
		EXPECT_EQ(moq_track_close(in.track), 0);
		EXPECT_EQ(moq_catalog_close(catalog), 0);
		EXPECT_EQ(moq_consume_close(in.consume), 0);
		EXPECT_EQ(moq_session_close(in.session), 0);
		EXPECT_EQ(moq_session_close(out.session), 0);
		ASSERT_TRUE(in.status.wait_count(2));
		ASSERT_TRUE(out.status.wait_count(2));
		EXPECT_EQ(in.status.now(), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED}));
		EXPECT_EQ(out.status.now(), (std::vector<int32_t>{0, MOQ_ERROR_CLOSED}));
		// The closing 0 goes to the same callback as the frame handles, so it is looked for at the
		// back of the list.
		ASSERT_TRUE(wait_until([&] {
			const auto frames = in.frames.now();
			return !frames.empty() && frames.back() == 0;
		})) << version;
		// The catalog task ends with its track once the publisher is gone.
		EXPECT_EQ(moq_media_close(out.media), 0);
		EXPECT_EQ(moq_broadcast_close(out.broadcast), 0);
		EXPECT_EQ(moq_origin_close(out.origin), 0);
		EXPECT_EQ(moq_origin_close(in.origin), 0);
		// The catalog task ends by itself once its track has gone with the publishing session.
		EXPECT_TRUE(in.catalogs.wait_count(2)) << version;
	}
}
