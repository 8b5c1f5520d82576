// What runs under a QUIC endpoint and its sessions: the socket's receive loop, dispatch of datagrams
// to connections by connection id or address, each connection's timer, sending, and the steps of a
// connection's life (handshake, open, closing or draining, gone). One lock guards all of it.
#include "moq-native/quic-driver.hpp"

#include "moq-native/udp-endpoint.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <chrono>

namespace moq_native::detail {

namespace {

// Datagrams taken from the socket in one go, and sent for one connection in one go, before
// others get their turn.
constexpr int receive_batch = 64;
constexpr int send_batch = 256;

// The length is part of the key, so ids holding zero bytes work and a shorter id never equals a
// longer one that starts with it.
std::string id_key(const uint8_t *data, size_t size)
{
	return std::string(reinterpret_cast<const char *>(data), size);
}

} // namespace

// Without an identity the endpoint only connects: dispatch() then drops datagrams that belong to
// no known link.
QuicDriver::QuicDriver(moq_lite::Runtime &runtime_, asio::ip::udp::socket socket_,
		       std::optional<QuicServerIdentity> identity)
	: runtime(runtime_), socket(std::move(socket_)), identity_(std::move(identity))
{
	asio::error_code error;
	local = socket.local_endpoint(error);
}

// Nanoseconds of the steady clock. arm() turns such values back into steady_clock time points, so
// both must stay on the same clock.
ngtcp2_tstamp QuicDriver::now()
{
	return static_cast<ngtcp2_tstamp>(
		std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
			.count());
}

// Kept apart from the constructor because receive_next() calls shared_from_this(), which needs a
// shared_ptr to own the driver already.
void QuicDriver::start()
{
	std::lock_guard guard(lock);
	receive_next();
}

// One receive is pending at a time, as they all fill the same `buffer_` and `from_`. The handler's
// reference keeps the driver alive until the receive ends.
void QuicDriver::receive_next()
{
	socket.async_receive_from(asio::buffer(buffer_), from_,
				  [self = shared_from_this()](const std::error_code &error, size_t size) {
					  self->on_datagrams(error, size);
				  });
}

void QuicDriver::on_datagrams(const std::error_code &error, size_t size)
{
	std::lock_guard guard(lock);
	if (shut_ || error == asio::error::operation_aborted)
		return;
	// Links that got something in this batch, each listed once, so that after_io() flushes and
	// arms once per link and not once per datagram.
	std::vector<std::shared_ptr<QuicLink>> touched;
	if (!error) {
		const ngtcp2_tstamp at = now();
		dispatch(buffer_.data(), size, from_, at, touched);
		// Whatever else is queued goes in the same turn, so acknowledgements cover more.
		for (int i = 1; i < receive_batch; ++i) {
			asio::error_code receive_error;
			const size_t more = socket.receive_from(asio::buffer(buffer_), from_, 0, receive_error);
			if (receive_error)
				break;
			dispatch(buffer_.data(), more, from_, at, touched);
		}
	}
	for (const auto &link : touched)
		after_io(link);
	receive_next();
}

void QuicDriver::dispatch(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from, ngtcp2_tstamp at,
			  std::vector<std::shared_ptr<QuicLink>> &touched)
{
	// Short headers do not carry their id's length, so the decoder is told to expect
	// NGTCP2_MAX_CIDLEN bytes. The connection makes its own ids that long, and the two must agree.
	ngtcp2_version_cid header{};
	const int rc = ngtcp2_pkt_decode_version_cid(&header, data, size, NGTCP2_MAX_CIDLEN);
	if (rc != 0 && rc != NGTCP2_ERR_VERSION_NEGOTIATION)
		return;
	std::shared_ptr<QuicLink> link = find(header.dcid, header.dcidlen, from);
	if (!link) {
		// Version 0 stands for short headers and version negotiation, neither of which can begin a
		// connection.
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
	if (std::find(touched.begin(), touched.end(), link) == touched.end())
		touched.push_back(link);
}

// The map holds plain pointers, so the owning shared_ptr is looked up in `links`. An unknown id
// and a known id from another address both give null.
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

// Builds the server side from a client's first datagram. Null means that no connection could be
// made of it, and the datagram is dropped. The caller puts the new link among the touched ones, so
// after_io() sends the answer.
std::shared_ptr<QuicLink> QuicDriver::accept_link(const uint8_t *data, size_t size, const asio::ip::udp::endpoint &from,
						  ngtcp2_tstamp at)
{
	std::string error;
	auto connection =
		QuicConnection::server({socket_address(local), socket_address(from)}, *identity_, data, size, at, error);
	if (!connection)
		return nullptr;
	auto link = std::make_shared<QuicLink>(runtime.io());
	link->connection = std::move(connection);
	link->remote = from;
	link->server = true;
	// The client repeats its Initial to the id it chose until it hears from us.
	ngtcp2_version_cid header{};
	if (ngtcp2_pkt_decode_version_cid(&header, data, size, NGTCP2_MAX_CIDLEN) == 0) {
		link->ids.push_back(id_key(header.dcid, header.dcidlen));
		by_id_[link->ids.back()] = link.get();
	}
	// Has to come before receive(), which runs the first part of the handshake on this TLS
	// session.
	if (identity_->prepare)
		identity_->prepare(link->connection->tls_session());
	links.push_back(link);
	link->connection->receive(data, size, at);
	return link;
}

// Returns a link still in its handshake, or null with `error` set. The after_io() at the end sends
// the first datagrams and arms the timer.
std::shared_ptr<QuicLink> QuicDriver::start_client(const asio::ip::udp::endpoint &remote,
						   std::unique_ptr<TlsAttempt> tls, const std::string &alpn,
						   std::string &error)
{
	if (shut_) {
		error = "endpoint closed";
		return nullptr;
	}
	const asio::ip::udp::endpoint peer = local.address().is_v6() ? dual_stack_peer(remote) : remote;
	auto connection =
		QuicConnection::client({socket_address(local), socket_address(peer)}, std::move(tls), alpn, now(), error);
	if (!connection)
		return nullptr;
	auto link = std::make_shared<QuicLink>(runtime.io());
	link->connection = std::move(connection);
	// Kept in the converted form, the one the path was built from, because find() compares it with
	// the address a datagram came from.
	link->remote = peer;
	links.push_back(link);
	after_io(link);
	return link;
}

// Drops a link at once, without the linger that close_link() gives. A flush still posted for it
// finds the state Gone and does nothing.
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

// The session counts as a user of the endpoint, which shuts down when remove_user() brings the
// count to zero.
std::shared_ptr<QuicSession> QuicDriver::make_session(const std::shared_ptr<QuicLink> &link)
{
	add_user();
	return std::shared_ptr<QuicSession>(new QuicSession(shared_from_this(), link));
}

// Follows whatever may have changed a connection: datagrams received, a timer, a write or a close.
// It sends what is due, moves the link's state on, wakes waiters and sets the timer again.
void QuicDriver::after_io(const std::shared_ptr<QuicLink> &link)
{
	if (link->state == LinkState::Gone || shut_)
		return;
	QuicConnection &connection = *link->connection;
	const ngtcp2_tstamp at = now();
	for (int64_t id : connection.take_accepted()) {
		link->slots.emplace(id, std::make_shared<QuicStreamSlot>());
		(ngtcp2_is_bidi_stream(id) ? link->incoming_bi : link->incoming_uni).push_back(id);
	}
	flush(link, at);
	// Checked after the flush, because a connection that failed may still have one close to send,
	// and forget() ends all sending for the link.
	if (!connection.error().empty()) {
		end(*link, {QuicClosed::By::Transport, 0, connection.error()});
		forget(link);
		return;
	}
	if (connection.is_closed() && link->state != LinkState::Closing) {
		if (connection.closed_by_peer())
			end(*link, {QuicClosed::By::Peer, connection.close_code(), connection.close_reason(),
				    connection.close_is_application()});
		// The link lingers for three probe timeouts, so late datagrams still find it and are
		// dropped by dispatch(). With a timeout of 100 ms that is 300 ms. A link that is Closing
		// already keeps its first deadline.
		link->state = LinkState::Closing;
		link->linger_until = at + 3 * connection.pto();
	}
	// Tested after the close above: a link closed in the same pass is Closing by now and never
	// yields a session.
	if (link->state == LinkState::Handshaking && connection.handshake_completed()) {
		link->state = LinkState::Open;
		if (link->server) {
			accepted.push_back(make_session(link));
			changes.notify_all();
		}
	}
	// Ids issued during the receive or the flush are entered before the lock is released, so no
	// answer to them can be dispatched too early.
	register_ids(*link);
	for (int64_t id : connection.take_changed())
		if (auto slot = link->slots.find(id); slot != link->slots.end())
			slot->second->changes.notify_all();
	link->changes.notify_all();
	// Comes last, since the deadline depends on the state set above and on what the flush sent.
	arm(link);
}

// Many requests made before the posted handler runs share one flush, which lets several small
// writes travel together.
void QuicDriver::request_flush(const std::shared_ptr<QuicLink> &link)
{
	if (link->flush_posted || link->state == LinkState::Gone || shut_)
		return;
	link->flush_posted = true;
	asio::post(runtime.executor(), [self = shared_from_this(), link] {
		std::lock_guard guard(self->lock);
		// Cleared before after_io(), whose own flush() may need to post the next round.
		link->flush_posted = false;
		self->after_io(link);
	});
}

// Only the first close counts. The state is set here, before after_io(), so that it does not take
// this for a close still to be handled.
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
	for (int i = 0; i < send_batch; ++i) {
		auto datagram = link->connection->next_datagram(at);
		if (datagram.empty())
			return;
		send(*link, std::move(datagram));
	}
	// More is ready: the rest after the others had their turn.
	request_flush(link);
}

// While older datagrams wait, a new one joins the queue behind them and does not overtake. The
// queue holds a plain pointer to the link, which is why forget() removes its entries.
void QuicDriver::send(QuicLink &link, std::vector<uint8_t> datagram)
{
	if (blocked_.empty()) {
		asio::error_code error;
		socket.send_to(asio::buffer(datagram), link.remote, 0, error);
		// Other failures count as loss, which the connection recovers from.
		if (error != asio::error::would_block && error != asio::error::try_again)
			return;
	}
	blocked_.push_back({&link, std::move(datagram)});
	wait_writable();
}

void QuicDriver::wait_writable()
{
	if (waiting_writable_)
		return;
	waiting_writable_ = true;
	socket.async_wait(asio::socket_base::wait_write, [self = shared_from_this()](const std::error_code &error) {
		std::lock_guard guard(self->lock);
		// Cleared first, or the wait_writable() further down would return without starting a new
		// wait.
		self->waiting_writable_ = false;
		if (error || self->shut_)
			return;
		while (!self->blocked_.empty()) {
			Outgoing &next = self->blocked_.front();
			asio::error_code send_error;
			self->socket.send_to(asio::buffer(next.datagram), next.link->remote, 0, send_error);
			// The datagram stays at the front and goes first when the socket is writable again.
			// After any other result it is taken off, sent or not.
			if (send_error == asio::error::would_block || send_error == asio::error::try_again) {
				self->wait_writable();
				return;
			}
			self->blocked_.pop_front();
		}
	});
}

// Ids are only added here. One that the connection no longer uses still leads to the link until
// forget().
void QuicDriver::register_ids(QuicLink &link)
{
	for (const ngtcp2_cid &id : link.connection->source_ids()) {
		std::string key = id_key(id.data, id.datalen);
		if (std::find(link.ids.begin(), link.ids.end(), key) != link.ids.end())
			continue;
		by_id_[key] = &link;
		link.ids.push_back(std::move(key));
	}
}

// The first reason stays; later calls change nothing. The state is left to the caller.
void QuicDriver::end(QuicLink &link, QuicClosed closed)
{
	if (link.closed)
		return;
	// Built before the next line moves `closed` away.
	link.close_error = std::make_shared<QuicError>(QuicError::Kind::Connection, closed.code, closed);
	link.closed = std::move(closed);
	for (auto &[id, slot] : link.slots)
		slot->changes.notify_all();
	link.changes.notify_all();
}

void QuicDriver::forget(const std::shared_ptr<QuicLink> &link)
{
	// The argument may refer to the element of `links` erased below; this copy keeps the link
	// alive to the end.
	const std::shared_ptr<QuicLink> keep = link;
	keep->state = LinkState::Gone;
	keep->timer.cancel();
	// accept_link() may have given an id to a newer link, so an entry goes only if it still points
	// at this one.
	for (const auto &key : keep->ids)
		if (auto found = by_id_.find(key); found != by_id_.end() && found->second == keep.get())
			by_id_.erase(found);
	keep->ids.clear();
	std::erase_if(blocked_, [&](const Outgoing &outgoing) { return outgoing.link == keep.get(); });
	std::erase(links, keep);
	// end() wakes waiters only the first time, so those waiting for the state to become Gone are
	// woken here.
	keep->changes.notify_all();
}

void QuicDriver::arm(const std::shared_ptr<QuicLink> &link)
{
	const ngtcp2_tstamp due =
		link->state == LinkState::Closing ? link->linger_until : link->connection->expiry();
	// An earlier timer is left running. If one is armed for 500 and 800 is now due, it fires at
	// 500 and the link is armed anew from there. If 300 is due, the timer is moved, and the old
	// wait ends with an error that its handler ignores.
	if (due == UINT64_MAX || (link->armed != UINT64_MAX && link->armed <= due))
		return;
	link->armed = due;
	link->timer.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
	// The timer belongs to the link, so a strong reference here would make the link keep itself
	// alive while it waits.
	link->timer.async_wait([self = shared_from_this(), weak = std::weak_ptr<QuicLink>(link)](const std::error_code &error) {
		if (error)
			return;
		std::lock_guard guard(self->lock);
		if (auto link = weak.lock())
			self->on_timer(link);
	});
}

void QuicDriver::on_timer(const std::shared_ptr<QuicLink> &link)
{
	// Without this, arm() would take the timer that just fired for one still pending and never set
	// another.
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
	// Set first: handlers that get the lock later see it and leave the closed socket alone.
	shut_ = true;
	asio::error_code error;
	socket.close(error);
	// Both hold plain pointers to links, so they are emptied before `links` lets go of them.
	blocked_.clear();
	by_id_.clear();
	for (const auto &link : std::vector(links)) {
		// Links closed earlier keep their own reason, as end() ignores a second one.
		end(*link, {QuicClosed::By::Transport, 0, "endpoint closed"});
		link->state = LinkState::Gone;
		link->timer.cancel();
		link->changes.notify_all();
	}
	links.clear();
}

} // namespace moq_native::detail
