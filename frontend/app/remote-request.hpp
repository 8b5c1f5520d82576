// The request frame shared by the program's HTTP requests: the User-Agent line first, then the
// content type and extra lines, verification on, no redirects, and one process-wide abort flag.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

struct RemoteRequest {
	const char *url = nullptr;
	const char *contentType = nullptr; // null: no Content-Type line
	std::vector<std::string> extraHeaders;
	int timeoutSeconds = 0; // 0: no limit
	bool collectHeaders = false;
	// Sets the method and body on the handle.
	std::function<void(CURL *)> setBody;
};

struct RemoteResponse {
	CURLcode code = CURLE_OK;
	std::string body;
	// libcurl's error text, or its standard text for the code when that is empty.
	std::string error;
	long responseCode = 0;
	std::vector<std::string> headerLines;
};

// False when no transfer handle could be made; then nothing was sent and response is untouched.
bool PerformRemoteRequest(const RemoteRequest &request, RemoteResponse &response);

// Ends running transfers at their next progress report and fails new ones at once; the main
// window's shutdown sets it so that its waits for request threads end.
void SetRemoteRequestsAborted(bool aborted);
bool RemoteRequestsAborted();

// True for an https address, and for plain http only to a loopback address literal.
bool IsAllowedServiceUrl(const std::string &url);
