// The readiness of every QUIC endpoint's socket on one io_context, from one epoll set of its own.
#include "moq-native/quic/socket-poller.hpp"

#include <sys/epoll.h>

#include <array>

namespace moq_native::detail {

namespace {

// Sockets reported per look at the set; more wait for the next look.
constexpr int events_per_look = 128;

uint32_t interest(bool writable)
{
	// Level-triggered: a socket left with datagrams after its turn is reported again.
	return EPOLLIN | (writable ? EPOLLOUT : 0u);
}

} // namespace

SocketPoller::SocketPoller(asio::execution_context &context)
    : asio::execution_context::service(context),
      epoll_(static_cast<asio::io_context &>(context), ::epoll_create1(EPOLL_CLOEXEC))
{
}

SocketPoller &SocketPoller::of(asio::io_context &io)
{
	return asio::use_service<SocketPoller>(static_cast<asio::execution_context &>(io));
}

uint64_t SocketPoller::add(int socket, std::weak_ptr<Watcher> watcher)
{
	std::lock_guard guard(lock_);
	if (shut_)
		return 0;
	const uint64_t key = next_key_++;
	epoll_event event{};
	event.events = interest(false);
	event.data.u64 = key;
	if (::epoll_ctl(epoll_.native_handle(), EPOLL_CTL_ADD, socket, &event) != 0)
		return 0;
	sockets_.emplace(key, Socket{socket, std::move(watcher)});
	if (!waiting_)
		wait();
	return key;
}

void SocketPoller::remove(uint64_t key)
{
	std::lock_guard guard(lock_);
	auto found = sockets_.find(key);
	if (found == sockets_.end())
		return;
	::epoll_ctl(epoll_.native_handle(), EPOLL_CTL_DEL, found->second.fd, nullptr);
	sockets_.erase(found);
}

void SocketPoller::watch_writable(uint64_t key, bool watch)
{
	std::lock_guard guard(lock_);
	auto found = sockets_.find(key);
	if (found == sockets_.end())
		return;
	epoll_event event{};
	event.events = interest(watch);
	event.data.u64 = key;
	::epoll_ctl(epoll_.native_handle(), EPOLL_CTL_MOD, found->second.fd, &event);
}

void SocketPoller::shutdown()
{
	std::lock_guard guard(lock_);
	shut_ = true;
	sockets_.clear();
}

// Under the lock.
void SocketPoller::wait()
{
	waiting_ = true;
	epoll_.async_wait(asio::posix::descriptor_base::wait_read, [this](const std::error_code &error) {
		if (!error)
			on_ready();
	});
}

void SocketPoller::on_ready()
{
	std::array<epoll_event, events_per_look> events;
	const int count = ::epoll_wait(epoll_.native_handle(), events.data(), events_per_look, 0);
	for (int i = 0; i < count; ++i) {
		const epoll_event &event = events[static_cast<size_t>(i)];
		// An error or hang-up shows when the socket is read or written.
		const bool failed = (event.events & (EPOLLERR | EPOLLHUP)) != 0;
		const Ready ready{(event.events & EPOLLIN) != 0 || failed, (event.events & EPOLLOUT) != 0 || failed};
		std::shared_ptr<Watcher> watcher;
		{
			std::lock_guard guard(lock_);
			if (auto found = sockets_.find(event.data.u64); found != sockets_.end())
				watcher = found->second.watcher.lock();
		}
		if (watcher)
			watcher->on_socket_ready(ready);
	}
	std::lock_guard guard(lock_);
	waiting_ = false;
	if (!shut_ && !sockets_.empty())
		wait();
}

} // namespace moq_native::detail
