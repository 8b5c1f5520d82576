// The gate's clients: one link socket each towards the endpoint, the datagrams held while the
// client is new, and a task carrying the endpoint's answers back.
#include "relay/relay-udp-gate.hpp"

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace moq_test_relay {

namespace {

using asio::ip::udp;
using moq_lite::Task;

// Forwards UDP datagrams between clients and one inner address, with a socket per client so that
// answers can be told apart. A single receive loop looks each sender up in a map; an unknown
// sender gets a connected socket, a task that opens the peer after the delay and a task that
// carries answers back. Until the peer opens, its datagrams queue in arrival order.
constexpr size_t max_datagram = 65536;

struct Peer {
	explicit Peer(asio::io_context &io) : link(io) {}
	udp::socket link;
	std::chrono::steady_clock::time_point open_at;
	std::vector<std::vector<uint8_t>> held;
	bool open = false;
};

void pass(Peer &peer, const std::vector<uint8_t> &datagram)
{
	asio::error_code ignored;
	peer.link.send(asio::buffer(datagram), 0, ignored);
}

Task<void> release(std::shared_ptr<Peer> peer)
{
	auto sleeping = moq_lite::sleep_for(peer->open_at - std::chrono::steady_clock::now());
	co_await std::move(sleeping);
	// No suspension point lies between this and the clear, so the backlog goes out in one run of
	// the task.
	peer->open = true;
	for (const auto &datagram : peer->held)
		pass(*peer, datagram);
	peer->held.clear();
}

Task<void> answer(std::shared_ptr<Peer> peer, udp::socket &outside, udp::endpoint client)
{
	std::vector<uint8_t> buffer(max_datagram);
	for (;;) {
		auto receiving = peer->link.async_receive(asio::buffer(buffer), moq_lite::use_task);
		auto [error, size] = co_await std::move(receiving);
		if (error)
			co_return;
		asio::error_code ignored;
		outside.send_to(asio::buffer(buffer.data(), size), client, 0, ignored);
	}
}

} // namespace

Task<void> udp_gate(udp::socket outside, udp::endpoint inside, std::chrono::milliseconds delay)
{
	std::map<udp::endpoint, std::shared_ptr<Peer>> peers;
	std::vector<moq_lite::ChildTask<void>> tasks;
	// Larger than the biggest UDP payload, so a receive does not cut a datagram short.
	std::vector<uint8_t> buffer(max_datagram);
	for (;;) {
		udp::endpoint client;
		auto receiving = outside.async_receive_from(asio::buffer(buffer), client, moq_lite::use_task);
		auto [error, size] = co_await std::move(receiving);
		if (error)
			continue;
		// The next receive reuses the buffer, so a datagram that may be held needs its own copy,
		// cut to its real size.
		std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
		auto found = peers.find(client);
		if (found == peers.end()) {
			auto peer = std::make_shared<Peer>(moq_lite::Runtime::current()->io());
			asio::error_code failed;
			peer->link.open(inside.protocol(), failed);
			if (!failed)
				peer->link.connect(inside, failed);
			// Nothing is stored on failure, so the client's next datagram starts afresh.
			if (failed)
				continue;
			peer->open_at = std::chrono::steady_clock::now() + delay;
			// Release tasks end after one flush; dropping finished handles here keeps them from
			// piling up.
			std::erase_if(tasks, [](const moq_lite::ChildTask<void> &task) { return task.finished(); });
			tasks.push_back(moq_lite::spawn_child(release(peer)));
			tasks.push_back(moq_lite::spawn_child(answer(peer, outside, client)));
			found = peers.emplace(client, std::move(peer)).first;
		}
		Peer &peer = *found->second;
		if (peer.open)
			pass(peer, datagram);
		else
			peer.held.push_back(std::move(datagram));
	}
}

} // namespace moq_test_relay
