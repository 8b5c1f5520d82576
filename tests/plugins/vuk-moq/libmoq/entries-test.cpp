// The twenty entries of the C interface: every error in the order each entry checks it, with the
// one error event logged before the code, and the ids, texts and records they hand out.
#include <gtest/gtest.h>

#include "libmoq/connector.hpp"
#include "libmoq/entry-frame.hpp"
#include "libmoq-test-support.hpp"
#include "moq-lite/runtime/asio-await.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

using namespace libmoq_test;

namespace {

// A positive id that the tables in these tests do not reach, so it passes the zero check and fails
// at the lookup. Only 0 answers invalid id; the -3 row shows that a negative id also gets as far
// as not found.
constexpr int32_t unknown = 999999;
// The first timestamp that is refused: 2^62 answers timestamp overflow, while 2^62 - 1 is still
// written.
constexpr uint64_t timestamp_end = uint64_t(1) << 62;

// Hands a text over as pointer and length, the way the C entries take it, so "\xff" arrives as one
// byte.
int32_t text_call(int32_t (*entry)(const char *, size_t), std::string_view text)
{
	return entry(text.data(), text.size());
}

// Connectors that keep every session test off the network: one fails at once, one never ends.
void refuse_connections()
{
	// The connector is shared by the whole process and stays in place until the next
	// set_connector. SetUp installs the hanging one again, so a test that calls this does not
	// affect the next.
	moq::set_connector([](moq_native::Url) -> moq_lite::Task<moq::ConnectResult> {
		co_return moq_native::ClientError{"failed to connect to server", ""};
	});
}

// Keeps a session pending, so its entry stays in the table until a test closes it. With a
// connector that fails at once, the task could remove its own entry before the test's first close.
void hang_connections()
{
	moq::set_connector([](moq_native::Url) -> moq_lite::Task<moq::ConnectResult> {
		auto waiting = moq_lite::sleep_for(std::chrono::hours(1));
		co_await std::move(waiting);
		// Reached only if the hour runs out; the coroutine still has to return a result there.
		co_return moq_native::ClientError{"failed to connect to server", ""};
	});
}

// Holds one live id of each kind that the error rows need as a valid argument. Sessions, catalog
// tasks and tracks are not among them; the tests that need those open them themselves.
struct Entries : ::testing::Test {
	void SetUp() override
	{
		hang_connections();
		origin = moq_origin_create();
		broadcast = moq_broadcast_create();
		ASSERT_GT(origin, 0);
		ASSERT_GT(broadcast, 0);
		// Has to come before the consume below, because a path nobody has published under answers
		// not found.
		ASSERT_EQ(moq_origin_publish(origin, "live", 4, broadcast), 0);
		consumer = moq_origin_consume(origin, "live", 4);
		ASSERT_GT(consumer, 0);
		const uint8_t aac[] = {0x12, 0x10};
		media = moq_media_create(broadcast, "aac", 3, aac, sizeof aac);
		ASSERT_GT(media, 0);
		// A null pointer with length 0 counts as empty init data, so this importer exists without
		// having seen a box. The "write left over" row feeds it its first bytes.
		fmp4 = moq_media_create(broadcast, "fmp4", 4, nullptr, 0);
		ASSERT_GT(fmp4, 0);
		const uint8_t parameter_sets[] = {0,    0,    0,    1, 0x67, 0x42, 0x00, 0x1F, 0xF4, 0x03, 0xC0,
						  0x11, 0x3F, 0x2A, 0, 0,    0,    1,    0x68, 0xCE, 0x38, 0x80};
		avc3 = moq_media_create(broadcast, "avc3", 4, parameter_sets, sizeof parameter_sets);
		ASSERT_GT(avc3, 0);
		// No entry returns a catalog or frame id directly, since tasks hand them to callbacks. The
		// test support helpers put the records in without running a task.
		catalog = insert_catalog(video_catalog({"video0"}), remote.consume());
		no_video = insert_catalog(velk::Catalog{});
		// Timestamp 7, keyframe set, one chunk "abc": index 0 is valid and index 1 is the first
		// that answers no index.
		frame = insert_frame(velk::Frame{7, true, {moq_lite::Bytes::copy_from(std::string_view("abc"))}});
	}
	// Closes in the reverse order of SetUp. It also runs when an ASSERT ended SetUp early; the ids
	// not yet made are then still 0, and closing them only answers invalid id.
	void TearDown() override
	{
		moq_frame_close(frame);
		moq_catalog_close(no_video);
		moq_catalog_close(catalog);
		moq_media_close(avc3);
		moq_media_close(fmp4);
		moq_media_close(media);
		moq_consume_close(consumer);
		moq_broadcast_close(broadcast);
		moq_origin_close(origin);
	}

	// Answers no track request, so a subscription waits until it is closed.
	moq_lite::BroadcastProducer remote;
	// Zero is no valid id, so a member that was not set cannot name another object by accident.
	int32_t origin = 0, broadcast = 0, consumer = 0, media = 0, fmp4 = 0, avc3 = 0, catalog = 0, no_video = 0,
		frame = 0;
	moq_video_config config{};
	moq_chunk chunk{};
	// Gives the write rows a pointer that is not null, so that they get past the pointer check to
	// the timestamp check and the lookup.
	const uint8_t byte = 0;
};

// One row of the error table. The call takes the fixture as an argument, so a lambda reaches its
// ids without capturing it, and std::function also admits the rows that capture local byte arrays.
// The message is the whole text of the event, not a part of it.
struct ErrorCase {
	const char *what;
	std::function<int32_t(Entries &)> call;
	int32_t code;
	std::string message;
};

} // namespace

// Most rows leave the later arguments wrong too, so the code that comes back shows which check
// runs first. With origin 0, a null path and broadcast 0, publish answers invalid id; with a valid
// origin and the rest unchanged it answers invalid pointer, so the path is checked before the
// broadcast.
TEST_F(Entries, AnswerEveryErrorInCheckOrderAfterLoggingIt)
{
	const std::string level_error = "level error: error parsing level: expected one of \"error\", \"warn\", "
					"\"info\", \"debug\", \"trace\", or a number 1-5";
	// One byte short of the two that an AudioSpecificConfig needs at least.
	const uint8_t one_byte[] = {0x12};
	// Long enough for the two-byte minimum, but refused a step later, because its extended
	// audioObjectType needs two more bytes.
	const uint8_t escaped[] = {0xF8, 0x00};
	// A complete "ftyp" box, then the first 8 bytes of a 16-byte box.
	const uint8_t partial_box[] = {0, 0, 0, 8, 'f', 't', 'y', 'p', 0, 0, 0, 16, 'm', 'o', 'o', 'f'};
	// The byte after the first start code, 0x80, has its top bit set, which H.264 requires to be
	// zero. The second start code marks where that unit ends.
	const uint8_t forbidden_bit[] = {0, 0, 0, 1, 0x80, 0x11, 0, 0, 0, 1, 0x65, 0x88};
	// Rows that capture by reference use the arrays above, so the table must not outlive this
	// test. When a check is added to an entry or moved, its rows here have to follow the new
	// order.
	const ErrorCase cases[] = {
		{"level null", [](Entries &) { return moq_log_level(nullptr, 1); }, MOQ_ERROR_INVALID_POINTER,
		 "invalid pointer"},
		{"level utf8", [](Entries &) { return text_call(moq_log_level, "\xff"); }, MOQ_ERROR_UTF8,
		 "utf8 error: invalid utf-8 sequence at byte 0"},
		{"level name", [](Entries &) { return text_call(moq_log_level, "off"); }, MOQ_ERROR_LEVEL, level_error},
		// The capture is a sink already installed.
		{"level installed", [](Entries &) { return text_call(moq_log_level, "info"); }, MOQ_ERROR_PANIC,
		 "panic"},

		{"origin close 0", [](Entries &) { return moq_origin_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"origin close unknown", [](Entries &) { return moq_origin_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},
		{"origin close negative", [](Entries &) { return moq_origin_close(-3); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"publish origin 0", [](Entries &) { return moq_origin_publish(0, nullptr, 1, 0); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"publish path null", [](Entries &t) { return moq_origin_publish(t.origin, nullptr, 1, 0); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"publish path utf8", [](Entries &t) { return moq_origin_publish(t.origin, "a\xc3", 2, 0); },
		 MOQ_ERROR_UTF8, "utf8 error: invalid utf-8 sequence at byte 1"},
		{"publish broadcast 0", [](Entries &t) { return moq_origin_publish(t.origin, "p", 1, 0); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"publish broadcast unknown", [](Entries &t) { return moq_origin_publish(t.origin, "p", 1, unknown); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"publish origin unknown", [](Entries &t) { return moq_origin_publish(unknown, "p", 1, t.broadcast); },
		 MOQ_ERROR_NOT_FOUND, "not found"},

		{"consume origin 0", [](Entries &) { return moq_origin_consume(0, nullptr, 1); }, MOQ_ERROR_INVALID_ID,
		 "invalid id"},
		{"consume path null", [](Entries &t) { return moq_origin_consume(t.origin, nullptr, 1); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"consume path utf8", [](Entries &t) { return moq_origin_consume(t.origin, "\x80", 1); },
		 MOQ_ERROR_UTF8, "utf8 error: invalid utf-8 sequence at byte 0"},
		{"consume origin unknown", [](Entries &) { return moq_origin_consume(unknown, "live", 4); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"consume not announced", [](Entries &t) { return moq_origin_consume(t.origin, "later", 5); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"consume close 0", [](Entries &) { return moq_consume_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"consume close unknown", [](Entries &) { return moq_consume_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"broadcast close 0", [](Entries &) { return moq_broadcast_close(0); }, MOQ_ERROR_INVALID_ID,
		 "invalid id"},
		{"broadcast close unknown", [](Entries &) { return moq_broadcast_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"media broadcast 0", [](Entries &) { return moq_media_create(0, nullptr, 1, nullptr, 1); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"media format null", [](Entries &t) { return moq_media_create(t.broadcast, nullptr, 1, nullptr, 1); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"media format utf8", [](Entries &t) { return moq_media_create(t.broadcast, "\xff", 1, nullptr, 1); },
		 MOQ_ERROR_UTF8, "utf8 error: invalid utf-8 sequence at byte 0"},
		{"media init null", [](Entries &t) { return moq_media_create(t.broadcast, "aac", 3, nullptr, 1); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"media broadcast unknown", [](Entries &) { return moq_media_create(unknown, "vp9", 3, nullptr, 0); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"media format unknown", [](Entries &t) { return moq_media_create(t.broadcast, "vp9", 3, nullptr, 0); },
		 MOQ_ERROR_UNKNOWN_FORMAT, "unknown format: vp9"},
		{"media format empty", [](Entries &t) { return moq_media_create(t.broadcast, nullptr, 0, nullptr, 0); },
		 MOQ_ERROR_UNKNOWN_FORMAT, "unknown format: "},
		{"media aac one byte",
		 [&](Entries &t) { return moq_media_create(t.broadcast, "aac", 3, one_byte, sizeof one_byte); },
		 MOQ_ERROR_INIT_FAILED, "init failed: AudioSpecificConfig must be at least 2 bytes"},
		{"media aac escaped",
		 [&](Entries &t) { return moq_media_create(t.broadcast, "aac", 3, escaped, sizeof escaped); },
		 MOQ_ERROR_INIT_FAILED, "init failed: extended audioObjectType requires 2 additional bytes"},
		{"media init left over",
		 [&](Entries &t) { return moq_media_create(t.broadcast, "fmp4", 4, partial_box, sizeof partial_box); },
		 MOQ_ERROR_INIT_FAILED, "init failed: buffer was not fully consumed"},

		{"write media 0", [](Entries &) { return moq_media_write(0, nullptr, 1, timestamp_end); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"write data null", [](Entries &t) { return moq_media_write(t.media, nullptr, 1, timestamp_end); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"write timestamp before lookup",
		 [](Entries &t) { return moq_media_write(unknown, &t.byte, 1, timestamp_end); },
		 MOQ_ERROR_TIMESTAMP_OVERFLOW, "timestamp overflow"},
		{"write media unknown", [](Entries &t) { return moq_media_write(unknown, &t.byte, 1, 0); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"write rejected",
		 [&](Entries &t) { return moq_media_write(t.avc3, forbidden_bit, sizeof forbidden_bit, 0); },
		 MOQ_ERROR_DECODE_FAILED, "decode failed: forbidden zero bit is not zero"},
		{"write left over",
		 [&](Entries &t) { return moq_media_write(t.fmp4, partial_box, sizeof partial_box, 0); },
		 MOQ_ERROR_DECODE_FAILED, "decode failed: buffer was not fully consumed"},
		{"media close 0", [](Entries &) { return moq_media_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"media close unknown", [](Entries &) { return moq_media_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"connect url null",
		 [](Entries &) { return moq_session_connect(nullptr, 1, unknown, unknown, nullptr, nullptr); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"connect url utf8",
		 [](Entries &) { return moq_session_connect("\xff", 1, unknown, unknown, nullptr, nullptr); },
		 MOQ_ERROR_UTF8, "utf8 error: invalid utf-8 sequence at byte 0"},
		{"connect url parse",
		 [](Entries &) {
			 // Both origins are unknown as well, so the url error shows that the URL is parsed
			 // before any origin is looked up.
			 return moq_session_connect("relay without scheme", 20, unknown, unknown, nullptr, nullptr);
		 },
		 MOQ_ERROR_URL, "url error: not a URL of the form scheme://host[:port][/path][?query]"},
		{"connect publish unknown",
		 [](Entries &) { return moq_session_connect("https://relay.test/", 19, unknown, 0, nullptr, nullptr); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"connect consume unknown",
		 [](Entries &t) {
			 // The publish origin is valid here, which leaves the consume origin as the only cause
			 // of not found. An origin of 0 would be no error, as it means that side is not used.
			 return moq_session_connect("https://relay.test/", 19, t.origin, unknown, nullptr, nullptr);
		 },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"session close 0", [](Entries &) { return moq_session_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"session close unknown", [](Entries &) { return moq_session_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"catalog task 0", [](Entries &) { return moq_consume_catalog(0, nullptr, nullptr); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"catalog task unknown", [](Entries &) { return moq_consume_catalog(unknown, nullptr, nullptr); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"catalog close 0", [](Entries &) { return moq_catalog_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"catalog close unknown", [](Entries &) { return moq_catalog_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"config catalog 0", [](Entries &) { return moq_catalog_video_config(0, 0, nullptr); },
		 MOQ_ERROR_INVALID_ID, "invalid id"},
		{"config out null", [](Entries &t) { return moq_catalog_video_config(t.catalog, 0, nullptr); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"config catalog unknown", [](Entries &t) { return moq_catalog_video_config(unknown, 0, &t.config); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"config no video", [](Entries &t) { return moq_catalog_video_config(t.no_video, 0, &t.config); },
		 MOQ_ERROR_NO_INDEX, "no index"},
		{"config index", [](Entries &t) { return moq_catalog_video_config(t.catalog, 1, &t.config); },
		 MOQ_ERROR_NO_INDEX, "no index"},

		{"subscribe catalog 0",
		 [](Entries &) { return moq_catalog_video_subscribe(0, 0, 0, nullptr, nullptr); }, MOQ_ERROR_INVALID_ID,
		 "invalid id"},
		{"subscribe catalog unknown",
		 [](Entries &) { return moq_catalog_video_subscribe(unknown, 0, 0, nullptr, nullptr); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"subscribe no video",
		 [](Entries &t) { return moq_catalog_video_subscribe(t.no_video, 0, 0, nullptr, nullptr); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"subscribe index",
		 [](Entries &t) { return moq_catalog_video_subscribe(t.catalog, 1, 0, nullptr, nullptr); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"track close 0", [](Entries &) { return moq_track_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"track close unknown", [](Entries &) { return moq_track_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},

		{"chunk frame 0", [](Entries &) { return moq_frame_chunk(0, 0, nullptr); }, MOQ_ERROR_INVALID_ID,
		 "invalid id"},
		{"chunk out null", [](Entries &t) { return moq_frame_chunk(t.frame, 0, nullptr); },
		 MOQ_ERROR_INVALID_POINTER, "invalid pointer"},
		{"chunk frame unknown", [](Entries &t) { return moq_frame_chunk(unknown, 0, &t.chunk); },
		 MOQ_ERROR_NOT_FOUND, "not found"},
		{"chunk index", [](Entries &t) { return moq_frame_chunk(t.frame, 1, &t.chunk); }, MOQ_ERROR_NO_INDEX,
		 "no index"},
		{"frame close 0", [](Entries &) { return moq_frame_close(0); }, MOQ_ERROR_INVALID_ID, "invalid id"},
		{"frame close unknown", [](Entries &) { return moq_frame_close(unknown); }, MOQ_ERROR_NOT_FOUND,
		 "not found"},
	};
	moq::State &state = moq::state();
	for (const auto &c : cases) {
		// One size for each of the nine tables. A new table needs a larger count here and an entry
		// in both size lists, at the same position, since they are compared by position.
		size_t tables_before[9];
		{
			// This guard ends before the call below, because the entries work on the same tables
			// under this lock.
			std::lock_guard guard(state.lock);
			size_t sizes[] = {state.sessions.size(), state.origins.size(),     state.broadcasts.size(),
					  state.media.size(),    state.consumers.size(),   state.catalog_tasks.size(),
					  state.catalogs.size(), state.track_tasks.size(), state.frames.size()};
			std::copy(std::begin(sizes), std::end(sizes), tables_before);
		}
		// A new capture for each row, so events of an earlier row cannot count. It is also the
		// installed sink that makes the "level installed" row answer panic.
		moq_lite::log::Capture capture;
		EXPECT_EQ(c.call(*this), c.code) << c.what;
		// Comparing with a list of one fails both when nothing was logged and when a second event
		// followed.
		EXPECT_EQ(error_events(capture), std::vector<std::string>{c.message}) << c.what;
		std::lock_guard guard(state.lock);
		size_t sizes[] = {state.sessions.size(), state.origins.size(),     state.broadcasts.size(),
				  state.media.size(),    state.consumers.size(),   state.catalog_tasks.size(),
				  state.catalogs.size(), state.track_tasks.size(), state.frames.size()};
		// A refused call must leave nothing behind, such as a media entry whose init data was
		// rejected.
		EXPECT_TRUE(std::equal(std::begin(sizes), std::end(sizes), tables_before))
			<< c.what << " changed a table";
	}
}

// An id is only a name for a slot, so an id kept after its close may later name a new object.
// Slots left vacant by earlier tests may exist too, yet the create must pick the one closed last.
TEST_F(Entries, ReuseTheLastClosedIdFirst)
{
	const int32_t a = moq_origin_create();
	const int32_t b = moq_origin_create();
	EXPECT_NE(a, b);
	EXPECT_EQ(moq_origin_close(a), 0);
	EXPECT_EQ(moq_origin_create(), a);
	EXPECT_EQ(moq_origin_close(a), 0);
	EXPECT_EQ(moq_origin_close(b), 0);
}

TEST_F(Entries, AnswerZeroThenNotFoundForADoubleClose)
{
	struct CloseCase {
		const char *what;
		// Some creators capture the fixture or the local config bytes, so this is a std::function,
		// while the close entries fit a plain function pointer.
		std::function<int32_t()> create;
		int32_t (*close)(int32_t);
	};
	const uint8_t aac_config[] = {0x12, 0x10};
	// Each object has to stay open until the test closes it. The session does because SetUp's
	// connector hangs, and the track because the remote broadcast answers no request.
	const CloseCase cases[] = {
		{"origin", [] { return moq_origin_create(); }, moq_origin_close},
		{"broadcast", [] { return moq_broadcast_create(); }, moq_broadcast_close},
		{"media", [&] { return moq_media_create(broadcast, "aac", 3, aac_config, sizeof aac_config); },
		 moq_media_close},
		{"consumer", [&] { return moq_origin_consume(origin, "live", 4); }, moq_consume_close},
		{"session", [] { return moq_session_connect("moql://relay.test", 17, 0, 0, nullptr, nullptr); },
		 moq_session_close},
		{"catalog", [] { return insert_catalog(velk::Catalog{}); }, moq_catalog_close},
		{"track", [&] { return moq_catalog_video_subscribe(catalog, 0, 100, nullptr, nullptr); },
		 moq_track_close},
		{"frame", [] { return insert_frame(velk::Frame{}); }, moq_frame_close},
	};
	for (const auto &c : cases) {
		const int32_t id = c.create();
		ASSERT_GT(id, 0) << c.what;
		moq_lite::log::Capture capture;
		EXPECT_EQ(c.close(id), 0) << c.what;
		// Nothing may be created between the two closes: a new object could take over the id, and
		// the second close would then succeed.
		EXPECT_EQ(c.close(id), MOQ_ERROR_NOT_FOUND) << c.what;
		// A closed task may log its own end meanwhile.
		const auto events = error_events(capture);
		// Counts one message instead of comparing the whole list, because a closed session, for
		// example, logs "closed" from its own task.
		EXPECT_EQ(std::count(events.begin(), events.end(), "not found"), 1) << c.what;
	}
}

TEST_F(Entries, TakeANullTextOfLengthZeroAsTheEmptyText)
{
	const int32_t other = moq_broadcast_create();
	// With length 0 the pointer may be null, and the broadcast is published under the empty path.
	// The consume below finds it through "", a pointer that is not null with the same length.
	ASSERT_EQ(moq_origin_publish(origin, nullptr, 0, other), 0);
	const int32_t found = moq_origin_consume(origin, "", 0);
	EXPECT_GT(found, 0);
	EXPECT_EQ(moq_consume_close(found), 0);
	// The same null pointer with length 1 is refused, so it is the length that decides whether
	// null is allowed.
	EXPECT_EQ(moq_origin_consume(origin, nullptr, 1), MOQ_ERROR_INVALID_POINTER);
	EXPECT_EQ(moq_origin_publish(origin, nullptr, 1, other), MOQ_ERROR_INVALID_POINTER);
	EXPECT_EQ(moq_broadcast_close(other), 0);
}

TEST_F(Entries, FindABroadcastPublishedUnderAnUntidyPath)
{
	const int32_t cam = moq_broadcast_create();
	// The leading, doubled and trailing slashes are dropped, so "/live//cam/" is found as
	// "live/cam".
	ASSERT_EQ(moq_origin_publish(origin, "/live//cam/", 11, cam), 0);
	const int32_t found = moq_origin_consume(origin, "live/cam", 8);
	EXPECT_GT(found, 0);
	{
		moq::State &state = moq::state();
		std::lock_guard guard(state.lock);
		// The entry gives back only an id, so the record behind it is read from the table. The
		// guard's block ends before the closes below, which need the lock.
		auto *consumed = state.consumers.get(static_cast<uint32_t>(found));
		ASSERT_NE(consumed, nullptr);
		// Compares identity, not content: the consumer must belong to the very broadcast that was
		// published.
		EXPECT_TRUE(consumed->broadcast().is_clone(
			state.broadcasts.get(static_cast<uint32_t>(cam))->producer.consume()));
	}
	moq_consume_close(found);
	moq_broadcast_close(cam);
}

TEST_F(Entries, MakeAnAacRenditionFromItsAudioSpecificConfig)
{
	// A new broadcast with an empty catalog. The fixture's broadcast already carries an AAC
	// rendition, so the count of one and the name "audio0" would not hold there.
	const int32_t own = moq_broadcast_create();
	const uint8_t config[] = {0x12, 0x10};
	const int32_t aac = moq_media_create(own, "aac", 3, config, sizeof config);
	ASSERT_GT(aac, 0);
	velk::Catalog published;
	{
		moq::State &state = moq::state();
		std::lock_guard guard(state.lock);
		// Copies the catalog while both the state lock and the catalog's own lock are held. The
		// checks below then work on the copy without either.
		published = *state.broadcasts.get(static_cast<uint32_t>(own))->catalog.lock();
	}
	ASSERT_TRUE(published.audio);
	// Must be an ASSERT: the next statement dereferences begin(), which is undefined for an empty
	// map.
	ASSERT_EQ(published.audio->renditions.size(), 1u);
	const auto &[name, audio] = *published.audio->renditions.begin();
	EXPECT_EQ(name, "audio0");
	EXPECT_EQ(audio.codec.to_string(), "mp4a.40.2");
	EXPECT_EQ(audio.sample_rate, 44100u);
	EXPECT_EQ(audio.channel_count, 2u);
	// Timestamps up to 2^62 - 1 reach the importer.
	const uint8_t raw_frame[] = {0x21, 0x10, 0x04};
	// The two writes differ by one microsecond step: 2^62 - 1 is taken and 2^62 is refused, so the
	// limit itself is excluded.
	EXPECT_EQ(moq_media_write(aac, raw_frame, sizeof raw_frame, timestamp_end - 1), 0);
	EXPECT_EQ(moq_media_write(aac, raw_frame, sizeof raw_frame, timestamp_end), MOQ_ERROR_TIMESTAMP_OVERFLOW);
	moq_media_close(aac);
	moq_broadcast_close(own);
}

TEST_F(Entries, FillTheVideoConfigWithPointersIntoTheCatalog)
{
	ASSERT_EQ(moq_catalog_video_config(catalog, 0, &config), 0);
	EXPECT_EQ(std::string_view(config.name, config.name_len), "video0");
	EXPECT_EQ(std::string_view(config.codec, config.codec_len), "avc3.42001f");
	ASSERT_EQ(config.description_len, 3u);
	EXPECT_EQ(config.description[2], 3);
	// Optional numbers are handed out as pointers, so null means the catalog does not give the
	// value. They must be checked before they are read.
	ASSERT_NE(config.coded_width, nullptr);
	ASSERT_NE(config.coded_height, nullptr);
	EXPECT_EQ(*config.coded_width, 1280u);
	EXPECT_EQ(*config.coded_height, 720u);

	// The index follows the sorted names, not the order given: for {"b", "a"}, index 0 is "a" and
	// index 1 is "b".
	velk::Catalog bare = video_catalog({"b", "a"});
	// Only "a" loses its description and width. Its height stays, which shows that each optional
	// field is answered on its own.
	bare.video->renditions.at("a").description.reset();
	bare.video->renditions.at("a").coded_width.reset();
	const int32_t sorted = insert_catalog(std::move(bare), remote.consume());
	ASSERT_EQ(moq_catalog_video_config(sorted, 0, &config), 0);
	EXPECT_EQ(std::string_view(config.name, config.name_len), "a");
	EXPECT_EQ(config.description, nullptr);
	EXPECT_EQ(config.description_len, 0u);
	EXPECT_EQ(config.coded_width, nullptr);
	EXPECT_NE(config.coded_height, nullptr);
	ASSERT_EQ(moq_catalog_video_config(sorted, 1, &config), 0);
	EXPECT_EQ(std::string_view(config.name, config.name_len), "b");
	EXPECT_EQ(moq_catalog_video_config(sorted, 2, &config), MOQ_ERROR_NO_INDEX);
	// The same index past the end has two answers: no index from the config entry, but not found
	// from subscribe.
	EXPECT_EQ(moq_catalog_video_subscribe(sorted, 2, 0, nullptr, nullptr), MOQ_ERROR_NOT_FOUND);
	// The record filled above points into this catalog entry, so its texts and sizes must not be
	// read after the close.
	moq_catalog_close(sorted);
}

TEST_F(Entries, GiveAFramesOneChunkWithItsTimestampAndFlag)
{
	ASSERT_EQ(moq_frame_chunk(frame, 0, &chunk), 0);
	EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(chunk.data), chunk.size), "abc");
	EXPECT_EQ(chunk.timestamp_us, 7u);
	EXPECT_TRUE(chunk.keyframe);
	// The frame has a single chunk, so a caller that counts up from 0 stops at the first no index.
	EXPECT_EQ(moq_frame_chunk(frame, 1, &chunk), MOQ_ERROR_NO_INDEX);
}

TEST_F(Entries, RemoveANewObjectWhoseIdDoesNotFitAndAnswerInvalidCode)
{
	struct CreateCase {
		const char *what;
		std::function<int32_t()> create;
		// Reads the size of the table this creator inserts into; the caller must hold the state
		// lock.
		std::function<size_t(moq::State &)> size;
	};
	const uint8_t config_bytes[] = {0x12, 0x10};
	const CreateCase cases[] = {
		{"origin", [] { return moq_origin_create(); }, [](moq::State &s) { return s.origins.size(); }},
		{"broadcast", [] { return moq_broadcast_create(); }, [](moq::State &s) { return s.broadcasts.size(); }},
		{"media", [&] { return moq_media_create(broadcast, "aac", 3, config_bytes, 2); },
		 [](moq::State &s) { return s.media.size(); }},
		{"consumer", [&] { return moq_origin_consume(origin, "live", 4); },
		 [](moq::State &s) { return s.consumers.size(); }},
		{"session", [] { return moq_session_connect("moql://relay.test", 17, 0, 0, nullptr, nullptr); },
		 [](moq::State &s) { return s.sessions.size(); }},
		{"catalog task", [&] { return moq_consume_catalog(consumer, nullptr, nullptr); },
		 [](moq::State &s) { return s.catalog_tasks.size(); }},
		{"track", [&] { return moq_catalog_video_subscribe(catalog, 0, 100, nullptr, nullptr); },
		 [](moq::State &s) { return s.track_tasks.size(); }},
	};
	moq::State &state = moq::state();
	for (const auto &c : cases) {
		size_t before;
		{
			std::lock_guard guard(state.lock);
			before = c.size(state);
		}
		{
			// While this is in scope no id fits the return value. The create has already taken a
			// slot by then and must give it back, or the caller could never close the object.
			IdLimit limit(0);
			moq_lite::log::Capture capture;
			EXPECT_EQ(c.create(), MOQ_ERROR_INVALID_CODE) << c.what;
			EXPECT_EQ(error_events(capture), std::vector<std::string>{"invalid code"}) << c.what;
		}
		std::lock_guard guard(state.lock);
		// The same size as before shows that the new record was taken out again.
		EXPECT_EQ(c.size(state), before) << c.what << " left a record nobody can name";
	}
}

TEST_F(Entries, ConnectWithNeitherOriginAndCloseTheSession)
{
	// Replaces the hanging connector from SetUp, so the session ends by itself with a connect
	// error.
	refuse_connections();
	Recorder status;
	// Zero for both origins is accepted here, unlike in the other entries, where an id of 0 is
	// invalid. The recorder is passed as a plain pointer and has to outlive the session's last
	// callback.
	const int32_t session = moq_session_connect("https://relay.test/live", 23, 0, 0, Recorder::callback, &status);
	ASSERT_GT(session, 0);
	const auto values = status.wait_for(1);
	ASSERT_EQ(values.size(), 1u);
	EXPECT_EQ(values[0], MOQ_ERROR_CONNECT);
	// The callback comes before the task removes its entry, so having the value is not enough; a
	// close made too early could still find the session.
	EXPECT_TRUE(wait_until_removed(&moq::State::sessions, session));
	EXPECT_EQ(moq_session_close(session), MOQ_ERROR_NOT_FOUND);
}

TEST_F(Entries, ReportMinusOneOnceForAClosedSessionAndLogClosed)
{
	Recorder status;
	const int32_t session =
		moq_session_connect("moqt://relay.test", 17, origin, origin, Recorder::callback, &status);
	ASSERT_GT(session, 0);
	// Starts after the connect, so that it holds only what the close causes.
	moq_lite::log::Capture capture;
	EXPECT_EQ(moq_session_close(session), 0);
	EXPECT_EQ(status.wait_for(1), std::vector<int32_t>{MOQ_ERROR_CLOSED});
	// Leaves time for a wrong second callback to arrive; the list is then compared again and must
	// still hold the one value.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(status.values(), std::vector<int32_t>{MOQ_ERROR_CLOSED});
	EXPECT_EQ(error_events(capture), std::vector<std::string>{"closed"});
	EXPECT_EQ(moq_session_close(session), MOQ_ERROR_NOT_FOUND);
}

TEST_F(Entries, AnswerPanicForAFaultAndWorkOnAfterwards)
{
	moq_lite::log::Capture capture;
	// The next entry call runs into the fault. It has to come back as a code with one event,
	// because no exception may cross the C interface.
	moq::inject_fault();
	EXPECT_EQ(moq_origin_create(), MOQ_ERROR_PANIC);
	EXPECT_EQ(error_events(capture), std::vector<std::string>{"panic"});
	// Both locks were released.
	const int32_t next = moq_origin_create();
	EXPECT_GT(next, 0);
	EXPECT_EQ(moq_origin_close(next), 0);
	moq::State &state = moq::state();
	// try_lock succeeds only if the failed call released the lock, and the unlock below gives it
	// back for the tests that follow.
	EXPECT_TRUE(state.lock.try_lock());
	state.lock.unlock();
}

TEST_F(Entries, AnswerPanicForAFullTableWithTheStateLockReleased)
{
	moq::State &state = moq::state();
	// Fill every vacant slot, then allow no new one.
	std::vector<int32_t> filled;
	// Size equal to slot count means no slot is vacant. With 5 slots and 3 in use, two creates
	// fill the table and the limit becomes 5, so the next create has nowhere to go.
	for (;;) {
		{
			std::lock_guard guard(state.lock);
			if (state.origins.size() == state.origins.slot_count()) {
				// Set under the same guard as the comparison, so the table cannot change between
				// the two.
				state.origins.set_slot_limit(state.origins.slot_count());
				break;
			}
		}
		// Called outside the guard's block, because the entry takes the state lock itself.
		filled.push_back(moq_origin_create());
	}
	{
		moq_lite::log::Capture capture;
		EXPECT_EQ(moq_origin_create(), MOQ_ERROR_PANIC);
		EXPECT_EQ(error_events(capture), std::vector<std::string>{"panic"});
	}
	EXPECT_TRUE(state.lock.try_lock());
	state.lock.unlock();
	// The other tables have their own limits and still work after the fault.
	EXPECT_EQ(moq_broadcast_close(moq_broadcast_create()), 0);
	{
		std::lock_guard guard(state.lock);
		// The state is shared by the whole process. With the low limit left in place, later tests
		// could run out of origins.
		state.origins.set_slot_limit(moq::IdTable<moq_lite::OriginProducer>::max_slots);
	}
	const int32_t next = moq_origin_create();
	EXPECT_GT(next, 0);
	filled.push_back(next);
	for (int32_t id : filled)
		EXPECT_EQ(moq_origin_close(id), 0);
}

TEST(Runtime, RunsOnOneThreadNamedLibmoq)
{
	// Makes sure the runtime is in use even when this test runs alone, and leaves no object
	// behind.
	moq_origin_close(moq_origin_create());
	moq_broadcast_close(moq_broadcast_create());
	size_t named = 0;
	// Linux keeps one directory per thread here, named by thread id, and its comm file holds the
	// thread's name.
	DIR *tasks = opendir("/proc/self/task");
	ASSERT_NE(tasks, nullptr);
	while (dirent *entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string name;
		std::getline(comm, name);
		// Adds 1 for a match and 0 otherwise. A thread that ended meanwhile leaves the name empty
		// and is not counted.
		named += name == "libmoq";
	}
	closedir(tasks);
	EXPECT_EQ(named, 1u);
}

TEST(LogLevel, InstallsTheOutputOnceAndRefusesASecondTime)
{
	// This style starts the test program anew for the child, so no output installed by an earlier
	// test is there when the first call is made.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child exits with 0 only if the first call succeeded and the second answered panic. The
	// word "panic" must also appear on its stderr, which shows that the installed output really
	// writes. "INFO" shows that upper case is accepted.
	EXPECT_EXIT(
		{
			const int32_t first = moq_log_level("INFO", 4);
			const int32_t second = moq_log_level("warn", 4);
			// The runtime thread is never joined.
			_exit(first == 0 && second == MOQ_ERROR_PANIC ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "panic");
}
