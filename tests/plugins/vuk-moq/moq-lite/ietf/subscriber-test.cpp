// The subscribing half through a running session: announced namespaces, local track requests
// becoming Subscribe, the peer's answers, pushed tracks, and what the session's end leaves behind.
#include "peer.hpp"

using namespace ietf_test;

namespace {

// The request id comes first, then a namespace of one part (0x01 is the count) and a closing 0x00.
// With id 0 and "room" the body is 0x00, 0x01, the text and 0x00.
ByteList publish_namespace(uint64_t id, std::string_view ns)
{
	return frame(PublishNamespace::id, varint(id) + ByteList{0x01} + text(ns) + ByteList{0x00});
}

// A withdrawal names the namespace and carries no request id, so the receiver can match it to
// earlier announcements by name alone.
ByteList publish_namespace_done(std::string_view ns)
{
	return frame(PublishNamespaceDone::id, ByteList{0x01} + text(ns));
}

// The request id and the track alias are separate arguments so that tests can make them differ.
// The id is what PublishOk, PublishError and PublishDone refer to, while the alias is what a group
// stream carries.
ByteList publish(uint64_t id, std::string_view ns, std::string_view name, uint64_t alias)
{
	return frame(Publish::id, varint(id) + ByteList{0x01} + text(ns) + text(name) + varint(alias) +
					  ByteList{0x02, 0x00, 0x01, 0x00});
}

// Answers the Subscribe with this request id and tells the session which alias the peer's group
// streams will carry for it.
ByteList subscribe_ok(uint64_t id, uint64_t alias)
{
	return frame(SubscribeOk::id, varint(id) + varint(alias) + ByteList{0x00, 0x02, 0x00, 0x00});
}

// The same message ends a track the session subscribed to and one the peer published; the request
// id decides which. 0x40, 0xC8 is the two-byte varint of 200.
ByteList publish_done(uint64_t id)
{
	return frame(PublishDone::id, varint(id) + ByteList{0x40, 0xC8, 0x00, 0x00});
}

// A subgroup stream of one finished group with one object.
ByteList group_stream(uint64_t alias, uint64_t group, std::string_view payload)
{
	// The payload is preceded by its length as a varint. For alias 7, group 3 and "abc" the stream
	// is 0x18, 0x07, 0x03, 0x00, 0x00, 0x03 and then the three letters.
	ByteList out = ByteList{0x18} + varint(alias) + varint(group) + ByteList{0x00, 0x00} + varint(payload.size());
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

// Opens a unidirectional stream from the peer's side, writes all the bytes and ends it. The stream
// is returned so that a test can later read the stop code the client put on it.
MemoryStream send_stream(SessionHarness &harness, const ByteList &bytes)
{
	MemoryStream stream = harness.server().open_uni_raw();
	stream.send->push(bytes);
	stream.send->finish();
	return stream;
}

// The broadcast at the path of the consume origin, once the session has announced it there.
std::optional<BroadcastConsumer> wait_broadcast(SessionHarness &harness, const char *path)
{
	std::optional<BroadcastConsumer> found;
	// The predicate stores each lookup in found, so the result that ends the wait is the one
	// returned. If the wait runs out, found is still empty and the caller's assertion fails.
	wait_until([&] { return (found = harness.consume_origin.consume_broadcast(path)).has_value(); });
	return found;
}

// The payload of the first frame of the next group, with the group's sequence.
std::optional<std::pair<uint64_t, std::string>> first_frame(SessionHarness &harness, TrackConsumer &track)
{
	auto group = harness.run(next_group(track));
	// Three outcomes are folded into nullopt here: the deadline passed, the track failed, or the
	// track finished without another group. Tests that must tell these apart call next_group
	// themselves.
	if (!group || !group->ok() || !group->value())
		return std::nullopt;
	GroupConsumer consumer = *group->value();
	auto payload = harness.run(read_frame(consumer));
	if (!payload || !payload->ok() || !payload->value())
		return std::nullopt;
	return std::pair{consumer.sequence(), std::string(payload->value()->text())};
}

} // namespace

TEST(IetfSubscriber, AnAnnouncedNamespaceBecomesABroadcast)
{
	log::Capture capture;
	SessionHarness harness;
	auto watcher = harness.consume_origin.consume();
	harness.peer().push(publish_namespace(0, "room"));
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespaceOk::id, 1));
	// The reply is nothing but the request id, 0 here.
	EXPECT_EQ(harness.peer().frames_of(PublishNamespaceOk::id)[0].body, ByteList{0x00});
	auto announced = harness.run(next_announcement(watcher));
	// The outer optional comes from run and is empty when the deadline passes; the inner one
	// belongs to the announcement. Both must be checked before the path is read.
	ASSERT_TRUE(announced && announced->has_value());
	EXPECT_EQ((*announced)->path, Path("room"));
	EXPECT_TRUE((*announced)->broadcast.has_value());
	const auto logged = capture.find("announce");
	ASSERT_EQ(logged.size(), 1u);
	EXPECT_EQ(logged[0].target, "moq_lite::ietf::subscriber");
	EXPECT_EQ(logged[0].field("broadcast"), "room");
}

// The same namespace announced twice is one broadcast with a count of two. The count goes 1, 2,
// then 1 and 0 with the withdrawals. Only the first step up logs "announce" and only the step to 0
// logs "unannounced"; a further withdrawal ends the session.
TEST(IetfSubscriber, AnnouncementsAreCounted)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room") + publish_namespace(2, "room"));
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespaceOk::id, 2));
	EXPECT_EQ(capture.count("announce"), 1u);

	harness.peer().push(publish_namespace_done("room"));
	// A log line that must not appear cannot be waited for, so the session gets 20 ms to take the
	// first withdrawal before the count is checked.
	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(capture.count("unannounced"), 0u);
	harness.peer().push(publish_namespace_done("room"));
	// Waiting here makes sure the count has reached zero before the third withdrawal is sent.
	ASSERT_TRUE(wait_until([&] { return capture.count("unannounced") == 1; }));

	harness.peer().push(publish_namespace_done("room"));
	auto close = harness.wait_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 13u) << "nothing is left to withdraw";
}

// The withdrawal must reach watchers of the origin even while a track consumer of the broadcast is
// still alive, and it must not end the session.
TEST(IetfSubscriber, AWithdrawnNamespaceEndsItsBroadcastForItsSubscribersAtOnce)
{
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	// A subscriber holds the broadcast: only its close tells the subscriber it has gone.
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 5});
	// This watcher is created after the broadcast was announced and still gets it as its first
	// item. That item has to be taken off first, so that the next one can only be the withdrawal.
	auto watcher = harness.consume_origin.consume();
	auto first = harness.run(next_announcement(watcher));
	ASSERT_TRUE(first && first->has_value() && (*first)->broadcast.has_value());
	harness.peer().push(publish_namespace_done("room"));
	auto ended = harness.run(next_announcement(watcher));
	ASSERT_TRUE(ended && ended->has_value()) << "the broadcast stays announced while the session lasts";
	EXPECT_EQ((*ended)->path, Path("room"));
	// A withdrawal is an announcement with the same path and no broadcast in it.
	EXPECT_FALSE((*ended)->broadcast.has_value());
	EXPECT_FALSE(harness.client().sent_close().has_value());
}

TEST(IetfSubscriber, WithoutAConsumeOriginAnnouncementsAreRefusedAndWithdrawalsIgnored)
{
	SessionHarness::Options options;
	options.with_consume_origin = false;
	SessionHarness harness(options);
	harness.peer().push(publish_namespace(0, "room"));
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespaceError::id, 1));
	// The body is request id 0, the code 400 as the varint 0x41, 0x90 (0x4190 without its length
	// bits is 0x0190), and the reason text.
	EXPECT_EQ(harness.peer().frames_of(PublishNamespaceError::id)[0].body,
		  (ByteList{0x00, 0x41, 0x90} + text("invalid role")));
	harness.peer().push(publish(1, "room", "t", 1));
	ASSERT_TRUE(harness.peer().wait_frames(PublishError::id, 1));
	EXPECT_EQ(harness.peer().frames_of(PublishError::id)[0].body,
		  (ByteList{0x01, 0x41, 0x90} + text("invalid role")));
	// The refused Publish left no entry: its PublishDone is for an unknown id and is ignored, and a
	// publishing session takes a withdrawn namespace without ending.
	harness.peer().push(publish_done(1) + publish_namespace_done("room") + publish_namespace(2, "room"));
	// The second refusal answers the last of the three messages pushed together. Seeing it shows
	// that the session got past the two before it, and only then does the missing close prove
	// anything.
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespaceError::id, 2, 30s));
	EXPECT_FALSE(harness.client().sent_close().has_value());
}

TEST(IetfSubscriber, ALocalReaderBecomesASubscribeAndItsGroupsArrive)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 5});

	// Asking the broadcast for a track is enough to send the Subscribe; no group has been read
	// yet.
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));
	// The body starts with request id 0, the first one the session hands out. The 0x05 after the
	// track name is the 5 given to Track above.
	EXPECT_EQ(harness.peer().frames_of(Subscribe::id)[0].body,
		  (ByteList{0x00, 0x01} + text("room") + text("video") + ByteList{0x05, 0x02, 0x01, 0x02, 0x00}));
	// The log line and the frame reach the test by different routes, so the line is waited for
	// instead of being expected as soon as the frame is there.
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe started") == 1; }));
	const auto started = capture.find("subscribe started")[0];
	EXPECT_EQ(started.level, log::Level::Info);
	EXPECT_EQ(started.field("id"), "0");
	EXPECT_EQ(started.field("broadcast"), "room");
	EXPECT_EQ(started.field("track"), "video");

	harness.peer().push(subscribe_ok(0, 7));
	// The two messages are the PublishNamespace and the SubscribeOk. Group streams are not ordered
	// against the control stream, so the test waits until the answer has been received before it
	// sends a group for alias 7.
	ASSERT_TRUE(wait_until([&] { return capture.count("received control message") == 2; }));
	auto stream = send_stream(harness, group_stream(7, 3, "abc"));
	auto got = first_frame(harness, track);
	ASSERT_TRUE(got.has_value());
	// The sequence the reader sees is the group number from the stream header, not a count
	// starting at zero.
	EXPECT_EQ(got->first, 3u);
	EXPECT_EQ(got->second, "abc");
}

TEST(IetfSubscriber, ASubscribeErrorCancelsTheTrack)
{
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 0});
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));
	// The error names request 0 with code 404 (0x41, 0x94) and a reason text. The reader sees
	// neither, just Error::Cancel from its next read.
	harness.peer().push(frame(SubscribeError::id, ByteList{0x00, 0x41, 0x94} + text("whatever")));
	auto next = harness.run(next_group(track));
	ASSERT_TRUE(next.has_value());
	ASSERT_FALSE(next->ok());
	EXPECT_EQ(next->error(), Error::Cancel);
}

TEST(IetfSubscriber, PublishDoneFinishesTheTrackAndForgetsItsAlias)
{
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 0});
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));
	// The answer and the end arrive in one push, so the alias is recorded and then dropped with no
	// group in between.
	harness.peer().push(subscribe_ok(0, 7) + publish_done(0));
	auto next = harness.run(next_group(track));
	ASSERT_TRUE(next.has_value());
	ASSERT_TRUE(next->ok());
	// A normal end is a successful result without a group, unlike the cancelled track, whose
	// result is an error.
	EXPECT_FALSE(next->value().has_value()) << "finished normally";

	auto stream = send_stream(harness, group_stream(7, 1, "x"));
	// Alias 7 is no longer recorded and no request has the id 7 either, so the group belongs to
	// nothing and the client stops the stream with code 13.
	ASSERT_TRUE(wait_until([&] { return stream.send->stop_code().has_value(); }));
	EXPECT_EQ(stream.send->stop_code(), 13u);
}

TEST(IetfSubscriber, APublishedTrackJoinsItsBroadcast)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish(7, "room", "t", 3));
	ASSERT_TRUE(harness.peer().wait_frames(PublishOk::id, 1));
	EXPECT_EQ(harness.peer().frames_of(PublishOk::id)[0].body, (ByteList{0x07, 0x01, 0x00, 0x02, 0x02, 0x00}));
	// No wait is needed: once PublishOk has been sent, the broadcast must already be in the
	// consume origin.
	auto broadcast = harness.consume_origin.consume_broadcast("room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"t", 0});

	// The alias differs from the request id: the group finds the track through the recorded alias.
	auto stream = send_stream(harness, group_stream(3, 0, "pushed"));
	auto got = first_frame(harness, track);
	ASSERT_TRUE(got.has_value());
	EXPECT_EQ(got->second, "pushed");
	EXPECT_EQ(capture.count("unknown track alias, using request ID"), 0u);

	// Request id 7 is still in use. The name and the alias are both new, so the refusal rests on
	// the id alone, and the track "t" is not replaced.
	harness.peer().push(publish(7, "room", "other", 4));
	ASSERT_TRUE(harness.peer().wait_frames(PublishError::id, 1));
	EXPECT_EQ(harness.peer().frames_of(PublishError::id)[0].body, (ByteList{0x07, 0x41, 0x90} + text("duplicate")));
	EXPECT_EQ(capture.count("track already exists, replacing it"), 0u);

	// A fresh request id with a track name that already exists is accepted. The new track takes
	// the place of the old one and a log line says so.
	harness.peer().push(publish(9, "room", "t", 5));
	// The frames are counted from the start of the session, so the second PublishOk makes two.
	ASSERT_TRUE(harness.peer().wait_frames(PublishOk::id, 2));
	const auto replacing = capture.find("track already exists, replacing it");
	ASSERT_EQ(replacing.size(), 1u);
	EXPECT_EQ(replacing[0].field("track"), "t");
}

// No PublishNamespace is sent here: the Publish itself announced "room". Its PublishDone therefore
// has two effects, finishing the track for its reader and withdrawing the namespace.
TEST(IetfSubscriber, PublishDoneOfAPublishWithdrawsItsNamespace)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish(7, "room", "t", 3));
	ASSERT_TRUE(harness.peer().wait_frames(PublishOk::id, 1));
	auto broadcast = harness.consume_origin.consume_broadcast("room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"t", 0});
	harness.peer().push(publish_done(7));
	auto next = harness.run(next_group(track));
	ASSERT_TRUE(next && next->ok());
	EXPECT_FALSE(next->value().has_value());
	ASSERT_TRUE(wait_until([&] { return capture.count("unannounced") == 1; }));
}

// A group whose alias is unknown is matched by request id instead, but only while that
// subscription has no alias of its own. Otherwise a group meant for another track could land in
// this one.
TEST(IetfSubscriber, TheAliasFallbackReachesOnlyASubscriptionWithoutAnotherAlias)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 0});
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));

	// Before SubscribeOk: the request id stands in for the alias.
	auto early = send_stream(harness, group_stream(0, 1, "early"));
	auto got = first_frame(harness, track);
	ASSERT_TRUE(got.has_value());
	EXPECT_EQ(got->second, "early");
	const auto unknown = capture.find("unknown track alias, using request ID");
	ASSERT_EQ(unknown.size(), 1u);
	EXPECT_EQ(unknown[0].field("track_alias"), "0");

	// Once the alias 9 is known, the request id no longer does.
	harness.peer().push(subscribe_ok(0, 9));
	// The second control message is the SubscribeOk. Without this wait the late group could
	// overtake it and still be accepted through the fallback.
	ASSERT_TRUE(wait_until([&] { return capture.count("received control message") >= 2; }));
	auto late = send_stream(harness, group_stream(0, 2, "late"));
	ASSERT_TRUE(wait_until([&] { return late.send->stop_code().has_value(); }));
	// The same header alias 0 that worked before is now refused, because request 0 is known under
	// alias 9.
	EXPECT_EQ(late.send->stop_code(), 13u);
}

TEST(IetfSubscriber, NothingOutlivesTheSession)
{
	SessionHarness harness;
	auto watcher = harness.consume_origin.consume();
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	TrackConsumer track = broadcast->subscribe_track(Track{"video", 0});
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));
	auto announced = harness.run(next_announcement(watcher));
	ASSERT_TRUE(announced && announced->has_value() && (*announced)->broadcast);

	// The peer ends its control stream without withdrawing the namespace or finishing the track,
	// so the session has to clean up both by itself.
	harness.peer().finish();
	ASSERT_TRUE(harness.wait_close().has_value());
	// The short deadline turns a reader that is never woken into a failed assertion.
	auto next = harness.run(next_group(track), 2s);
	ASSERT_TRUE(next.has_value()) << "the reader does not hang";
	ASSERT_FALSE(next->ok());
	EXPECT_EQ(next->error(), Error::Cancel);

	// The test gives up its own handle on the broadcast before it looks for the withdrawal; the
	// track consumer is still alive.
	broadcast.reset();
	auto withdrawn = harness.run(next_announcement(watcher), 2s);
	ASSERT_TRUE(withdrawn && withdrawn->has_value()) << "the broadcast leaves the consume origin";
	EXPECT_EQ((*withdrawn)->path, Path("room"));
	EXPECT_FALSE((*withdrawn)->broadcast.has_value());
}

TEST(IetfSubscriber, ATrackRequestTooLargeToSendFailsAlone)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(publish_namespace(0, "room"));
	auto broadcast = wait_broadcast(harness, "room");
	ASSERT_TRUE(broadcast.has_value());
	// The track name alone is 70000 bytes, which makes the Subscribe too large to encode. The
	// failure belongs to this track and must not spread to the session.
	TrackConsumer huge = broadcast->subscribe_track(Track{std::string(70000, 'n'), 0});
	auto next = harness.run(next_group(huge));
	ASSERT_TRUE(next.has_value());
	ASSERT_FALSE(next->ok());
	EXPECT_EQ(next->error(), Error::TooLarge);
	const auto failed = capture.find("error running subscribe");
	ASSERT_EQ(failed.size(), 1u);
	EXPECT_EQ(failed[0].field("err"), "too large");

	TrackConsumer small = broadcast->subscribe_track(Track{"small", 0});
	// This is the first Subscribe the peer sees at all, as nothing was sent for the huge request.
	ASSERT_TRUE(harness.peer().wait_frames(Subscribe::id, 1));
	// The failed request used up id 0, and the session's own ids go up in steps of two, so this
	// one is 2.
	EXPECT_EQ(harness.peer().frames_of(Subscribe::id)[0].body[0], 0x02) << "the next request takes the next id";
	EXPECT_FALSE(harness.client().sent_close().has_value());
}
