// The two entry points over the shared request frame; they differ in how method and body are set.
#include "app/remote-text.hpp"

#include "app/remote-request.hpp"
#include "libvuk/util/base.h"

// Fetches text over HTTP, either on a worker thread that reports through a signal or on the
// caller's thread with results in out-parameters. Both ways fill a RemoteRequest, supply a
// callback that sets method and body on the handle, and leave the transfer to
// PerformRemoteRequest. The thread's fields have to be set before it starts, because run reads
// them from the worker.
RemoteTextThread::RemoteTextThread(std::string url, std::string contentType, std::string body)
    : url(std::move(url)), contentType(std::move(contentType)), body(std::move(body))
{
}

void RemoteTextThread::run()
{
	RemoteRequest request;
	// The request borrows pointers into this object's strings, so the object must live, with its
	// strings unchanged, until run ends.
	request.url = url.c_str();
	request.contentType = contentType.empty() ? nullptr : contentType.c_str();
	request.extraHeaders = extraHeaders;
	request.timeoutSeconds = timeoutSeconds;
	request.setBody = [this](CURL *curl) {
		// Setting POSTFIELDS is enough to turn the request into a POST. libcurl does not copy the
		// text, so body must stay put during the transfer.
		if (!body.empty())
			curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
	};

	RemoteResponse response;
	// An owner waits for the one result, so even a handle that cannot be made gives one.
	if (!PerformRemoteRequest(request, response)) {
		blog(LOG_WARNING, "RemoteTextThread: HTTP request failed. %s", "curl_easy_init failed");
		emit Result(QString(), QStringLiteral("curl_easy_init failed"));
		return;
	}
	if (response.code != CURLE_OK) {
		blog(LOG_WARNING, "RemoteTextThread: HTTP request failed. %s", response.error.c_str());
		emit Result(QString(), QString::fromStdString(response.error));
		return;
	}
	emit Result(QString::fromStdString(response.body), QString());
}

bool FetchRemoteFile(const char *url, std::string &response, std::string &error, long *responseCode,
		     const char *contentType, std::string method, const char *body,
		     std::vector<std::string> extraHeaders, std::string *signature, int timeoutSeconds)
{
	RemoteRequest request;
	request.url = url;
	request.contentType = contentType;
	request.extraHeaders = std::move(extraHeaders);
	request.timeoutSeconds = timeoutSeconds;
	request.collectHeaders = signature != nullptr;
	request.setBody = [&](CURL *curl) {
		// Replaces only the verb that is sent: "PUT" with a body travels as a POST would, under
		// the name PUT.
		if (!method.empty() && method != "GET")
			curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
		if (method == "POST") {
			curl_easy_setopt(curl, CURLOPT_POST, 1L);
			// A POST without a body sends an empty JSON object.
			curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "{}");
		} else if (body) {
			curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
		}
	};

	RemoteResponse result;
	// The caller's text moves in and back out again, so received data is appended to what it
	// already held, and it survives when no handle could be made.
	result.body = std::move(response);
	const bool performed = PerformRemoteRequest(request, result);
	response = std::move(result.body);
	if (!performed)
		return false;
	// Stored before the error check, so a caller that gets false can still see a 404; it is 0 when
	// no reply came.
	if (responseCode)
		*responseCode = result.responseCode;
	if (result.code != CURLE_OK) {
		error = result.error;
		return false;
	}
	if (signature) {
		for (const std::string &line : result.headerLines) {
			// The prefix with its colon and blank is 13 characters long, so "X-Signature: abc"
			// gives "abc". Without a match the caller's string is left alone.
			if (line.compare(0, 13, "X-Signature: ") == 0 || line.compare(0, 13, "x-signature: ") == 0) {
				*signature = line.substr(13);
				break;
			}
		}
	}
	return true;
}
