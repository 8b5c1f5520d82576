// One QUIC connection over ngtcp2 and GnuTLS, without I/O: the driver feeds it datagrams and the
// clock and sends what it produces. Client role for connecting, server role for tests.
#include "moq-native/quic/connection.hpp"

#include "moq-native/quic/settings.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace moq_native {

namespace {

// False means that the bytes must not be used; on_new_connection_id() then fails its callback.
bool random_bytes(uint8_t *data, size_t size)
{
	return gnutls_rnd(GNUTLS_RND_RANDOM, data, size) == 0;
}

void rand_callback(uint8_t *dest, size_t size, const ngtcp2_rand_ctx *)
{
	random_bytes(dest, size);
}

// In nanoseconds, the unit of ngtcp2's durations and timestamps.
constexpr auto answer_delay = static_cast<ngtcp2_duration>(std::chrono::nanoseconds(quic_answer_delay).count());

// `size` may be at most NGTCP2_MAX_CIDLEN, the room in `cid.data`.
ngtcp2_cid random_cid(size_t size)
{
	ngtcp2_cid cid{};
	cid.datalen = size;
	random_bytes(cid.data, size);
	return cid;
}

} // namespace

// The roles differ only in how the first packets are handled; the rest is shared. The
// ngtcp2_crypto functions do the TLS and packet protection. The on_ functions run inside calls
// such as ngtcp2_conn_read_pkt() and get the connection as `self`; they mostly note what happened,
// for the driver to collect afterwards.
ngtcp2_callbacks QuicConnection::callbacks(bool is_client)
{
	ngtcp2_callbacks callbacks{};
	if (is_client) {
		callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
		callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
	} else {
		callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
	}
	callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
	callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
	callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
	callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
	callbacks.rand = rand_callback;
	callbacks.get_new_connection_id = &QuicConnection::on_new_connection_id;
	callbacks.update_key = ngtcp2_crypto_update_key_cb;
	callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
	callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
	callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
	callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
	callbacks.recv_stream_data = &QuicConnection::on_stream_data;
	callbacks.acked_stream_data_offset = &QuicConnection::on_acked;
	callbacks.stream_open = &QuicConnection::on_stream_open;
	callbacks.stream_close = &QuicConnection::on_stream_close;
	callbacks.stream_reset = &QuicConnection::on_stream_reset;
	callbacks.extend_max_local_streams_bidi = &QuicConnection::on_stream_limit_raised;
	callbacks.extend_max_local_streams_uni = &QuicConnection::on_stream_limit_raised;
	callbacks.handshake_confirmed = &QuicConnection::on_handshake_confirmed;
	return callbacks;
}

// The TLS glue has only the GnuTLS session in hand; it reaches the connection through the
// reference that start_tls() stores there.
ngtcp2_conn *QuicConnection::connection_of(ngtcp2_crypto_conn_ref *ref)
{
	return static_cast<QuicConnection *>(ref->user_data)->conn_;
}

// Nothing is sent here: the first datagram comes from next_datagram(). On failure `error` is set,
// and the destructor frees whatever had been made. `tls` is used up either way.
std::unique_ptr<QuicConnection> QuicConnection::client(const QuicPath &path, std::unique_ptr<TlsAttempt> tls,
						       const std::string &alpn, ngtcp2_tstamp now, std::string &error)
{
	std::unique_ptr<QuicConnection> connection(new QuicConnection());
	connection->tls_ = std::move(tls);
	connection->set_path(path);
	connection->last_heard_ = now;
	ngtcp2_settings settings;
	quic_settings(settings, now);
	ngtcp2_transport_params params;
	quic_transport_params(params);
	const ngtcp2_cid dcid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_cid scid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_callbacks table = callbacks(true);
	// ngtcp2 keeps the raw pointer given last and hands it to every callback, so the object must
	// stay at this address. That is why it is made on the heap.
	const int rc =
		ngtcp2_conn_client_new(&connection->conn_, &dcid, &scid, &connection->ngtcp2_path_, NGTCP2_PROTO_VER_V1,
				       &table, &settings, &params, nullptr, connection.get());
	if (rc != 0) {
		error = ngtcp2_strerror(rc);
		return nullptr;
	}
	if (!connection->start_tls(true, alpn, nullptr)) {
		error = connection->error_;
		return nullptr;
	}
	return connection;
}

// Only the header of the datagram is looked at here. The caller still has to pass the same
// datagram to receive(), or the client's first message is lost.
std::unique_ptr<QuicConnection> QuicConnection::server(const QuicPath &path, const QuicServerIdentity &identity,
						       const uint8_t *datagram, size_t size, ngtcp2_tstamp now,
						       std::string &error)
{
	ngtcp2_pkt_hd header;
	int rc = ngtcp2_accept(&header, datagram, size);
	if (rc != 0) {
		error = ngtcp2_strerror(rc);
		return nullptr;
	}
	std::unique_ptr<QuicConnection> connection(new QuicConnection());
	connection->set_path(path);
	connection->last_heard_ = now;
	ngtcp2_settings settings;
	quic_settings(settings, now);
	ngtcp2_transport_params params;
	quic_transport_params(params);
	// The client checks that this parameter repeats the id it first sent to, and gives up the
	// connection if it does not.
	params.original_dcid = header.dcid;
	const ngtcp2_cid scid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_callbacks table = callbacks(false);
	// The id the client calls itself by is the one we send to; `scid` is the one we ask it to use
	// for us.
	rc = ngtcp2_conn_server_new(&connection->conn_, &header.scid, &scid, &connection->ngtcp2_path_, header.version,
				    &table, &settings, &params, nullptr, connection.get());
	if (rc != 0) {
		error = ngtcp2_strerror(rc);
		return nullptr;
	}
	if (!connection->start_tls(false, {}, &identity)) {
		error = connection->error_;
		return nullptr;
	}
	return connection;
}

// `ngtcp2_path_` points into `path_`, so the copy is made first and the object must not move
// afterwards.
void QuicConnection::set_path(const QuicPath &path)
{
	path_ = path;
	ngtcp2_path_ = {{reinterpret_cast<ngtcp2_sockaddr *>(&path_.local.storage), path_.local.size},
			{reinterpret_cast<ngtcp2_sockaddr *>(&path_.remote.storage), path_.remote.size},
			nullptr};
}

// Needs `conn_`, so it runs after ngtcp2 has made the connection. It returns false with `error_`
// set, and leaves the cleanup to the destructor.
bool QuicConnection::start_tls(bool is_client, const std::string &alpn, const QuicServerIdentity *identity)
{
	ngtcp2_conn_set_keep_alive_timeout(
		conn_, static_cast<ngtcp2_duration>(std::chrono::nanoseconds(quic_keep_alive).count()));
	// QUIC has no message for the end of early data, so GnuTLS is told to neither send nor expect
	// one.
	int rc = gnutls_init(&tls_session_, (is_client ? GNUTLS_CLIENT : GNUTLS_SERVER) | GNUTLS_ENABLE_EARLY_DATA |
						    GNUTLS_NO_END_OF_EARLY_DATA);
	if (rc < 0)
		return fail(gnutls_strerror(rc));
	rc = is_client ? ngtcp2_crypto_gnutls_configure_client_session(tls_session_)
		       : ngtcp2_crypto_gnutls_configure_server_session(tls_session_);
	if (rc != 0)
		return fail("failed to configure the TLS session for QUIC");
	// The entries point into the strings of the caller or the identity. The casts are there
	// because gnutls_datum_t has no const form.
	std::vector<gnutls_datum_t> protocols;
	if (is_client) {
		auto installed = tls_->install(tls_session_);
		if (!installed)
			return fail(installed.error().text());
		protocols.push_back({reinterpret_cast<unsigned char *>(const_cast<char *>(alpn.data())),
				     static_cast<unsigned>(alpn.size())});
	} else {
		rc = gnutls_priority_set_direct(tls_session_, tls_priorities, nullptr);
		if (rc == 0)
			rc = gnutls_credentials_set(tls_session_, GNUTLS_CRD_CERTIFICATE, identity->credentials);
		if (rc < 0)
			return fail(gnutls_strerror(rc));
		for (const auto &name : identity->alpns)
			protocols.push_back({reinterpret_cast<unsigned char *>(const_cast<char *>(name.data())),
					     static_cast<unsigned>(name.size())});
	}
	// As a server we refuse a client that shares no protocol with us. As a client we let the
	// handshake go on, and alpn() is then empty.
	rc = gnutls_alpn_set_protocols(tls_session_, protocols.data(), static_cast<unsigned>(protocols.size()),
				       is_client ? 0 : GNUTLS_ALPN_MANDATORY);
	if (rc < 0)
		return fail(gnutls_strerror(rc));
	// Ties the three together: the TLS session points to `conn_ref_`, which leads back to this
	// object and so to `conn_`. The connection in turn gets the session as its handle.
	conn_ref_.get_conn = &QuicConnection::connection_of;
	conn_ref_.user_data = this;
	gnutls_session_set_ptr(tls_session_, &conn_ref_);
	ngtcp2_conn_set_tls_native_handle(conn_, tls_session_);
	return true;
}

// Either may be null when setup stopped halfway. The connection goes first, as it holds the TLS
// session as its handle.
QuicConnection::~QuicConnection()
{
	if (conn_)
		ngtcp2_conn_del(conn_);
	if (tls_session_)
		gnutls_deinit(tls_session_);
}

// Tells a certificate we turned down from other failures. False does not mean the peer was
// verified, since a check that never ran gives false too.
bool QuicConnection::refused_peer() const
{
	if (tls_ && !tls_->verify_failure().empty())
		return true;
	// The session's own check of chain and name; all bits set when it never ran.
	const unsigned status = tls_session_ ? gnutls_session_get_verify_cert_status(tls_session_) : 0;
	return status != 0 && status != static_cast<unsigned>(-1);
}

// Keeps the first reason, as later ones tend to follow from it. It returns false so that callers
// can return its result. Once it is set, nothing is received and only a pending close is sent.
bool QuicConnection::fail(std::string reason)
{
	if (error_.empty())
		error_ = std::move(reason);
	return false;
}

// False means that the connection has failed and `error_` says why. A peer's close is no failure:
// it gives true and shows in `closed_`.
bool QuicConnection::receive(const uint8_t *datagram, size_t size, ngtcp2_tstamp now)
{
	if (!error_.empty())
		return false;
	ngtcp2_pkt_info info{};
	const int rc = ngtcp2_conn_read_pkt(conn_, &ngtcp2_path_, &info, datagram, size, now);
	if (rc == 0) {
		// Only datagrams ngtcp2 accepted push the idle deadline back. The first since we last sent
		// also starts the clock for the delayed answer.
		last_heard_ = now;
		if (unanswered_++ == 0)
			first_unanswered_ = now;
		return true;
	}
	if (rc == NGTCP2_ERR_DRAINING) {
		note_peer_close();
		return true;
	}
	// Once closing, what the peer still sends is of no interest.
	if (rc == NGTCP2_ERR_CLOSING)
		return true;
	// The peer learns why, in a close of its own.
	const auto alert = ngtcp2_conn_get_tls_alert(conn_);
	// A close we already made keeps its code. Otherwise the alert is preferred, as it names the
	// TLS problem more exactly than the library's error.
	if (!closed_) {
		if (alert != 0)
			ngtcp2_connection_close_error_set_transport_error_tls_alert(&close_error_, alert, nullptr, 0);
		else
			ngtcp2_connection_close_error_set_transport_error_liberr(&close_error_, rc, nullptr, 0);
		close_pending_ = true;
	}
	// Our own words for a refused certificate say more than the alert that came of it.
	if (tls_ && !tls_->verify_failure().empty())
		return fail(tls_->verify_failure());
	if (alert != 0)
		return fail(std::string(ngtcp2_strerror(rc)) + " (TLS alert " + std::to_string(alert) + ")");
	return fail(ngtcp2_strerror(rc));
}

// An empty result means that there is nothing to send now; callers repeat the call until they get
// one.
std::vector<uint8_t> QuicConnection::next_datagram(ngtcp2_tstamp now)
{
	std::vector<uint8_t> datagram(quic_max_payload);
	datagram.resize(write_datagram(datagram, now));
	return datagram;
}

// Fills one packet, from several streams if they fit, and returns its size or 0. Each round of the
// loop offers ngtcp2 one stream, and the last may offer none, which completes the packet with
// acknowledgements and other frames.
size_t QuicConnection::write_datagram(std::span<uint8_t> datagram, ngtcp2_tstamp now)
{
	ngtcp2_pkt_info info{};
	if (close_pending_) {
		// A close is written once, and ahead of the check below, so it gets out even though the
		// connection counts as closed or failed by then.
		close_pending_ = false;
		const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(
			conn_, &ngtcp2_path_, &info, datagram.data(), datagram.size(), &close_error_, now);
		return written <= 0 ? 0 : static_cast<size_t>(written);
	}
	if (closed_ || !error_.empty())
		return 0;
	// Streams that cannot go on during this call. Leaving them out is what lets the loop reach the
	// others and come to an end.
	std::vector<int64_t> blocked;
	for (;;) {
		bool opening_only = false;
		QuicStream *stream = next_to_send(blocked, opening_only);
		int64_t id = -1;
		ngtcp2_vec data{};
		size_t data_count = 0;
		uint32_t flags = 0;
		if (stream) {
			id = stream->id;
			// Asks ngtcp2 to keep the packet open when there is room left, so that the next stream
			// can join it.
			flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
			if (stream->send_chunk < stream->chunks.size()) {
				std::string &chunk = stream->chunks[stream->send_chunk];
				data.base = reinterpret_cast<uint8_t *>(chunk.data()) + stream->send_offset;
				data.len = chunk.size() - stream->send_offset;
				// Cannot come to zero, as next_to_send() sets the flag only for a stream still
				// short of that amount. If the amount were 1000 and 400 had gone, up to 600 bytes
				// would be offered.
				if (opening_only)
					data.len = std::min(data.len, quic_opening_bytes - stream->opening_sent);
				data_count = 1;
			}
			// The end goes with the last chunk.
			if (stream->fin_requested && stream->send_chunk + data_count >= stream->chunks.size() &&
			    (!data_count ||
			     data.len == stream->chunks[stream->send_chunk].size() - stream->send_offset))
				flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
		}
		// Stays negative if no frame of the stream was written. Zero is a real result: a stream's
		// end may travel without data.
		ngtcp2_ssize accepted = -1;
		const ngtcp2_ssize written =
			ngtcp2_conn_writev_stream(conn_, &ngtcp2_path_, &info, datagram.data(), datagram.size(),
						  &accepted, flags, id, data_count ? &data : nullptr, data_count, now);
		if (stream && accepted >= 0) {
			// With a chunk of 1000 bytes and 600 sent, 400 more accepted move on to offset 0 of
			// the next chunk. The chunk itself stays until it is acknowledged.
			stream->send_offset += static_cast<size_t>(accepted);
			if (data_count && stream->send_offset == stream->chunks[stream->send_chunk].size()) {
				++stream->send_chunk;
				stream->send_offset = 0;
			}
			// If ngtcp2 took only part of the data, the end did not go along; the index is then
			// still short of the last chunk, and the end is asked for again later.
			if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && stream->send_chunk == stream->chunks.size())
				stream->fin_sent = true;
			// Puts the stream behind others of equal priority, so they take turns.
			stream->last_turn = ++send_turn_;
			// A stream that has sent its end counts as past its opening, however short it was.
			stream->opening_sent = stream->fin_sent
						       ? quic_opening_bytes
						       : std::min(quic_opening_bytes,
								  stream->opening_sent + static_cast<size_t>(accepted));
		}
		// The packet has room left. The loop must go on with the same buffer until ngtcp2
		// completes the packet.
		if (written == NGTCP2_ERR_WRITE_MORE)
			continue;
		if (written == NGTCP2_ERR_STREAM_SHUT_WR && stream && !stream->reset_code) {
			// The peer's STOP_SENDING; ngtcp2 tells its code only once the stream closes.
			stream->write_shut = true;
			note_change(*stream);
		}
		if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR ||
		    written == NGTCP2_ERR_STREAM_NOT_FOUND) {
			// The stream is out of flow control credit, shut or gone; others may still fill the
			// packet.
			blocked.push_back(id);
			continue;
		}
		if (written < 0) {
			fail(ngtcp2_strerror(static_cast<int>(written)));
			return 0;
		}
		// Whatever we owed the peer went with it, or is due by ngtcp2's own timer.
		if (written > 0) {
			unanswered_ = 0;
			untold_credit_ = 0;
			// True only if this datagram went out after the handshake was confirmed;
			// answer_may_wait() holds nothing back before that.
			sent_since_confirmed_ = handshake_confirmed();
		}
		// A full packet while streams still wait: try them again on the next call.
		return static_cast<size_t>(written);
	}
}

// Null if no stream can send. When `opening_only` is set, the caller must cap what it offers to
// the rest of the opening bytes.
QuicStream *QuicConnection::next_to_send(const std::vector<int64_t> &skip, bool &opening_only)
{
	// Streams with nothing left to send leave the list here; a new write lists them again.
	std::erase_if(sending_, [](QuicStream *stream) {
		if (stream->has_unsent())
			return false;
		stream->queued = false;
		return true;
	});
	// The lowest priority value wins, then the stream served longest ago. Of two with priority 0,
	// last served at turns 5 and 3, the second goes.
	QuicStream *best = nullptr;
	for (QuicStream *stream : sending_) {
		if (std::find(skip.begin(), skip.end(), stream->id) != skip.end())
			continue;
		// Equal turns go to the lowest id, so the order does not depend on the list's.
		if (!best || std::tie(stream->priority, stream->last_turn, stream->id) <
				     std::tie(best->priority, best->last_turn, best->id))
			best = stream;
	}
	// Streams start in the order they were opened, whatever their priority: the peer meets a
	// track's groups in turn, so a newer group's stream cannot make an older one's look stale.
	// An earlier one sends only the rest of its opening bytes out of turn.
	const auto opening = [](const QuicStream *stream) { return stream->opening_sent < quic_opening_bytes; };
	// Ids show the order of opening only among streams of one side and one direction. Say 2, 6 and
	// 10 are such streams, all still opening, and 10 has the best priority: 2 is sent first, then
	// 6, then 10. A blocked stream in `skip` holds nobody up, and a stream past its opening is not
	// made to wait.
	if (best && opening(best))
		for (QuicStream *stream : sending_)
			if (opening(stream) && stream->id < best->id && stream->remote == best->remote &&
			    stream->bidirectional == best->bidirectional &&
			    std::find(skip.begin(), skip.end(), stream->id) == skip.end()) {
				best = stream;
				opening_only = true;
			}
	return best;
}

// The flag keeps each stream in the list at most once. The list holds pointers into `streams_`,
// which stay valid as map nodes do not move; forget() takes them out.
void QuicConnection::queue_to_send(QuicStream &stream)
{
	if (stream.queued)
		return;
	stream.queued = true;
	sending_.push_back(&stream);
}

QuicStream &QuicConnection::add_stream(int64_t id, bool remote)
{
	QuicStream &stream = streams_[id];
	stream.id = id;
	stream.remote = remote;
	stream.bidirectional = ngtcp2_is_bidi_stream(id) != 0;
	return stream;
}

// Nothing when ngtcp2 refuses, as it does at the peer's stream limit. on_stream_limit_raised()
// notes when it is worth trying again.
std::optional<int64_t> QuicConnection::open_stream(bool bidirectional)
{
	int64_t id = -1;
	const int rc = bidirectional ? ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr)
				     : ngtcp2_conn_open_uni_stream(conn_, &id, nullptr);
	if (rc != 0)
		return std::nullopt;
	add_stream(id, false);
	return id;
}

// Each id is handed out once; the list is empty afterwards.
std::vector<int64_t> QuicConnection::take_accepted()
{
	return std::exchange(accepted_, {});
}

// The remembered pointer outlives other insertions and erasures in the map; forget() clears it
// when its own stream goes.
QuicStream *QuicConnection::stream(int64_t id)
{
	// Most lookups in a row are for one stream: the one a datagram or a read is about.
	if (last_found_ && last_found_->id == id)
		return last_found_;
	auto found = streams_.find(id);
	if (found == streams_.end())
		return nullptr;
	last_found_ = &found->second;
	return last_found_;
}

// Returns how much was taken, which may be less than offered: with 100 bytes of window left, a
// write of 300 takes 100. Zero means either a full window or a stream that takes no more writes.
size_t QuicConnection::write(int64_t id, const uint8_t *data, size_t size)
{
	QuicStream *target = stream(id);
	if (!target || !target->writable() || target->buffered >= quic_stream_window)
		return 0;
	const size_t taken = std::min(size, static_cast<size_t>(quic_stream_window) - target->buffered);
	// Always a new chunk: growing an existing string could move bytes that ngtcp2 still points to.
	target->chunks.emplace_back(reinterpret_cast<const char *>(data), taken);
	target->buffered += taken;
	queue_to_send(*target);
	return taken;
}

// Smaller values go first. It takes effect the next time a stream is picked.
void QuicConnection::set_priority(int64_t id, uint8_t priority)
{
	if (QuicStream *target = stream(id))
		target->priority = priority;
}

// Data already queued still goes out, and the end follows it. Later writes are refused, since
// writable() is false from here on.
void QuicConnection::finish(int64_t id)
{
	if (QuicStream *target = stream(id); target && target->writable()) {
		target->fin_requested = true;
		queue_to_send(*target);
	}
}

// Does nothing once the end has been sent or an earlier reset was made. Setting the code stops
// queued data from being sent; the chunks stay, as ngtcp2 may still point to them.
void QuicConnection::reset(int64_t id, uint64_t code)
{
	QuicStream *target = stream(id);
	if (!target || target->reset_code || target->closed || target->fin_sent)
		return;
	target->reset_code = code;
	ngtcp2_conn_shutdown_stream_write(conn_, id, code);
}

// Unread bytes are thrown away, and data that still arrives is dropped in on_stream_data().
void QuicConnection::stop(int64_t id, uint64_t code)
{
	QuicStream *target = stream(id);
	if (!target || target->stop_sent || target->closed)
		return;
	target->stop_sent = true;
	target->stop_code = code;
	target->received.clear();
	ngtcp2_conn_shutdown_stream_read(conn_, id, code);
}

// Zero can mean no data yet, the end, or an unknown stream; the caller has to look at the stream's
// state to tell which.
size_t QuicConnection::read(int64_t id, uint8_t *out, size_t max)
{
	QuicStream *source = stream(id);
	if (!source)
		return 0;
	const size_t count = source->received.take(out, max);
	// Credit goes back only as the reader makes room, so a slow reader holds the sender back.
	if (count && !source->closed) {
		ngtcp2_conn_extend_max_stream_offset(conn_, id, count);
		ngtcp2_conn_extend_max_offset(conn_, count);
		// Credit the peer has not heard of, as it travels only with our next packet. When it
		// reaches half a stream window, answer_may_wait() stops the delay.
		untold_credit_ += count;
	}
	return count;
}

// Called when the user is done with the stream. Its record may stay until on_stream_close()
// removes it; if the connection is over, nothing more will be sent and it goes at once.
void QuicConnection::release(int64_t id)
{
	auto found = streams_.find(id);
	if (found == streams_.end())
		return;
	QuicStream &stream = found->second;
	// ngtcp2 points into unacknowledged chunks until it closes the stream.
	if (!stream.closed && !stream.chunks.empty() && !closed_ && error_.empty()) {
		stream.released = true;
		return;
	}
	forget(found);
}

void QuicConnection::forget(std::map<int64_t, QuicStream>::iterator found)
{
	// Each stream of the peer's that we are done with lets it open one more.
	if (found->second.remote) {
		if (found->second.bidirectional)
			ngtcp2_conn_extend_max_streams_bidi(conn_, 1);
		else
			ngtcp2_conn_extend_max_streams_uni(conn_, 1);
	}
	// The remembered pointer and the sending list both refer to the map node and have to let go
	// before it is erased. An id left in `changed_` does no harm, as take_changed() looks it up
	// again.
	if (last_found_ == &found->second)
		last_found_ = nullptr;
	if (found->second.queued)
		std::erase(sending_, &found->second);
	streams_.erase(found);
}

// Swaps the lists, so the caller's vector, emptied, is used for the next round. The ids may
// include streams forgotten since, which the caller must expect.
void QuicConnection::take_changed(std::vector<int64_t> &out)
{
	// Cleared so that the next change lists the stream again.
	for (int64_t id : changed_)
		if (QuicStream *target = stream(id))
			target->change_noted = false;
	out.clear();
	std::swap(out, changed_);
}

void QuicConnection::note_change(QuicStream &stream)
{
	if (stream.change_noted)
		return;
	stream.change_noted = true;
	changed_.push_back(stream.id);
}

// Only records the close; the next write_datagram() sends it. The first close stands.
void QuicConnection::close(uint64_t code, const std::string &reason)
{
	if (closed_)
		return;
	closed_ = true;
	close_pending_ = true;
	close_code_ = code;
	close_reason_ = reason;
	// ngtcp2 keeps a pointer to the reason, so it is given the member's bytes and not those of the
	// argument.
	ngtcp2_connection_close_error_set_application_error(
		&close_error_, code, reinterpret_cast<const uint8_t *>(close_reason_.data()), close_reason_.size());
}

// If we closed first, our own code and reason stay. The reason is copied, since the error only
// points to it.
void QuicConnection::note_peer_close()
{
	if (closed_)
		return;
	closed_ = true;
	closed_by_peer_ = true;
	ngtcp2_connection_close_error error;
	ngtcp2_conn_get_connection_close_error(conn_, &error);
	close_is_application_ = error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
	close_code_ = error.error_code;
	close_reason_.assign(reinterpret_cast<const char *>(error.reason), error.reasonlen);
}

int QuicConnection::on_stream_data(ngtcp2_conn *, uint32_t flags, int64_t id, uint64_t, const uint8_t *data,
				   size_t size, void *self, void *)
{
	QuicStream *target = static_cast<QuicConnection *>(self)->stream(id);
	if (!target)
		return 0;
	if (!target->stop_sent)
		target->received.append(data, size);
	// The end may come with no data at all. It says that nothing follows; bytes received before it
	// can still be unread.
	if (flags & NGTCP2_STREAM_DATA_FLAG_FIN)
		target->fin_received = true;
	static_cast<QuicConnection *>(self)->note_change(*target);
	return 0;
}

int QuicConnection::on_acked(ngtcp2_conn *, int64_t id, uint64_t, uint64_t size, void *self, void *)
{
	QuicStream *target = static_cast<QuicConnection *>(self)->stream(id);
	if (!target)
		return 0;
	// A writer held back by a full window may now go on.
	static_cast<QuicConnection *>(self)->note_change(*target);
	// Capped, so that the unsigned count cannot wrap below zero.
	target->buffered -= static_cast<size_t>(std::min<uint64_t>(size, target->buffered));
	// Acknowledgements come in order from the front; whole chunks are dropped.
	while (size > 0 && !target->chunks.empty()) {
		// Say the chunks are 100 and 50 bytes, with 40 of the first acknowledged, and 80 more come
		// in. The remaining 60 drop the first chunk, and the last 20 become `acked_in_front` of
		// the second.
		const size_t left = target->chunks.front().size() - target->acked_in_front;
		if (size < left) {
			target->acked_in_front += static_cast<size_t>(size);
			break;
		}
		size -= left;
		target->chunks.pop_front();
		target->acked_in_front = 0;
		// The index counts from the front, so it moves down with each chunk dropped and still
		// names the same chunk.
		if (target->send_chunk > 0)
			--target->send_chunk;
		else
			target->send_offset = 0;
	}
	return 0;
}

// ngtcp2 calls this for streams the peer opened; our own are added in open_stream(). The driver
// collects the id through take_accepted().
int QuicConnection::on_stream_open(ngtcp2_conn *, int64_t id, void *self)
{
	auto *connection = static_cast<QuicConnection *>(self);
	connection->add_stream(id, true);
	connection->accepted_.push_back(id);
	return 0;
}

// No more callbacks come for the stream, and its chunks are no longer pointed to. The record stays
// for the reader unless it was released before.
int QuicConnection::on_stream_close(ngtcp2_conn *, uint32_t flags, int64_t id, uint64_t code, void *self, void *)
{
	auto *connection = static_cast<QuicConnection *>(self);
	QuicStream *target = connection->stream(id);
	if (target) {
		target->closed = true;
		const bool has_code = flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET;
		target->close_code = has_code ? code : 0;
		// ngtcp2 answers a STOP_SENDING with a reset of its own; the code shows at the close.
		const bool sends = !target->remote || target->bidirectional;
		// A code on a stream we can send on, and neither reset nor finished, must come from the
		// peer's request to stop.
		if (has_code && sends && !target->reset_code && !target->stopped_code && !target->fin_sent)
			target->stopped_code = code;
		if (target->released) {
			// Destroys the stream, so `target` must not be used after this.
			connection->forget(connection->streams_.find(id));
			return 0;
		}
		connection->note_change(*target);
	}

	return 0;
}

// Bytes received before the reset are kept and can still be read.
int QuicConnection::on_stream_reset(ngtcp2_conn *, int64_t id, uint64_t, uint64_t code, void *self, void *)
{
	auto *connection = static_cast<QuicConnection *>(self);
	if (QuicStream *target = connection->stream(id)) {
		target->peer_reset_code = code;
		connection->note_change(*target);
	}
	return 0;
}

// Supplies a further id by which the peer may address us, with its reset token. The driver learns
// of it through source_ids().
int QuicConnection::on_new_connection_id(ngtcp2_conn *, ngtcp2_cid *cid, uint8_t *token, size_t cidlen, void *self)
{
	cid->datalen = cidlen;
	if (!random_bytes(cid->data, cidlen) || !random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN))
		return NGTCP2_ERR_CALLBACK_FAILURE;
	static_cast<QuicConnection *>(self)->ids_added_ = true;
	return 0;
}

int QuicConnection::on_handshake_confirmed(ngtcp2_conn *, void *self)
{
	static_cast<QuicConnection *>(self)->handshake_confirmed_ = true;
	return 0;
}

// Serves both directions, so the flag does not say which limit was raised.
int QuicConnection::on_stream_limit_raised(ngtcp2_conn *, uint64_t, void *self)
{
	static_cast<QuicConnection *>(self)->stream_limit_raised_ = true;
	return 0;
}

// The shorter of both sides' timeouts counts: 30 s here and 10 s at the peer give 10 s after the
// last datagram heard. Zero from the peer means it sets no limit. Sending does not move the
// deadline.
ngtcp2_tstamp QuicConnection::idle_deadline() const
{
	ngtcp2_duration timeout = static_cast<ngtcp2_duration>(std::chrono::nanoseconds(quic_idle_timeout).count());
	if (const ngtcp2_transport_params *peer = peer_transport_params(); peer && peer->max_idle_timeout != 0)
		timeout = std::min(timeout, peer->max_idle_timeout);
	return last_heard_ + timeout;
}

// Whether there is more to send than acknowledgements. Each stream is asked, since the list can
// still hold some that have nothing left.
bool QuicConnection::has_own_output() const
{
	return close_pending_ || std::any_of(sending_.begin(), sending_.end(),
					     [](const QuicStream *stream) { return stream->has_unsent(); });
}

// An answer may be held back to cover more datagrams, but not if the peer could be waiting for it:
// too many are unanswered, much credit is untold, or nothing was sent since the handshake was
// confirmed. With output of our own, the answer goes along with that.
bool QuicConnection::answer_may_wait() const
{
	return !closed_ && error_.empty() && unanswered_ < quic_answer_batch &&
	       untold_credit_ < quic_stream_window / 2 && sent_since_confirmed_ && !has_own_output();
}

ngtcp2_tstamp QuicConnection::expiry() const
{
	ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
	// Closing or draining is ngtcp2's own period, whatever the peer last sent.
	if (ngtcp2_conn_is_in_closing_period(conn_) || ngtcp2_conn_is_in_draining_period(conn_))
		return expiry;
	// An acknowledgement that may wait is not due before it has waited the delay.
	if (unanswered_ > 0 && answer_may_wait())
		expiry = std::max(expiry, first_unanswered_ + answer_delay);
	return std::min(expiry, idle_deadline());
}

// Call it when expiry() has passed, then send what is ready. False means that the connection
// failed, with the reason in `error_`.
bool QuicConnection::handle_expiry(ngtcp2_tstamp now)
{
	if (!error_.empty())
		return false;
	if (now >= idle_deadline() && !ngtcp2_conn_is_in_closing_period(conn_) &&
	    !ngtcp2_conn_is_in_draining_period(conn_))
		return fail("idle timeout");
	const int rc = ngtcp2_conn_handle_expiry(conn_, now);
	if (rc == 0)
		return true;
	// Both end the connection without a word to the peer.
	if (rc == NGTCP2_ERR_IDLE_CLOSE)
		return fail("idle timeout");
	if (rc == NGTCP2_ERR_HANDSHAKE_TIMEOUT)
		return fail("handshake timeout");
	ngtcp2_connection_close_error_set_transport_error_liberr(&close_error_, rc, nullptr, 0);
	// Tells the peer, unless we have closed already and it was told then.
	close_pending_ = !closed_;
	return fail(ngtcp2_strerror(rc));
}

// All ids the peer may use for us at present; the driver maps each of them to the link.
std::vector<ngtcp2_cid> QuicConnection::source_ids() const
{
	std::vector<ngtcp2_cid> ids(ngtcp2_conn_get_num_scid(conn_));
	ids.resize(ngtcp2_conn_get_scid(conn_, ids.data()));
	return ids;
}

// The driver waits three of these before it forgets a closed connection.
ngtcp2_duration QuicConnection::pto() const
{
	return ngtcp2_conn_get_pto(conn_);
}

bool QuicConnection::handshake_confirmed() const
{
	// A server's handshake is confirmed once it completes; a client's when HANDSHAKE_DONE comes.
	return handshake_confirmed_ || (ngtcp2_conn_is_server(conn_) && handshake_completed());
}

// Comes before confirmation on a client. It is enough for the driver to open the link.
bool QuicConnection::handshake_completed() const
{
	return ngtcp2_conn_get_handshake_completed(conn_) != 0;
}

// Empty if no protocol was agreed on, or not yet. The name is copied because GnuTLS owns the
// bytes.
std::string QuicConnection::alpn() const
{
	gnutls_datum_t protocol{};
	if (gnutls_alpn_get_selected_protocol(tls_session_, &protocol) != 0)
		return {};
	return std::string(reinterpret_cast<char *>(protocol.data), protocol.size);
}

// May be null while the peer's parameters are not known, so callers check.
const ngtcp2_transport_params *QuicConnection::peer_transport_params() const
{
	return ngtcp2_conn_get_remote_transport_params(conn_);
}

} // namespace moq_native
