// Fetches a relay's certificate fingerprint over plain HTTP, for pinning its QUIC certificate. The
// transfer runs on libcurl's multi interface, whose sockets and timer the runtime's reactor watches.
#include "moq-native/client/fingerprint-fetch.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-native/tls/fingerprint.hpp"
#include "moq-native/log-targets.hpp"
#include "moq-native/client/reply-text.hpp"

#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <curl/curl.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace moq_native {

namespace {

struct Body {
	std::string text;
	bool too_large = false;
};

size_t collect(char *data, size_t size, size_t count, void *user)
{
	auto *body = static_cast<Body *>(user);
	const size_t bytes = size * count;
	if (body->text.size() + bytes > fingerprint_body_limit) {
		body->too_large = true;
		return 0;
	}
	body->text.append(data, bytes);
	return bytes;
}

// One GET on its own multi handle. Everything runs on the runtime thread: the reactor reports the
// sockets libcurl asks about, the timer stands for libcurl's, and each calls back into libcurl.
class Transfer : public std::enable_shared_from_this<Transfer> {
      public:
	explicit Transfer(moq_lite::Runtime::Executor executor) : executor_(executor), timer_(executor) {}
	~Transfer();
	Transfer(const Transfer &) = delete;
	Transfer &operator=(const Transfer &) = delete;

	// Nothing when libcurl refuses to set the transfer up.
	std::optional<moq_lite::OneshotReceiver<CURLcode>> start(const std::string &address, const Url &url,
								 std::chrono::milliseconds limit);
	moq_lite::Result<std::vector<uint8_t>, ClientError> outcome(CURLcode rc) const;

      private:
	// The reactor's registration of one socket of libcurl's, and the directions waited for.
	struct Watch {
		asio::posix::stream_descriptor descriptor;
		uint64_t id = 0;
		int wanted = 0;
		bool waiting[2] = {false, false};
	};

	static int on_socket(CURL *, curl_socket_t socket, int what, void *self, void *);
	static int on_timer(CURLM *, long timeout_ms, void *self);
	static int on_close(void *self, curl_socket_t socket);
	void watch(curl_socket_t socket, int what);
	void forget(curl_socket_t socket);
	void arm(curl_socket_t socket, Watch &watch, int direction);
	void ready(curl_socket_t socket, uint64_t id, int direction, const asio::error_code &error);
	void act(curl_socket_t socket, int events);

	moq_lite::Runtime::Executor executor_;
	CURLM *multi_ = nullptr;
	CURL *easy_ = nullptr;
	Body body_;
	asio::steady_timer timer_;
	uint64_t timer_generation_ = 0;
	std::map<curl_socket_t, std::unique_ptr<Watch>> watches_;
	uint64_t next_watch_ = 0;
	bool closing_ = false;
	moq_lite::OneshotSender<CURLcode> done_;
};

Transfer::~Transfer()
{
	closing_ = true;
	++timer_generation_;
	timer_.cancel();
	if (multi_ && easy_)
		curl_multi_remove_handle(multi_, easy_);
	if (multi_)
		curl_multi_cleanup(multi_);
	if (easy_)
		curl_easy_cleanup(easy_);
	// Sockets libcurl did not close through us are its own; the reactor only lets go of them.
	for (auto &entry : watches_)
		entry.second->descriptor.release();
}

std::optional<moq_lite::OneshotReceiver<CURLcode>> Transfer::start(const std::string &address, const Url &url,
								   std::chrono::milliseconds limit)
{
	multi_ = curl_multi_init();
	easy_ = curl_easy_init();
	if (!multi_ || !easy_)
		return std::nullopt;
	curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Transfer::on_socket);
	curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
	curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Transfer::on_timer);
	curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);

	CURL *curl = easy_;
	curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	// A kept connection would outlive the transfer in the multi handle's cache.
	curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_);
	// Sockets are closed through us, so the reactor lets go of one before its number is reused.
	curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::on_close);
	curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
	// libcurl reads only the lower-case http_proxy; the upper-case one counts too.
	const char *lower = std::getenv("http_proxy");
	const char *upper = std::getenv("HTTP_PROXY");
	if ((!lower || !*lower) && upper && *upper && url.scheme == "http")
		curl_easy_setopt(curl, CURLOPT_PROXY, upper);

	auto [sender, receiver] = moq_lite::oneshot<CURLcode>();
	done_ = std::move(sender);
	// libcurl asks for a first timeout here, which starts the transfer on the next turn.
	if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
		return std::nullopt;
	return std::move(receiver);
}

moq_lite::Result<std::vector<uint8_t>, ClientError> Transfer::outcome(CURLcode rc) const
{
	long status = 0;
	curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
	if (body_.too_large)
		return moq_lite::failure(ClientError{"failed to read fingerprint", "reply too large"});
	// Running out of time is not having an answer, even with the headers in.
	if (rc != CURLE_OK && (status == 0 || rc == CURLE_OPERATION_TIMEDOUT))
		return moq_lite::failure(ClientError{"failed to fetch fingerprint", curl_easy_strerror(rc)});
	if (rc != CURLE_OK)
		return moq_lite::failure(ClientError{"failed to read fingerprint", curl_easy_strerror(rc)});
	if (status >= 400 && status <= 599)
		return moq_lite::failure(
			ClientError{"fingerprint request failed", "HTTP status " + std::to_string(status)});
	char *content_type = nullptr;
	curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &content_type);
	return decode_fingerprint(reply_text(body_.text, content_type ? content_type : ""));
}

int Transfer::on_socket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
	auto *transfer = static_cast<Transfer *>(self);
	if (what == CURL_POLL_REMOVE)
		transfer->forget(socket);
	else if (!transfer->closing_)
		transfer->watch(socket, what);
	return 0;
}

int Transfer::on_timer(CURLM *, long timeout_ms, void *self)
{
	auto *transfer = static_cast<Transfer *>(self);
	const uint64_t generation = ++transfer->timer_generation_;
	transfer->timer_.cancel();
	if (timeout_ms < 0 || transfer->closing_)
		return 0;
	transfer->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
	transfer->timer_.async_wait([weak = transfer->weak_from_this(), generation](const asio::error_code &error) {
		auto self = weak.lock();
		if (!self || error || generation != self->timer_generation_)
			return;
		self->act(CURL_SOCKET_TIMEOUT, 0);
	});
	return 0;
}

int Transfer::on_close(void *self, curl_socket_t socket)
{
	static_cast<Transfer *>(self)->forget(socket);
	return ::close(socket);
}

void Transfer::watch(curl_socket_t socket, int what)
{
	auto &slot = watches_[socket];
	if (!slot) {
		auto fresh =
			std::unique_ptr<Watch>(new Watch{asio::posix::stream_descriptor(executor_), ++next_watch_});
		asio::error_code error;
		fresh->descriptor.assign(socket, error);
		if (error) {
			watches_.erase(socket);
			return;
		}
		slot = std::move(fresh);
	}
	slot->wanted = what;
	if (what & CURL_POLL_IN)
		arm(socket, *slot, 0);
	if (what & CURL_POLL_OUT)
		arm(socket, *slot, 1);
}

void Transfer::forget(curl_socket_t socket)
{
	auto found = watches_.find(socket);
	if (found == watches_.end())
		return;
	found->second->descriptor.release();
	watches_.erase(found);
}

void Transfer::arm(curl_socket_t socket, Watch &watch, int direction)
{
	if (watch.waiting[direction])
		return;
	watch.waiting[direction] = true;
	auto handler = [weak = weak_from_this(), socket, id = watch.id, direction](const asio::error_code &error) {
		if (auto self = weak.lock())
			self->ready(socket, id, direction, error);
	};
	// The reactor is edge-triggered and reports an edge only to a wait already in place; one
	// that came before is seen here. Nothing runs the reactor between this look and the wait.
	pollfd look{socket, static_cast<short>(direction == 0 ? POLLIN : POLLOUT), 0};
	if (::poll(&look, 1, 0) > 0)
		asio::post(executor_, [handler]() { handler(asio::error_code()); });
	else
		watch.descriptor.async_wait(direction == 0 ? asio::posix::descriptor_base::wait_read
							   : asio::posix::descriptor_base::wait_write,
					    handler);
}

void Transfer::ready(curl_socket_t socket, uint64_t id, int direction, const asio::error_code &error)
{
	auto found = watches_.find(socket);
	if (found == watches_.end() || found->second->id != id)
		return;
	found->second->waiting[direction] = false;
	const int wanted = direction == 0 ? CURL_POLL_IN : CURL_POLL_OUT;
	if (error || !(found->second->wanted & wanted))
		return;
	act(socket, direction == 0 ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
	// libcurl may have dropped or replaced the socket meanwhile.
	found = watches_.find(socket);
	if (found != watches_.end() && found->second->id == id && (found->second->wanted & wanted))
		arm(socket, *found->second, direction);
}

void Transfer::act(curl_socket_t socket, int events)
{
	int running = 0;
	curl_multi_socket_action(multi_, socket, events, &running);
	int left = 0;
	while (CURLMsg *message = curl_multi_info_read(multi_, &left))
		if (message->msg == CURLMSG_DONE)
			done_.send(message->data.result);
}

// At load time, on the loading thread: libcurl's global set-up is not thread-safe, and done on the
// runtime thread it leaves per-thread state of the TLS back-ends behind when that thread ends.
[[maybe_unused]] const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

} // namespace

moq_lite::Task<moq_lite::Result<std::vector<uint8_t>, ClientError>> fetch_fingerprint(Url url,
										      std::chrono::milliseconds limit)
{
	const std::string address = fingerprint_url(url).text();
	moq_lite::log::warn(targets::client, "performing insecure HTTP request for certificate",
			    moq_lite::log::field("url", address));

	auto transfer = std::make_shared<Transfer>(moq_lite::Runtime::current()->executor());
	auto finished = transfer->start(address, url, limit);
	if (!finished)
		co_return moq_lite::failure(ClientError{"failed to fetch fingerprint", "no HTTP client"});
	auto finishing = finished->recv();
	auto rc = co_await std::move(finishing);
	if (!rc)
		co_return moq_lite::failure(ClientError{"failed to fetch fingerprint", "transfer abandoned"});
	co_return transfer->outcome(*rc);
}

} // namespace moq_native
