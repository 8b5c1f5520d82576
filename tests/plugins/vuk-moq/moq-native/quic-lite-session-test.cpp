// A lite MoQ session over the bare-QUIC transport, both ends ours: a broadcast the server publishes
// is announced to the client, which subscribes to its track and receives a frame.
#include "moq-native/quic/session.hpp"

#include "lite-session-check.hpp"
#include "quic-server.hpp"

#include "moq-lite/stream/reader.hpp"
#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"

#include <gtest/gtest.h>

using namespace moq_native;
using namespace moq_lite;

namespace {

// The set-up exchange is not the transport's business: a one-byte greeting each way makes the
// set-up stream known to both sides, which then watch it as the session does.
Task<std::string> open_setup_streams(std::shared_ptr<moq_lite::Session> client,
				     std::shared_ptr<moq_lite::Session> server,
				     std::unique_ptr<RecvStream> &client_setup,
				     std::unique_ptr<RecvStream> &server_setup, BiStream &client_stream,
				     BiStream &server_stream)
{
	// Static storage keeps the byte in place for both spans handed to poll_write, whatever the
	// coroutine frame does.
	static const uint8_t greeting = 0x01;
	auto opening = client->open_bi();
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return opened.error().transport()->text();
	client_stream = std::move(opened).value();
	// This has to come before the accept: a QUIC peer learns of a stream only from a frame on it,
	// so without the byte accept_bi would have nothing to return.
	client_stream.send->poll_write(std::span(&greeting, 1));
	auto accepting = server->accept_bi();
	auto accepted = co_await std::move(accepting);
	if (!accepted)
		co_return accepted.error().transport()->text();
	server_stream = std::move(accepted).value();
	server_stream.send->poll_write(std::span(&greeting, 1));
	// The server end is read first and then the client end. Taking the byte off both receive
	// halves also means the Readers built from them later start behind the greeting.
	for (auto *stream : {&server_stream, &client_stream}) {
		ChangeWait<TransportResult<Bytes>> reading(stream->recv->changes(),
							   [&] { return stream->recv->poll_read(1); });
		auto read = co_await std::move(reading);
		if (!read || read.value().size() != 1)
			co_return "no greeting";
	}
	// Only the receive halves move out. The send halves stay in the caller's BiStreams, which live
	// until the test body ends, so they outlast this coroutine.
	client_setup = std::move(client_stream.recv);
	server_setup = std::move(server_stream.recv);
	co_return "";
}

// Plays the client's application: it takes the first announcement, insists on a broadcast at
// "live", then subscribes to its track. The producer of the published track comes in as well,
// since both ends share the process and first_frame needs the two together. Failures come back as
// text in place of the payload, so one comparison with "hello" also prints the reason.
Task<std::string> receive_frame(OriginConsumer &announcements, TrackProducer &track)
{
	auto announcing = announcements.announced();
	auto announced = co_await std::move(announcing);
	if (!announced || !announced->broadcast)
		co_return "nothing announced";
	if (announced->path.text() != "live")
		co_return "announced " + std::string(announced->path.text());
	auto reading = lite_session_check::first_frame(track, announced->broadcast->subscribe_track(Track{"video", 0}));
	co_return co_await std::move(reading);
}

TEST(QuicLiteSession, CarriesAFrameOfAnAnnouncedBroadcast)
{
	// Declared first and so destroyed last, after the server, the endpoint and the streams that
	// run on it.
	Runtime runtime;
	runtime.start("quic-test");
	QuicTestServer server(runtime);
	auto endpoint = dual_stack_client(runtime);
	auto pair = runtime.block_on(connect_pair(*endpoint, server, "moql"));
	ASSERT_TRUE(pair.client && pair.server) << pair.error;
	auto client = quic_transport_session(pair.client);
	auto peer = quic_transport_session(pair.server);

	std::unique_ptr<RecvStream> client_setup, server_setup;
	BiStream client_stream, server_stream;
	auto opened = runtime.block_on(
		within(open_setup_streams(client, peer, client_setup, server_setup, client_stream, server_stream)));
	ASSERT_TRUE(opened);
	ASSERT_EQ(*opened, "");

	OriginProducer published;
	auto [broadcast, broadcast_reader] = BroadcastProducer::new_pair();
	auto [track, track_reader] = Track{"video", 0}.produce();
	broadcast.insert_track(track_reader);
	published.publish_broadcast("live", broadcast_reader);
	// The client's Subscriber fills this origin. The consumer is taken before either session is
	// spawned, so no announcement can come ahead of it.
	OriginProducer received;
	OriginConsumer announcements = received.consume();

	auto [client_init, client_ready] = oneshot<>();
	auto [server_init, server_ready] = oneshot<>();
	// The server's session only publishes and the client's below only subscribes; the unused half
	// of each gets std::nullopt. Both run on the runtime while block_on waits for the frame.
	spawn_on(runtime,
		 lite_session_task(Reader(std::move(server_setup), lite_version_2),
				   lite::Publisher(peer, published.consume(), lite_version_2),
				   lite::Subscriber(peer, std::nullopt, lite_version_2), std::move(server_init), peer));
	spawn_on(runtime,
		 lite_session_task(Reader(std::move(client_setup), lite_version_2),
				   lite::Publisher(client, std::nullopt, lite_version_2),
				   lite::Subscriber(client, received, lite_version_2), std::move(client_init), client));

	auto frame = runtime.block_on(within(receive_frame(announcements, track)));
	ASSERT_TRUE(frame);
	EXPECT_EQ(*frame, "hello");
	client->close(0, "");
}

} // namespace
