// The shared socket poller: every socket with datagrams is reported in one look, again while it
// keeps them, writability only while asked for, and nothing for a socket removed or a watcher gone.
#include "moq-native/quic/socket-poller.hpp"

#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include <chrono>
#include <memory>

namespace {

using asio::ip::udp;
using moq_native::detail::SocketPoller;
using vuk_test::wait_until;

// Registers loopback UDP sockets with one SocketPoller and counts what it reports for them. The
// fixture owns the io_context, a sending socket and the poller obtained for that context. A test
// adds sockets by native handle together with a shared watcher, sends one-byte datagrams, and then
// runs the context in short slices until the counters show the reports it waits for. Port 0 lets
// the kernel pick a free port, so sockets bound from this one endpoint do not collide.
const udp::endpoint poller_loopback(asio::ip::make_address("127.0.0.1"), 0);

struct CountingWatcher final : SocketPoller::Watcher {
	int readable = 0;
	int writable = 0;
	void on_socket_ready(SocketPoller::Ready ready) override
	{
		// One call can raise both counters, since readiness for reading and for writing comes in
		// the same Ready value.
		readable += ready.readable ? 1 : 0;
		writable += ready.writable ? 1 : 0;
	}
};

// Runs the io_context until the condition holds (true) or the deadline passes.
bool run_until(asio::io_context &io, const std::function<bool()> &condition)
{
	return wait_until([&] {
		// A run that used up its work leaves the context stopped, and a stopped context returns at
		// once, so every slice restarts it first.
		io.restart();
		io.run_for(std::chrono::milliseconds(5));
		return condition();
	});
}

class SocketPollerTest : public ::testing::Test {
      protected:
	udp::socket open_socket()
	{
		udp::socket socket(io, poller_loopback);
		socket.non_blocking(true);
		return socket;
	}
	void send_to(const udp::socket &target)
	{
		const char byte = 'x';
		sender.send_to(asio::buffer(&byte, 1), target.local_endpoint());
	}

	// Declared first and so destroyed last, because the sender and the poller are tied to it.
	asio::io_context io;
	udp::socket sender{io, poller_loopback};
	SocketPoller &poller = SocketPoller::of(io);
};

TEST_F(SocketPollerTest, ReportsEverySocketWithDatagramsAndKeepsReportingUntilTheyAreRead)
{
	udp::socket first = open_socket();
	udp::socket second = open_socket();
	auto first_watcher = std::make_shared<CountingWatcher>();
	auto second_watcher = std::make_shared<CountingWatcher>();
	ASSERT_NE(poller.add(first.native_handle(), first_watcher), 0u);
	ASSERT_NE(poller.add(second.native_handle(), second_watcher), 0u);

	send_to(first);
	send_to(second);
	ASSERT_TRUE(run_until(io, [&] { return first_watcher->readable > 0 && second_watcher->readable > 0; }));
	EXPECT_EQ(first_watcher->writable, 0) << "writability is not asked for";

	// The first socket's datagram is left unread: it is reported again; the second one's is read.
	char byte = 0;
	// This takes the only datagram sent to the second socket, so its count has to stand still from
	// here on.
	second.receive(asio::buffer(&byte, 1));
	const int second_reports = second_watcher->readable;
	const int first_reports = first_watcher->readable;
	// Three further reports are awaited, so that one late report of the first look is not taken
	// for repeated reporting.
	ASSERT_TRUE(run_until(io, [&] { return first_watcher->readable > first_reports + 2; }));
	EXPECT_EQ(second_watcher->readable, second_reports);
}

TEST_F(SocketPollerTest, ReportsWritabilityOnlyWhileAskedFor)
{
	udp::socket socket = open_socket();
	auto watcher = std::make_shared<CountingWatcher>();
	const uint64_t key = poller.add(socket.native_handle(), watcher);
	ASSERT_NE(key, 0u);
	poller.watch_writable(key, true);
	ASSERT_TRUE(run_until(io, [&] { return watcher->writable > 0; }));

	poller.watch_writable(key, false);
	// One slice after switching off lets a report already under way arrive before the count is
	// taken as the baseline.
	io.restart();
	io.run_for(std::chrono::milliseconds(5));
	const int reports = watcher->writable;
	io.restart();
	io.run_for(std::chrono::milliseconds(20));
	EXPECT_EQ(watcher->writable, reports);
	EXPECT_EQ(watcher->readable, 0);
}

TEST_F(SocketPollerTest, ARemovedSocketOrAGoneWatcherHearsNothing)
{
	udp::socket removed = open_socket();
	udp::socket orphaned = open_socket();
	udp::socket kept = open_socket();
	auto removed_watcher = std::make_shared<CountingWatcher>();
	auto orphaned_watcher = std::make_shared<CountingWatcher>();
	auto kept_watcher = std::make_shared<CountingWatcher>();
	poller.remove(poller.add(removed.native_handle(), removed_watcher));
	poller.add(orphaned.native_handle(), orphaned_watcher);
	poller.add(kept.native_handle(), kept_watcher);
	// Expiry after the reset shows that the poller keeps no owning reference to the watcher.
	std::weak_ptr<CountingWatcher> orphaned_seen = orphaned_watcher;
	orphaned_watcher.reset();

	send_to(removed);
	send_to(orphaned);
	send_to(kept);
	// The kept socket was sent to last, so its report shows the poller at work after all three
	// sends.
	ASSERT_TRUE(run_until(io, [&] { return kept_watcher->readable > 0; }));
	io.restart();
	io.run_for(std::chrono::milliseconds(20));
	EXPECT_EQ(removed_watcher->readable, 0);
	EXPECT_TRUE(orphaned_seen.expired());
}

} // namespace
