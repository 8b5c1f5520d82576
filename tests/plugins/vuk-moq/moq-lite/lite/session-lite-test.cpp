// The lite session: how it ends and with which close code, the routing of the peer's streams,
// the announce flow with its init signal.
#include "lite-peer.hpp"

using namespace lite_test;

namespace {

// One way for a session to end: act brings it about on a fresh harness, and the other fields are
// the expected close and log line.
struct EndingCase {
	const char *name;
	std::function<void(LiteHarness &)> act;
	uint32_t code;
	// Expected as the close reason and, for the warnings, as the "err" field of the log line too.
	std::string reason;
	log::Level level;
	const char *message;
};

// With no bytes and finish set, the stream ends before its type has been read.
void open_bi_with(LiteHarness &h, const ByteList &bytes, bool finish)
{
	auto stream = h.server().open_bi_raw();
	stream.send->push(bytes);
	if (finish)
		stream.send->finish();
}

// Takes the producer by reference, so the caller must keep it alive until the task has finished.
Task<bool> wait_unused(const BroadcastProducer &broadcast)
{
	co_await broadcast.unused();
	co_return true;
}

} // namespace

TEST(LiteSession, EndsWithTheCloseCodeOfItsFailure)
{
	const EndingCase cases[] = {
		{"the peer finishes the set-up stream", [](LiteHarness &h) { h.setup().finish(); }, 0, "cancelled",
		 log::Level::Warn, "session error"},
		{"a set-up message that does not decode",
		 [](LiteHarness &h) {
			 h.setup().push(ByteList{0x02, 0x40});
			 // The finish right after two bytes cuts the message off, which is what makes the
			 // decoder report a short buffer.
			 h.setup().finish();
		 },
		 5, "decode error: short buffer", log::Level::Warn, "session error"},
		{"a bidirectional stream of type 7", [](LiteHarness &h) { open_bi_with(h, {0x07}, false); }, 5,
		 "decode error: invalid value", log::Level::Warn, "session error"},
		{"a bidirectional stream that ends before its type", [](LiteHarness &h) { open_bi_with(h, {}, true); },
		 5, "decode error: short buffer", log::Level::Warn, "session error"},
		{"an announce path twice",
		 [](LiteHarness &h) {
			 // "a" is active through the initial list already, so announcing it once more is the
			 // duplicate.
			 auto stream = h.answer_announce({Path("a")});
			 // A failed ASSERT leaves only this lambda; the loop then goes on and waits for the
			 // close.
			 ASSERT_TRUE(stream);
			 stream->send->push(
				 encoded([](BytesMut &b) { lite_encode_announce(Announce::Active(Path("a")), b); }));
		 },
		 12, "duplicate", log::Level::Warn, "session error"},
		{"an unknown path ended",
		 [](LiteHarness &h) {
			 // The list is empty, so no path is known and ending "x" has to fail.
			 auto stream = h.answer_announce({});
			 ASSERT_TRUE(stream);
			 stream->send->push(
				 encoded([](BytesMut &b) { lite_encode_announce(Announce::Ended(Path("x")), b); }));
		 },
		 13, "not found", log::Level::Warn, "session error"},
		{"the transport is closed from outside", [](LiteHarness &h) { h.server().close(9, "bye"); }, 1, "",
		 log::Level::Info, "session terminated"},
	};
	for (const auto &c : cases) {
		// Each case has its own capture and harness, so the counts start from zero and a closed
		// session cannot affect the next case.
		log::Capture capture;
		LiteHarness harness;
		c.act(harness);
		auto close = harness.wait_close();
		ASSERT_TRUE(close.has_value()) << c.name;
		// For the close from outside the expected code is the session's own 1 with an empty
		// reason, not the 9 and "bye" that the peer gave.
		EXPECT_EQ(close->code, c.code) << c.name;
		EXPECT_EQ(close->reason, c.reason) << c.name;
		// The close and the log line are separate steps, so seeing the first does not mean that
		// the second has happened.
		ASSERT_TRUE(wait_until([&] { return capture.count(c.message) == 1; })) << c.name;
		const auto ended = capture.find(c.message);
		EXPECT_EQ(ended[0].target, "moq_lite::lite::session") << c.name;
		EXPECT_EQ(ended[0].level, c.level) << c.name;
		if (c.level == log::Level::Warn) {
			EXPECT_EQ(ended[0].field("err"), c.reason) << c.name;
		}
	}
}

TEST(LiteSession, DropsAStreamOfTypeZeroAndGoesOn)
{
	log::Capture capture;
	LiteHarness harness;
	auto stream = harness.server().open_bi_raw();
	// Type 0 costs only its own stream, whereas type 7 in the table above ends the whole session
	// with code 5.
	stream.send->push(ByteList{0x00});
	ASSERT_TRUE(wait_until([&] { return capture.count("control stream error") == 1; }));
	const auto warned = capture.find("control stream error");
	EXPECT_EQ(warned[0].level, log::Level::Warn);
	EXPECT_EQ(warned[0].target, "moq_lite::lite::publisher");
	EXPECT_EQ(warned[0].field("err"), "unexpected stream type");
	// Either half shows that the stream was dropped: a stop for what the peer sends or a reset of
	// what it reads.
	EXPECT_TRUE(wait_until([&] { return stream.send->stop_code().has_value() || stream.recv->reset_code(); }));
	EXPECT_TRUE(harness.client().close_calls().empty());
}

TEST(LiteSession, SendsInitOnlyAfterTheInitialAnnouncementsArePublished)
{
	log::Capture capture;
	LiteHarness harness;
	// The session opens this stream by itself to ask for the peer's announcements.
	auto stream = harness.wait_bi();
	ASSERT_TRUE(stream);
	Taken request{*stream->recv, {}};
	ASSERT_TRUE(request.wait_size(3));
	// Stream type 0x01, then the encoded request for the empty prefix, which means everything.
	EXPECT_EQ(request.now(), (ByteList{0x01, 0x01, 0x00}));
	// The request has gone out but its answer has not come, so init must still be held back.
	EXPECT_FALSE(harness.init.try_recv().has_value());

	stream->send->push(encoded([](BytesMut &b) {
		const std::vector<Path> paths = {Path("room/a"), Path("b")};
		lite_encode_announce_list(paths, b);
	}));
	ASSERT_TRUE(harness.wait_init());
	// Looked up without waiting: whoever has received init may rely on the listed broadcasts being
	// in the origin.
	EXPECT_TRUE(harness.consume_origin.consume_broadcast("room/a").has_value());
	EXPECT_TRUE(harness.consume_origin.consume_broadcast("b").has_value());
	EXPECT_EQ(capture.count("announce"), 2u);
	EXPECT_EQ(capture.find("announced start")[0].level, log::Level::Trace);

	// An update ends one; the peer finishing the stream finishes ours and the session goes on.
	stream->send->push(encoded([](BytesMut &b) { lite_encode_announce(Announce::Ended(Path("b")), b); }));
	ASSERT_TRUE(wait_until([&] { return capture.count("unannounced") == 1; }));
	EXPECT_EQ(capture.find("unannounced")[0].field("broadcast"), "b");
	// Waited for, since the log line alone does not show that the origin has dropped the path.
	EXPECT_TRUE(wait_until([&] { return !harness.consume_origin.consume_broadcast("b").has_value(); }));
	stream->send->finish();
	// The end of the session's side shows in one of two ways, depending on whether its bytes were
	// read directly or through the pipe.
	EXPECT_TRUE(wait_until([&] { return stream->recv->at_end() || request.pipe.finished(); }));
	// Gives a wrong close time to happen before the check that there was none.
	std::this_thread::sleep_for(20ms);
	EXPECT_TRUE(harness.client().close_calls().empty());
}

TEST(LiteSession, InitIsCancelledWhenTheSessionEndsFirst)
{
	LiteHarness harness;
	// The session's request is out but never answered, so the session ends while init is still
	// pending.
	ASSERT_TRUE(harness.wait_bi());
	harness.setup().finish();
	ASSERT_TRUE(harness.wait_close());
	// The receiver gets no value: the sender goes away with the session without having sent one.
	EXPECT_FALSE(harness.wait_init());
}

TEST(LiteSession, WithoutAConsumeOriginOpensNoAnnounceStream)
{
	LiteHarness::Options options;
	options.with_consume_origin = false;
	LiteHarness harness(options);
	// With nothing to consume there is no initial list to wait for, so init comes without any
	// action of the peer.
	ASSERT_TRUE(harness.wait_init());
	std::this_thread::sleep_for(20ms);
	EXPECT_FALSE(harness.server().take_bi().has_value());
	// Group streams are still taken: one for no subscription is stopped with 0.
	auto uni = harness.server().open_uni_raw();
	// Stream type 0 and the header of group 1 for subscription 4, which nobody made.
	uni.send->push(varint(0) + encoded([](BytesMut &b) { lite_encode_group_header(4, 1, b); }));
	EXPECT_TRUE(wait_until([&] { return uni.send->stop_code() == 0u; }));
}

TEST(LiteSession, ABroadcastWithdrawnWhileConnectedIsFreed)
{
	LiteHarness harness;
	auto [broadcast, consumer] = BroadcastProducer::new_pair();
	ASSERT_TRUE(harness.publish_origin.publish_broadcast(Path("room/a"), std::move(consumer)));
	// The origin took over the consumer, so the broadcast stays in use until the origin and the
	// session that serves it have let go of it.
	broadcast.close();
	// The run only gives true if the last user is gone within 30 seconds; a session holding on to
	// a withdrawn broadcast would run into the deadline.
	EXPECT_EQ(harness.run(wait_unused(broadcast), 30s), true);
}

TEST(LiteSession, EscapesThePeersPathsAndTrackNamesInLogFields)
{
	log::Capture capture;
	LiteHarness harness;
	ASSERT_TRUE(harness.answer_announce({Path("room\nfake")}).has_value());
	ASSERT_TRUE(wait_until([&] { return capture.count("announce") == 1; }, 30s));
	// The field has a backslash and the letter n in place of the line break, so a path chosen by
	// the peer cannot start a log line of its own.
	EXPECT_EQ(capture.find("announce")[0].field("broadcast"), "room\\nfake");

	auto stream = harness.server().open_bi_raw();
	// No such broadcast is published, so this one request yields both the start line and the error
	// line, and both have to escape its names.
	const Subscribe subscribe{7, Path("live\rx"), "video\nINFO forged", 0};
	stream.send->push(ByteList{0x02} + encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); }));
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed started") == 1; }, 30s));
	const auto started = capture.find("subscribed started")[0];
	EXPECT_EQ(started.field("broadcast"), "live\\rx");
	EXPECT_EQ(started.field("track"), "video\\nINFO forged");
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed error") == 1; }, 30s));
	EXPECT_EQ(capture.find("subscribed error")[0].field("track"), "video\\nINFO forged");
}

TEST(LiteSession, EveryReaderOfTheSessionKeepsItsBufferCap)
{
	log::Capture capture;
	LiteHarness::Options options;
	// The path in the list has 16 characters, so it cannot fit into 8 bytes.
	options.max_buffer = 8;
	LiteHarness harness(options);
	// The peer's announce list is larger than the subscriber's readers may hold.
	ASSERT_TRUE(harness.answer_announce({Path("a-long-room-name")}).has_value());
	auto close = harness.wait_close(30s);
	ASSERT_TRUE(close.has_value());
	// Too large a message on the announce stream ends the whole session, not just that stream.
	EXPECT_EQ(close->code, to_code(Error::TooLarge));

	// A request the publisher reads is capped as well.
	LiteHarness::Options small;
	small.max_buffer = 4;
	// Without a consume origin the session opens no announce stream, which leaves the request read
	// by the publisher as what can hit the cap.
	small.with_consume_origin = false;
	LiteHarness serving(small);
	auto stream = serving.server().open_bi_raw();
	const Subscribe subscribe{1, Path("a-long-room-name"), "video", 0};
	stream.send->push(ByteList{0x02} + encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); }));
	// Here the error is logged for the one stream. The capture covers both harnesses, so the count
	// of 1 also shows that the first session logged no such line.
	ASSERT_TRUE(wait_until([&] { return capture.count("control stream error") == 1; }, 30s));
	EXPECT_EQ(capture.find("control stream error")[0].field("err"), "too large");
}

TEST(LiteSession, RoutesAnnounceRequestsAndAnswersWithoutAPublishOrigin)
{
	log::Capture capture;
	LiteHarness::Options options;
	options.with_publish_origin = false;
	LiteHarness harness(options);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(ByteList{0x01} + encoded([](BytesMut &b) { lite_encode_announce_request(Path(), b); }));
	Taken answer{*stream.recv, {}};
	ASSERT_TRUE(answer.wait_size(2));
	// The same two bytes as from an empty origin: the peer cannot tell that nothing can be
	// published here.
	EXPECT_EQ(answer.now(), (ByteList{0x01, 0x00}));
	EXPECT_EQ(capture.count("announcing start"), 1u);
}

namespace {

// Two lite sessions, one on each side of an in-memory connection: the server publishes, the
// client consumes.
struct SessionPair {
	// Declared first because the set-up streams below are opened from it in the constructor's
	// initializer list.
	MemoryPair pair = memory_session_pair();
	OriginProducer served;
	OriginProducer received;
	OneshotReceiver<> client_init;
	OneshotReceiver<> server_init;
	// The set-up streams are held for the whole life of the object, because a session ends when
	// its set-up stream does.
	MemoryStream client_setup_raw;
	MemoryStream server_setup_raw;
	// Declared last and so destroyed first, while the connection, the origins and the streams
	// still exist.
	Runtime runtime;

	SessionPair() : client_setup_raw(pair.server->open_bi_raw()), server_setup_raw(pair.client->open_bi_raw())
	{
		runtime.start("lite-pair");
		// Each set-up stream was opened from the opposite side, so it can be accepted with a
		// single poll. This comes before the session tasks start, as they would take it for a
		// request.
		auto client_setup = pair.client->poll_accept_bi();
		auto server_setup = pair.server->poll_accept_bi();
		EXPECT_TRUE(client_setup && client_setup->ok());
		EXPECT_TRUE(server_setup && server_setup->ok());
		// The client gets only an origin to fill and the server only one to serve, so broadcasts
		// flow from server to client.
		start(pair.client, std::move(client_setup->value().recv), std::nullopt, received, client_init);
		start(pair.server, std::move(server_setup->value().recv), served.consume(), std::nullopt, server_init);
	}

	void start(std::shared_ptr<MemorySession> session, std::unique_ptr<RecvStream> setup,
		   std::optional<OriginConsumer> publish, std::optional<OriginProducer> consume,
		   OneshotReceiver<> &init)
	{
		Publisher publisher(session, std::move(publish), lite_v2);
		Subscriber subscriber(session, std::move(consume), lite_v2);
		// The sender goes into the session task; the receiver stays with the caller, who waits on
		// it for the initial announcements.
		auto [sender, receiver] = oneshot<>();
		init = std::move(receiver);
		spawn_on(runtime, lite_session_task(Reader(std::move(setup), lite_v2), std::move(publisher),
						    std::move(subscriber), std::move(sender), session));
	}

	template <class T> std::optional<T> run(Task<T> task, std::chrono::milliseconds deadline = 5s)
	{
		auto raced = runtime.block_on(race(Order::Fixed, std::move(task), sleep_for(deadline)));
		// Index 1 is the timer, so nothing is returned when the deadline wins and a stuck session
		// fails the test instead of hanging it.
		if (raced.index() != 0)
			return std::nullopt;
		return std::move(raced.template get<0>());
	}
};

Task<bool> received_init(OneshotReceiver<> &init)
{
	// False when the session went away without sending init.
	co_return (co_await init.recv()).has_value();
}

} // namespace

TEST(LiteSession, CarriesABroadcastFromOneSessionToTheOther)
{
	log::Capture capture;
	auto [broadcast, consumer] = BroadcastProducer::new_pair();
	auto [track, track_consumer] = Track{"video", 2}.produce();
	broadcast.insert_track(track_consumer);
	SessionPair sessions;
	sessions.served.publish_broadcast(Path("live"), std::move(consumer));
	auto init = sessions.run(received_init(sessions.client_init));
	// Two layers: the first says whether the deadline was kept, the second whether init really
	// arrived.
	ASSERT_TRUE(init && *init);
	// The broadcast is there as soon as init has arrived.
	auto remote = sessions.received.consume_broadcast("live");
	ASSERT_TRUE(remote);
	TrackConsumer reading = remote->subscribe_track(Track{"video", 2});

	GroupProducer group = track.append_group();
	// Five bytes are announced and two written, so the frame is open when the client reads it.
	FrameProducer frame = group.create_frame(5);
	frame.write_chunk(Bytes(ByteList{'h', 'e'}));
	auto first = sessions.run(next_group(reading));
	// Three layers: the deadline, an error of the track, and the end of the track without another
	// group.
	ASSERT_TRUE(first && *first && **first);
	GroupConsumer got = std::move(***first);
	auto got_frame = sessions.run(next_frame(got));
	ASSERT_TRUE(got_frame && *got_frame && **got_frame);
	FrameConsumer payload = std::move(***got_frame);
	auto head = sessions.run(read_chunk(payload));
	ASSERT_TRUE(head && *head && **head);
	EXPECT_EQ((**head)->to_vector(), (ByteList{'h', 'e'}));
	// The frame is readable while its end is still being written.
	frame.write_chunk(Bytes(ByteList{'l', 'l', 'o'}));
	frame.finish();
	group.finish();
	auto tail = sessions.run(read_chunk(payload));
	ASSERT_TRUE(tail && *tail && **tail);
	// Only the three new bytes come, since the reader goes on where it stopped; 2 + 3 make up the
	// announced 5.
	EXPECT_EQ((**tail)->to_vector(), (ByteList{'l', 'l', 'o'}));

	// The track ends on the server: the client's subscription completes and its track finishes,
	// even when the server releases the subscribe stream before the client has finished its side.
	track.finish();
	// The two messages differ by one letter: "subscribe complete" comes from the consuming client,
	// "subscribed complete" from the publishing server.
	EXPECT_TRUE(wait_until([&] { return capture.count("subscribe complete") == 1; }));
	EXPECT_TRUE(wait_until([&] { return capture.count("subscribed complete") == 1; }));
	EXPECT_EQ(capture.count("subscribe cancelled"), 0u);
	auto ended = sessions.run(next_group(reading));
	// A successful result without a group is the regular end of a track; a cancelled subscription
	// would show up as an error here.
	ASSERT_TRUE(ended && ended->ok());
	EXPECT_FALSE(ended->value().has_value());
}
