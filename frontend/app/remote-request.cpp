// One HTTP transfer over libcurl's easy interface.
#include "app/remote-request.hpp"

#include "app/time-texts.hpp"

#include <QHostAddress>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// Performs a single HTTP request with libcurl and collects its outcome in a RemoteResponse.
// PerformRemoteRequest builds the header lines, sets the options, lets the request's setBody
// choose method and body, and then blocks until the transfer ends. Meanwhile libcurl hands body
// pieces and header lines to the append callbacks and polls the progress callback. That callback
// reads this flag, which all requests of the process share; it is atomic because it may be set
// from another thread during a transfer.
std::atomic<bool> requests_aborted{false};

struct HandleDeleter {
	void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
	void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

size_t append_body(char *data, size_t size, size_t count, void *target)
{
	// libcurl delivers the body in pieces, so each is appended. Returning less than the size given
	// would make it fail the transfer.
	static_cast<std::string *>(target)->append(data, size * count);
	return size * count;
}

size_t append_header_line(char *data, size_t size, size_t count, void *target)
{
	// libcurl passes a header line with its line end, so "A: b\r\n" is stored as "A: b". The blank
	// line that closes the headers is stored as an empty string.
	std::string line(data, size * count);
	if (!line.empty() && line.back() == '\n')
		line.pop_back();
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	static_cast<std::vector<std::string> *>(target)->push_back(std::move(line));
	return size * count;
}

int report_progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
	// Any value but 0 makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
	return requests_aborted.load() ? 1 : 0;
}

curl_slist *append_line(curl_slist *list, const std::string &line)
{
	// A failed append returns null and leaves the old list intact; keeping the old pointer loses
	// one line instead of the whole list.
	curl_slist *grown = curl_slist_append(list, line.c_str());
	return grown ? grown : list;
}

} // namespace

void SetRemoteRequestsAborted(bool aborted)
{
	requests_aborted = aborted;
}

bool RemoteRequestsAborted()
{
	return requests_aborted.load();
}

bool IsAllowedServiceUrl(const std::string &url)
{
	const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
	if (!parsed.isValid() || parsed.host().isEmpty())
		return false;
	if (parsed.scheme() == "https")
		return true;
	// Only an address literal: a name would need a lookup to be known as loopback.
	QHostAddress address;
	return parsed.scheme() == "http" && address.setAddress(parsed.host()) && address.isLoopback();
}

bool PerformRemoteRequest(const RemoteRequest &request, RemoteResponse &response)
{
	const std::string user_agent = "User-Agent: vuk-basic " + GetVersionString(true);
	const std::string content_type =
		request.contentType ? std::string("Content-Type: ") + request.contentType : std::string();

	std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
	if (!handle)
		return false;

	curl_slist *lines = append_line(nullptr, user_agent);
	// Without a type libcurl would add its form type to a body; an empty line keeps it out.
	lines = append_line(lines, request.contentType ? content_type : std::string("Content-Type:"));
	for (const std::string &line : request.extraHeaders)
		lines = append_line(lines, line);
	// libcurl keeps only a pointer to the list, so it must outlive the transfer.
	std::unique_ptr<curl_slist, HeaderListDeleter> header_list(lines);

	char error_buffer[CURL_ERROR_SIZE] = {};
	CURL *curl = handle.get();
	curl_easy_setopt(curl, CURLOPT_URL, request.url);
	curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
	curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
	curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
	// Turns a status of 400 or more into an error: a 404 gives CURLE_HTTP_RETURNED_ERROR, with
	// responseCode still 404.
	curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
	// Keeps libcurl from using signals for timeouts, which would not do with requests on worker
	// threads.
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	// Progress reports are off by default, and without them report_progress would not be called
	// and the abort flag would go unseen.
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, report_progress);
	if (request.timeoutSeconds != 0)
		curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
	if (request.collectHeaders) {
		curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_header_line);
		curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headerLines);
	}
	// Comes after the common options, so what the callback sets on the handle prevails.
	if (request.setBody)
		request.setBody(curl);

	// Checked before any connection is opened. The result is still true because a handle existed;
	// the abort shows in the code and error text.
	if (RemoteRequestsAborted()) {
		response.code = CURLE_ABORTED_BY_CALLBACK;
		response.error = curl_easy_strerror(response.code);
		return true;
	}
	response.code = curl_easy_perform(curl);
	curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.responseCode);
	if (response.code != CURLE_OK)
		response.error = error_buffer[0] ? error_buffer : curl_easy_strerror(response.code);
	return true;
}
