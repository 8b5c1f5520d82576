// Fetches a relay's certificate fingerprint over plain HTTP, for pinning its QUIC certificate.
#include "moq-native/fingerprint-fetch.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/fingerprint.hpp"
#include "moq-native/log-targets.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace moq_native {

namespace {

struct Body {
	std::string text;
	bool too_large = false;
};

// libcurl may call this many times for one body. Returning fewer bytes than it was given makes
// libcurl abort the transfer, and the flag tells the caller that size was the reason.
size_t collect(char *data, size_t size, size_t count, void *user)
{
	auto *body = static_cast<Body *>(user);
	const size_t bytes = size * count;
	// Checked before appending, so the text never grows past the limit, whatever length the server
	// announces.
	if (body->text.size() + bytes > fingerprint_body_limit) {
		body->too_large = true;
		return 0;
	}
	body->text.append(data, bytes);
	return bytes;
}

struct CurlDeleter {
	void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

} // namespace

moq_lite::Result<std::vector<uint8_t>, ClientError> fetch_fingerprint(const Url &url, std::chrono::milliseconds limit)
{
	static std::once_flag initialised;
	// Concurrent first callers wait here until the one global initialisation is done, before any
	// of them creates a handle.
	std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

	const std::string address = fingerprint_url(url).text();
	moq_lite::log::warn(targets::client, "performing insecure HTTP request for certificate",
			    moq_lite::log::field("url", address));

	std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
	if (!handle)
		return moq_lite::failure(ClientError{"failed to fetch fingerprint", "no HTTP client"});
	// collect writes here through the CURLOPT_WRITEDATA pointer, so it has to stay in place until
	// the transfer returns.
	Body body;
	CURL *curl = handle.get();
	curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
	// Redirects have their own protocol list; without it a redirect would not be bound by the line
	// above.
	curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
	// The limit covers the whole transfer, from connecting to the last body byte. libcurl takes 0
	// as no limit.
	curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
	// Keeps libcurl from using signals for timeouts, which does not suit a program with several
	// threads.
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
	// libcurl reads only the lower-case http_proxy; the upper-case one counts too.
	const char *lower = std::getenv("http_proxy");
	const char *upper = std::getenv("HTTP_PROXY");
	// An empty lower-case variable counts as unset, and an https URL never takes this proxy.
	if ((!lower || !*lower) && upper && *upper && url.scheme == "http")
		curl_easy_setopt(curl, CURLOPT_PROXY, upper);

	// Blocks the calling thread until the transfer ends or the limit runs out.
	const CURLcode rc = curl_easy_perform(curl);
	// Stays 0 when no response arrived, which is how a failed fetch is told from a failed read of
	// the body below.
	long status = 0;
	curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
	// Comes first because aborting in collect also makes rc an error, which would otherwise be
	// reported with libcurl's general write error text.
	if (body.too_large)
		return moq_lite::failure(ClientError{"failed to read fingerprint", "reply too large"});
	// Running out of time is not having an answer, even with the headers in.
	if (rc != CURLE_OK && (status == 0 || rc == CURLE_OPERATION_TIMEDOUT))
		return moq_lite::failure(ClientError{"failed to fetch fingerprint", curl_easy_strerror(rc)});
	if (rc != CURLE_OK)
		return moq_lite::failure(ClientError{"failed to read fingerprint", curl_easy_strerror(rc)});
	// Keeps the body of an error page from being decoded as hex digits.
	if (status >= 400 && status <= 599)
		return moq_lite::failure(ClientError{"fingerprint request failed", "HTTP status " + std::to_string(status)});
	return decode_fingerprint(body.text);
}

} // namespace moq_native
