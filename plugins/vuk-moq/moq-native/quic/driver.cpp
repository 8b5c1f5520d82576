// What runs under a QUIC endpoint and its sessions: the socket's receive loop, dispatch of datagrams
// to connections by connection id or address, each connection's timer, sending, and the steps of a
// connection's life (handshake, open, closing or draining, gone). One lock guards all of it.
#include "moq-native/quic/driver.hpp"

#include "moq-native/quic/settings.hpp"
#include "moq-native/quic/udp-endpoint.hpp"

#include <asio/post.hpp>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace moq_native::detail {

namespace {

// Receive calls of a batch each in one turn, and datagrams sent for one connection in one go,
// before others get their turn.
constexpr int receive_calls = 4;
constexpr int send_batch = 256;
// Datagrams a pass holds before it sends; messages per system call; segments per message, which
// keeps a segmented send of full datagrams inside the 64 KiB a UDP message may carry.
constexpr size_t pass_datagrams = 512;
constexpr size_t messages_per_call = 128;
constexpr size_t segments_per_message = 48;
// Datagrams of other connections a pass holds before it sends them and goes on with the next
// connection: a pass over many connections (a frame to every subscriber) lets the first ones leave
// while the rest are written, so their peers start on them meanwhile.
constexpr size_t pass_early_send = 16;

asio::ip::udp::endpoint local_endpoint_of(const asio::ip::udp::socket &socket)
{
	asio::error_code error;
	return socket.local_endpoint(error);
}

std::string_view id_key(const uint8_t *data, size_t size)
{
	return std::string_view(reinterpret_cast<const char *>(data), size);
}

} // namespace

QuicDriver::QuicDriver(moq_lite::Runtime &runtime_, asio::ip::udp::socket socket,
		       std::optional<QuicServerIdentity> identity)
    : runtime(runtime_), local(local_endpoint_of(socket)), identity_(std::move(identity)),
      send_buffer_(pass_datagrams * quic_max_payload), socket_(socket.release()),
      poller_(SocketPoller::of(runtime.io())), receiving_(socket_)
{
}

QuicDriver::~QuicDriver()
{
	if (!shut_)
		close_socket();
}

void QuicDriver::close_socket()
{
	poller_.remove(poller_key_);
	::close(socket_);
}

ngtcp2_tstamp QuicDriver::now()
{
	return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
						  std::chrono::steady_clock::now().time_since_epoch())
						  .count());
}

bool QuicDriver::start()
{
	std::lock_guard guard(lock);
	poller_key_ = poller_.add(socket_, weak_from_this());
	return poller_key_ != 0;
}

void QuicDriver::on_socket_ready(SocketPoller::Ready ready)
{
	moq_lite::Runtime::Turn turn(runtime);
	if (ready.readable)
		on_readable();
	if (ready.writable)
		on_writable();
}

void QuicDriver::on_readable()
{
	std::lock_guard guard(lock);
	if (shut_)
		return;
	Pass pass(*this);
	touched_.clear();
	const ngtcp2_tstamp at = now();
	// Whatever else is queued goes in the same turn, so acknowledgements cover more; what is left
	// after that is reported again once the other sockets had their turn.
	for (int call = 0; call < receive_calls; ++call) {
		for (const auto &datagram : receiving_.receive())
			dispatch(datagram.data, datagram.size, *datagram.from, at);
		if (!receiving_.filled())
			break;
	}
	for (const auto &link : touched_)
		after_io(link, Answer::MayWait);
	touched_.clear();
}

void QuicDriver::dispatch(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from, ngtcp2_tstamp at)
{
	ngtcp2_version_cid header{};
	const int rc = ngtcp2_pkt_decode_version_cid(&header, data, size, NGTCP2_MAX_CIDLEN);
	if (rc != 0 && rc != NGTCP2_ERR_VERSION_NEGOTIATION)
		return;
	std::shared_ptr<QuicLink> link = find(header.dcid, header.dcidlen, from);
	if (!link) {
		if (!identity_ || header.version == 0)
			return;
		link = accept_link(data, size, from, at);
		if (!link)
			return;
	} else if (link->state == LinkState::Closing || link->state == LinkState::Gone) {
		return;
	} else {
		link->connection->receive(data, size, at);
	}
	if (std::find(touched_.begin(), touched_.end(), link) == touched_.end())
		touched_.push_back(link);
}

std::shared_ptr<QuicLink> QuicDriver::find(const uint8_t *id, size_t id_size, const asio::ip::udp::endpoint &from)
{
	auto found = by_id_.find(id_key(id, id_size));
	if (found == by_id_.end())
		return nullptr;
	// The address has to match too: a connection id alone is no proof of the peer.
	for (const auto &link : links)
		if (link.get() == found->second)
			return link->remote == from ? link : nullptr;
	return nullptr;
}

std::shared_ptr<QuicLink> QuicDriver::accept_link(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from,
						  ngtcp2_tstamp at)
{
	std::string error;
	auto connection = QuicConnection::server({socket_address(local), socket_address(from)}, *identity_, data, size,
						 at, error);
	if (!connection)
		return nullptr;
	auto link = std::make_shared<QuicLink>(runtime.io());
	link->connection = std::move(connection);
	link->remote = from;
	link->server = true;
	// The client repeats its Initial to the id it chose until it hears from us.
	ngtcp2_version_cid header{};
	if (ngtcp2_pkt_decode_version_cid(&header, data, size, NGTCP2_MAX_CIDLEN) == 0) {
		link->ids.emplace_back(id_key(header.dcid, header.dcidlen));
		by_id_[link->ids.back()] = link.get();
	}
	if (identity_->prepare)
		identity_->prepare(link->connection->tls_session());
	links.push_back(link);
	link->connection->receive(data, size, at);
	return link;
}

std::shared_ptr<QuicLink> QuicDriver::start_client(const asio::ip::udp::endpoint &remote,
						   std::unique_ptr<TlsAttempt> tls, const std::string &alpn,
						   std::string &error)
{
	if (shut_) {
		error = "endpoint closed";
		return nullptr;
	}
	const asio::ip::udp::endpoint peer = local.address().is_v6() ? dual_stack_peer(remote) : remote;
	auto connection = QuicConnection::client({socket_address(local), socket_address(peer)}, std::move(tls), alpn,
						 now(), error);
	if (!connection)
		return nullptr;
	auto link = std::make_shared<QuicLink>(runtime.io());
	link->connection = std::move(connection);
	link->remote = peer;
	links.push_back(link);
	after_io(link);
	return link;
}

void QuicDriver::abandon(const std::shared_ptr<QuicLink> &link)
{
	if (link->state == LinkState::Gone)
		return;
	// The server hears of it now rather than at its idle timeout; nothing is left queued.
	if (!link->closed && link->connection->error().empty()) {
		link->connection->close(0, "");
		flush(link, now());
	}
	if (!link->closed)
		end(*link, {QuicClosed::By::Local, 0, "connect abandoned"});
	forget(link);
}

std::shared_ptr<QuicSession> QuicDriver::make_session(const std::shared_ptr<QuicLink> &link)
{
	add_user();
	return std::shared_ptr<QuicSession>(new QuicSession(shared_from_this(), link));
}

void QuicDriver::after_io(const std::shared_ptr<QuicLink> &link, Answer answer)
{
	if (link->state == LinkState::Gone || shut_)
		return;
	QuicConnection &connection = *link->connection;
	const ngtcp2_tstamp at = now();
	// Whether the session's polls (accepts, opens, its state) may answer differently: the stream
	// changes alone wake only the waiters of their streams.
	bool news = connection.take_stream_limit_raised();
	for (int64_t id : connection.take_accepted()) {
		link->slots.emplace(id, std::make_shared<QuicStreamSlot>());
		(ngtcp2_is_bidi_stream(id) ? link->incoming_bi : link->incoming_uni).push_back(id);
		news = true;
	}
	if (answer == Answer::Now || !connection.answer_may_wait())
		flush(link, at);
	if (!connection.error().empty()) {
		end(*link, {QuicClosed::By::Transport, 0, connection.error()});
		forget(link);
		return;
	}
	if (connection.is_closed() && link->state != LinkState::Closing) {
		if (connection.closed_by_peer())
			end(*link, {QuicClosed::By::Peer, connection.close_code(), connection.close_reason(),
				    connection.close_is_application()});
		link->state = LinkState::Closing;
		link->linger_until = at + 3 * connection.pto();
		news = true;
	}
	if (link->state == LinkState::Handshaking && connection.handshake_completed()) {
		link->state = LinkState::Open;
		news = true;
		if (link->server) {
			accepted.push_back(make_session(link));
			changes.notify_all();
		}
	}
	if (connection.take_ids_added())
		register_ids(*link);
	connection.take_changed(changed_);
	for (int64_t id : changed_)
		if (auto slot = link->slots.find(id); slot != link->slots.end())
			slot->second->changes.notify_all();
	if (news)
		link->changes.notify_all();
	arm(link);
}

void QuicDriver::request_flush(const std::shared_ptr<QuicLink> &link)
{
	if (link->flush_posted || link->state == LinkState::Gone || shut_)
		return;
	link->flush_posted = true;
	flush_waiting_.push_back(link);
	if (flush_posted_)
		return;
	// One turn for every connection that asked, so that their datagrams leave together.
	flush_posted_ = true;
	asio::post(runtime.executor(), [self = shared_from_this()] {
		moq_lite::Runtime::Turn turn(self->runtime);
		std::lock_guard guard(self->lock);
		self->flush_posted_ = false;
		Pass pass(*self);
		const auto waiting = std::exchange(self->flush_waiting_, {});
		for (const auto &link : waiting) {
			link->flush_posted = false;
			self->after_io(link);
		}
	});
}

void QuicDriver::request_answer(const std::shared_ptr<QuicLink> &link)
{
	if (link->state == LinkState::Gone || !link->connection->answer_may_wait())
		request_flush(link);
}

void QuicDriver::close_link(const std::shared_ptr<QuicLink> &link, uint64_t code, std::string_view reason)
{
	if (link->closed || link->state == LinkState::Gone)
		return;
	link->connection->close(code, std::string(reason));
	end(*link, {QuicClosed::By::Local, code, std::string(reason)});
	link->state = LinkState::Closing;
	link->linger_until = now() + 3 * link->connection->pto();
	after_io(link);
}

void QuicDriver::flush(const std::shared_ptr<QuicLink> &link, ngtcp2_tstamp at)
{
	Pass pass(*this);
	if (outbound_.size() >= pass_early_send)
		send_outbound();
	for (int i = 0; i < send_batch; ++i) {
		if (send_used_ + quic_max_payload > send_buffer_.size())
			send_outbound();
		const size_t size = link->connection->write_datagram(
			std::span(send_buffer_).subspan(send_used_, quic_max_payload), at);
		if (size == 0)
			return;
		outbound_.push_back({link.get(), link->remote, send_used_, size});
		send_used_ += size;
	}
	// More is ready: the rest after the others had their turn.
	request_flush(link);
}

void QuicDriver::send_outbound()
{
	struct Message {
		size_t first;
		size_t count;
		alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint16_t))];
	};
	static thread_local std::vector<Message> messages(messages_per_call);
	static thread_local std::vector<mmsghdr> headers(messages_per_call);
	static thread_local std::vector<iovec> vectors(messages_per_call);
	if (shut_) {
		outbound_.clear();
		send_used_ = 0;
		return;
	}
	// Behind datagrams already waiting for the socket, all of them wait.
	size_t next = 0;
	while (blocked_.empty() && next < outbound_.size()) {
		size_t used = 0;
		for (size_t at = next; at < outbound_.size() && used < messages_per_call; ++used) {
			// A run of one connection's datagrams of one size, the last of it maybe shorter.
			const Outbound &first = outbound_[at];
			size_t count = 1;
			while (segmenting_ && count < segments_per_message && at + count < outbound_.size() &&
			       outbound_[at + count - 1].size == first.size &&
			       outbound_[at + count].size <= first.size && outbound_[at + count].remote == first.remote)
				++count;
			Message &message = messages[used];
			message.first = at;
			message.count = count;
			const Outbound &last = outbound_[at + count - 1];
			vectors[used] = {send_buffer_.data() + first.offset, last.offset + last.size - first.offset};
			msghdr &header = headers[used].msg_hdr;
			header = {};
			header.msg_name = const_cast<void *>(static_cast<const void *>(first.remote.data()));
			header.msg_namelen = static_cast<socklen_t>(first.remote.size());
			header.msg_iov = &vectors[used];
			header.msg_iovlen = 1;
			if (count > 1) {
				header.msg_control = message.control;
				header.msg_controllen = sizeof(message.control);
				cmsghdr *control = CMSG_FIRSTHDR(&header);
				control->cmsg_level = SOL_UDP;
				control->cmsg_type = UDP_SEGMENT;
				control->cmsg_len = CMSG_LEN(sizeof(uint16_t));
				const uint16_t segment = static_cast<uint16_t>(first.size);
				std::memcpy(CMSG_DATA(control), &segment, sizeof segment);
			}
			at += count;
		}
		const int sent = ::sendmmsg(socket_, headers.data(), static_cast<unsigned>(used), 0);
		if (sent > 0) {
			next = messages[sent - 1].first + messages[sent - 1].count;
			continue;
		}
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			break;
		// A kernel without segmentation offload refuses the message: from now on one by one.
		if (messages[0].count > 1 && (errno == EIO || errno == EINVAL || errno == EOPNOTSUPP)) {
			segmenting_ = false;
			continue;
		}
		// Other failures count as loss, which the connection recovers from.
		next = messages[0].first + messages[0].count;
	}
	block(next);
	outbound_.clear();
	send_used_ = 0;
}

void QuicDriver::block(size_t from)
{
	if (from >= outbound_.size())
		return;
	for (size_t i = from; i < outbound_.size(); ++i) {
		const Outbound &datagram = outbound_[i];
		const uint8_t *bytes = send_buffer_.data() + datagram.offset;
		blocked_.push_back(
			{datagram.link, datagram.remote, std::vector<uint8_t>(bytes, bytes + datagram.size)});
	}
	if (!waiting_writable_) {
		waiting_writable_ = true;
		poller_.watch_writable(poller_key_, true);
	}
}

void QuicDriver::on_writable()
{
	std::lock_guard guard(lock);
	if (!waiting_writable_ || shut_)
		return;
	while (!blocked_.empty()) {
		const Outgoing &next = blocked_.front();
		const ssize_t sent = ::sendto(socket_, next.datagram.data(), next.datagram.size(), 0,
					      next.remote.data(), static_cast<socklen_t>(next.remote.size()));
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return;
		// Other failures count as loss, which the connection recovers from.
		blocked_.pop_front();
	}
	waiting_writable_ = false;
	poller_.watch_writable(poller_key_, false);
}

void QuicDriver::register_ids(QuicLink &link)
{
	for (const ngtcp2_cid &id : link.connection->source_ids()) {
		const std::string_view key = id_key(id.data, id.datalen);
		if (std::find(link.ids.begin(), link.ids.end(), key) != link.ids.end())
			continue;
		link.ids.emplace_back(key);
		by_id_[link.ids.back()] = &link;
	}
}

void QuicDriver::end(QuicLink &link, QuicClosed closed)
{
	if (link.closed)
		return;
	link.close_error = std::make_shared<QuicError>(QuicError::Kind::Connection, closed.code, closed);
	link.closed = std::move(closed);
	for (auto &[id, slot] : link.slots)
		slot->changes.notify_all();
	link.changes.notify_all();
}

void QuicDriver::forget(const std::shared_ptr<QuicLink> &link)
{
	const std::shared_ptr<QuicLink> keep = link;
	keep->state = LinkState::Gone;
	keep->timer.cancel();
	for (const auto &key : keep->ids)
		if (auto found = by_id_.find(key); found != by_id_.end() && found->second == keep.get())
			by_id_.erase(found);
	keep->ids.clear();
	std::erase_if(blocked_, [&](const Outgoing &outgoing) { return outgoing.link == keep.get(); });
	std::erase(links, keep);
	keep->changes.notify_all();
}

void QuicDriver::arm(const std::shared_ptr<QuicLink> &link)
{
	const ngtcp2_tstamp due = link->state == LinkState::Closing ? link->linger_until : link->connection->expiry();
	if (due == UINT64_MAX || (link->armed != UINT64_MAX && link->armed <= due))
		return;
	link->armed = due;
	link->timer.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
	link->timer.async_wait(
		[self = shared_from_this(), weak = std::weak_ptr<QuicLink>(link)](const std::error_code &error) {
			if (error)
				return;
			moq_lite::Runtime::Turn turn(self->runtime);
			std::lock_guard guard(self->lock);
			if (auto link = weak.lock())
				self->on_timer(link);
		});
}

void QuicDriver::on_timer(const std::shared_ptr<QuicLink> &link)
{
	link->armed = UINT64_MAX;
	if (link->state == LinkState::Gone || shut_)
		return;
	const ngtcp2_tstamp at = now();
	if (link->state == LinkState::Closing) {
		if (at >= link->linger_until)
			forget(link);
		else
			arm(link);
		return;
	}
	link->connection->handle_expiry(at);
	after_io(link);
}

void QuicDriver::remove_user()
{
	if (--users_ == 0)
		shutdown();
}

void QuicDriver::shutdown()
{
	shut_ = true;
	close_socket();
	blocked_.clear();
	by_id_.clear();
	for (const auto &link : std::vector(links)) {
		end(*link, {QuicClosed::By::Transport, 0, "endpoint closed"});
		link->state = LinkState::Gone;
		link->timer.cancel();
		link->changes.notify_all();
	}
	links.clear();
}

} // namespace moq_native::detail
