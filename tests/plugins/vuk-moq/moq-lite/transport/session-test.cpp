// The transport session as the library awaits it: failures become Error::Transport, accept fails
// when the peer closes, and the shared handle only closes and waits for the end.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-lite/testing/memory-session.hpp"

using namespace moq_lite;

namespace {

Task<Result<BiStream>> accept_once(Session &session)
{
	auto accepting = session.accept_bi();
	co_return co_await std::move(accepting);
}

// Waits in accept while the peer closes the session.
Task<Result<BiStream>> accept_while_peer_closes(std::shared_ptr<MemorySession> session,
						std::shared_ptr<MemorySession> peer)
{
	// The accept runs as a child so that this task can close the peer in the meantime. The yield
	// lets the child reach its wait first; otherwise the close could come before the accept and
	// the wait would go untested.
	auto waiting = spawn_child(accept_once(*session));
	co_await yield_now();
	EXPECT_FALSE(waiting.finished()) << "nothing to accept yet";
	peer->close(0, "");
	auto accepted = co_await waiting.join();
	// Unwraps the join and hands on the accept's own result, which is expected to be an error.
	co_return std::move(*accepted);
}

} // namespace

TEST(Session, AcceptFailsWithATransportErrorWhenThePeerCloses)
{
	Runtime runtime;
	auto pair = memory_session_pair();
	auto accepted = runtime.block_on(accept_while_peer_closes(pair.server, pair.client));
	ASSERT_FALSE(accepted.ok());
	EXPECT_EQ(accepted.error().kind(), Error::Kind::Transport);
	EXPECT_EQ(to_string(accepted.error()), "transport error: closed by peer with code 0");
	// A session that ended with this transport error would itself be closed with code 1, not with
	// the peer's 0.
	EXPECT_EQ(session_close(Result<void>(accepted.error())).code, 1u);
}

TEST(Session, OpenedStreamsAreAwaitableAndSelectable)
{
	Runtime runtime;
	auto pair = memory_session_pair();
	// The session is passed as an argument, so the coroutine keeps the reference in its frame.
	auto opened = runtime.block_on([](Session &session) -> Task<Result<std::unique_ptr<SendStream>>> {
		auto opening = session.open_uni();
		co_return co_await std::move(opening);
	}(*pair.client));
	ASSERT_TRUE(opened.ok());
	EXPECT_EQ(pair.server->pending_uni(), 1u);
}

TEST(Session, AResetWithAnApplicationCodeSendsTheCodePlus64)
{
	auto stream = memory_test_stream();
	// Application codes are shifted by 64 to stay apart from the library's own: 5 becomes 69.
	stream.local.send->reset(to_code(Error::App(5)));
	EXPECT_EQ(stream.peer.recv->reset_code(), 69u);
}

TEST(SharedSession, ClosedStaysPendingUntilTheSessionIsClosed)
{
	auto pair = memory_session_pair();
	SharedSession shared = session_into_shared(pair.client);
	// One wait is polled before and after the close, so it has to notice an end that comes after
	// its creation.
	auto closed = shared.closed();
	EXPECT_FALSE(closed.poll());
	shared.close(0, "");
	auto ended = closed.poll();
	ASSERT_TRUE(ended.has_value());
	EXPECT_EQ((*ended)->text(), "closed locally with code 0");
	EXPECT_EQ(pair.client->sent_close(), (MemoryClose{0, ""}));
}

TEST(SharedSession, ItsWaitKeepsTheSessionAliveAndIsWokenByThePeer)
{
	Runtime runtime;
	auto pair = memory_session_pair();
	// The client is moved in, which leaves the shared handle as its sole owner.
	SharedSession shared = session_into_shared(std::move(pair.client));
	auto peer = pair.server;
	auto text =
		runtime.block_on([](SharedSession shared, std::shared_ptr<MemorySession> peer) -> Task<std::string> {
			// The child receives nothing but the Closed object. Once shared is pointed at the
			// server side, that object must hold the client session, or its release would end the
			// wait with code 0 instead of 9.
			auto waiting = spawn_child([](SharedSession::Closed closed) -> Task<std::string> {
				auto error = co_await std::move(closed);
				co_return error->text();
			}(shared.closed()));
			shared = SharedSession(session_into_shared(peer)); // the wait alone holds the client side
			co_await yield_now();
			peer->close(9, "done");
			auto ended = co_await waiting.join();
			co_return *ended;
		}(std::move(shared), peer));
	EXPECT_EQ(text, "closed by peer with code 9: done");
}
