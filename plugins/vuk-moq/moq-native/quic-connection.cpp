// One QUIC connection over ngtcp2 and GnuTLS, without I/O: the driver feeds it datagrams and the
// clock and sends what it produces. Client role for connecting, server role for tests.
#include "moq-native/quic-connection.hpp"

#include "moq-native/quic-settings.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace moq_native {

namespace {

bool random_bytes(uint8_t *data, size_t size)
{
	return gnutls_rnd(GNUTLS_RND_RANDOM, data, size) == 0;
}

void rand_callback(uint8_t *dest, size_t size, const ngtcp2_rand_ctx *)
{
	random_bytes(dest, size);
}

// Fills in an id of the length ngtcp2 asks for and the stateless reset token that goes with it. If
// random bytes cannot be had for either, the callback reports failure rather than hand out a
// predictable value.
int new_connection_id(ngtcp2_conn *, ngtcp2_cid *cid, uint8_t *token, size_t cidlen, void *)
{
	cid->datalen = cidlen;
	if (!random_bytes(cid->data, cidlen) || !random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN))
		return NGTCP2_ERR_CALLBACK_FAILURE;
	return 0;
}

ngtcp2_cid random_cid(size_t size)
{
	ngtcp2_cid cid{};
	cid.datalen = size;
	random_bytes(cid.data, size);
	return cid;
}

} // namespace

// The roles differ only in how the first packets are handled: the client starts the handshake and
// may get a Retry, the server answers a client's Initial. Apart from the random bytes and the
// connection ids, the entries are ngtcp2's own crypto helpers, which rely on the links made at the
// end of start_tls.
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
	callbacks.get_new_connection_id = new_connection_id;
	callbacks.update_key = ngtcp2_crypto_update_key_cb;
	callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
	callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
	callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
	callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
	return callbacks;
}

// The crypto helpers find this reference through the TLS session pointer and need the ngtcp2
// connection behind it. The cast relies on start_tls having stored the QuicConnection itself as
// user data.
ngtcp2_conn *QuicConnection::connection_of(ngtcp2_crypto_conn_ref *ref)
{
	return static_cast<QuicConnection *>(ref->user_data)->conn_;
}

std::unique_ptr<QuicConnection> QuicConnection::client(const QuicPath &path, std::unique_ptr<TlsAttempt> tls,
						       const std::string &alpn, ngtcp2_tstamp now, std::string &error)
{
	std::unique_ptr<QuicConnection> connection(new QuicConnection());
	connection->tls_ = std::move(tls);
	// The path has to be set before the ngtcp2 connection is created, which takes it as an
	// argument.
	connection->set_path(path);
	ngtcp2_settings settings;
	quic_settings(settings, now);
	ngtcp2_transport_params params;
	quic_transport_params(params);
	// A client has to invent the server's first connection id as well as its own; QUIC demands at
	// least 8 unpredictable bytes for it.
	const ngtcp2_cid dcid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_cid scid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_callbacks table = callbacks(true);
	const int rc = ngtcp2_conn_client_new(&connection->conn_, &dcid, &scid, &connection->ngtcp2_path_,
					      NGTCP2_PROTO_VER_V1, &table, &settings, &params, nullptr,
					      connection.get());
	if (rc != 0) {
		error = ngtcp2_strerror(rc);
		return nullptr;
	}
	// On failure the reason is copied out before the half-built connection is destroyed on return;
	// its destructor frees whatever was already created.
	if (!connection->start_tls(true, alpn, nullptr)) {
		error = connection->error_;
		return nullptr;
	}
	return connection;
}

std::unique_ptr<QuicConnection> QuicConnection::server(const QuicPath &path, const QuicServerIdentity &identity,
						       const uint8_t *datagram, size_t size, ngtcp2_tstamp now,
						       std::string &error)
{
	ngtcp2_pkt_hd header;
	// This only checks the datagram and reads its header. The contents are not processed here, so
	// the caller still has to pass the same datagram to receive().
	int rc = ngtcp2_accept(&header, datagram, size);
	if (rc != 0) {
		error = ngtcp2_strerror(rc);
		return nullptr;
	}
	std::unique_ptr<QuicConnection> connection(new QuicConnection());
	connection->set_path(path);
	ngtcp2_settings settings;
	quic_settings(settings, now);
	ngtcp2_transport_params params;
	quic_transport_params(params);
	params.original_dcid = header.dcid;
	const ngtcp2_cid scid = random_cid(NGTCP2_MAX_CIDLEN);
	const ngtcp2_callbacks table = callbacks(false);
	// The id the client chose as its source becomes the destination of the server's packets, and
	// the version is the one the client used.
	rc = ngtcp2_conn_server_new(&connection->conn_, &header.scid, &scid, &connection->ngtcp2_path_,
				    header.version, &table, &settings, &params, nullptr, connection.get());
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

void QuicConnection::set_path(const QuicPath &path)
{
	path_ = path;
	// The ngtcp2 path holds pointers into path_, not copies, so path_ is assigned first and the
	// object must stay at one address.
	ngtcp2_path_ = {{reinterpret_cast<ngtcp2_sockaddr *>(&path_.local.storage), path_.local.size},
			{reinterpret_cast<ngtcp2_sockaddr *>(&path_.remote.storage), path_.remote.size},
			nullptr};
}

// Needs conn_ to exist already. The client uses alpn and tls_ and passes no identity; the server
// needs the identity and ignores alpn. A false return leaves the reason in error_, and the
// destructor cleans up.
bool QuicConnection::start_tls(bool is_client, const std::string &alpn, const QuicServerIdentity *identity)
{
	ngtcp2_conn_set_keep_alive_timeout(conn_,
					   static_cast<ngtcp2_duration>(std::chrono::nanoseconds(quic_keep_alive).count()));
	// QUIC does not use the TLS EndOfEarlyData message, hence the last flag.
	int rc = gnutls_init(&tls_session_, (is_client ? GNUTLS_CLIENT : GNUTLS_SERVER) | GNUTLS_ENABLE_EARLY_DATA |
						    GNUTLS_NO_END_OF_EARLY_DATA);
	if (rc < 0)
		return fail(gnutls_strerror(rc));
	rc = is_client ? ngtcp2_crypto_gnutls_configure_client_session(tls_session_)
		       : ngtcp2_crypto_gnutls_configure_server_session(tls_session_);
	if (rc != 0)
		return fail("failed to configure the TLS session for QUIC");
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
	// With the mandatory flag the server ends the handshake when it shares no protocol with the
	// client.
	rc = gnutls_alpn_set_protocols(tls_session_, protocols.data(), static_cast<unsigned>(protocols.size()),
				       is_client ? 0 : GNUTLS_ALPN_MANDATORY);
	if (rc < 0)
		return fail(gnutls_strerror(rc));
	// This closes the loop between the libraries: the session leads to conn_ref_, which leads to
	// this object and its conn_, while conn_ holds the session. The session keeps only the address
	// of conn_ref_, which is why that is a member and not a local.
	conn_ref_.get_conn = &QuicConnection::connection_of;
	conn_ref_.user_data = this;
	gnutls_session_set_ptr(tls_session_, &conn_ref_);
	ngtcp2_conn_set_tls_native_handle(conn_, tls_session_);
	return true;
}

QuicConnection::~QuicConnection()
{
	// The ngtcp2 connection goes first because it still holds the TLS session as its handle.
	// Either may be null when the setup stopped early. The member tls_ is destroyed after this
	// body, so it outlives the session.
	if (conn_)
		ngtcp2_conn_del(conn_);
	if (tls_session_)
		gnutls_deinit(tls_session_);
}

bool QuicConnection::fail(std::string reason)
{
	// Only the first reason is kept, as later errors tend to follow from it. The result is false
	// so that callers can return the call directly.
	if (error_.empty())
		error_ = std::move(reason);
	return false;
}

bool QuicConnection::receive(const uint8_t *datagram, size_t size, ngtcp2_tstamp now)
{
	ngtcp2_pkt_info info{};
	const int rc = ngtcp2_conn_read_pkt(conn_, &ngtcp2_path_, &info, datagram, size, now);
	if (rc == 0)
		return true;
	// The most telling reason wins: a failed certificate check first, then the TLS alert, then
	// ngtcp2's plain error text. A server has no tls_, hence the null test.
	if (tls_ && !tls_->verify_failure().empty())
		return fail(tls_->verify_failure());
	if (const auto alert = ngtcp2_conn_get_tls_alert(conn_); alert != 0)
		return fail(std::string(ngtcp2_strerror(rc)) + " (TLS alert " + std::to_string(alert) + ")");
	return fail(ngtcp2_strerror(rc));
}

std::vector<uint8_t> QuicConnection::next_datagram(ngtcp2_tstamp now)
{
	std::vector<uint8_t> datagram(quic_max_payload);
	ngtcp2_pkt_info info{};
	const ngtcp2_ssize written =
		ngtcp2_conn_write_pkt(conn_, &ngtcp2_path_, &info, datagram.data(), datagram.size(), now);
	// Zero bytes written means nothing to send now and gives an empty vector. An error gives an
	// empty vector too, so the caller must look at error() to tell them apart.
	if (written < 0) {
		fail(ngtcp2_strerror(static_cast<int>(written)));
		return {};
	}
	datagram.resize(static_cast<size_t>(written));
	return datagram;
}

ngtcp2_tstamp QuicConnection::expiry() const
{
	// The time is on the same clock as the now arguments. Once it has passed, the driver calls
	// handle_expiry and then next_datagram, since handling a timer does not itself send anything.
	return ngtcp2_conn_get_expiry(conn_);
}

bool QuicConnection::handle_expiry(ngtcp2_tstamp now)
{
	const int rc = ngtcp2_conn_handle_expiry(conn_, now);
	return rc == 0 || fail(ngtcp2_strerror(rc));
}

bool QuicConnection::handshake_completed() const
{
	return ngtcp2_conn_get_handshake_completed(conn_) != 0;
}

std::string QuicConnection::alpn() const
{
	gnutls_datum_t protocol{};
	// Until a protocol has been agreed the result is empty. The name belongs to the session, so it
	// is copied out.
	if (gnutls_alpn_get_selected_protocol(tls_session_, &protocol) != 0)
		return {};
	return std::string(reinterpret_cast<char *>(protocol.data), protocol.size);
}

const ngtcp2_transport_params *QuicConnection::peer_transport_params() const
{
	// Null until the peer's parameters are known. They belong to conn_, so the pointer must not be
	// used after this object is gone.
	return ngtcp2_conn_get_remote_transport_params(conn_);
}

} // namespace moq_native
