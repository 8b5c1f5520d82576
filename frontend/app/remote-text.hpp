// Small text documents over HTTP(S): one request on a worker thread, or one on the caller's.
#pragma once

#include <QThread>

#include <string>
#include <vector>

class RemoteTextThread : public QThread {
	Q_OBJECT

      public:
	explicit RemoteTextThread(std::string url, std::string contentType = std::string(),
				  std::string body = std::string());

	std::string url;
	std::string contentType; // empty: no Content-Type line
	std::string body;        // empty: a GET
	std::vector<std::string> extraHeaders;
	int timeoutSeconds = 0;

      signals:
	// Once per request, from the worker thread: the body and an empty error, or an empty text
	// and the error.
	void Result(const QString &text, const QString &error);

      protected:
	void run() override;
};

// Blocks for one request. responseCode gets the last HTTP status whatever the outcome; signature
// gets the value of the first "X-Signature: " or "x-signature: " line.
bool FetchRemoteFile(const char *url, std::string &response, std::string &error, long *responseCode,
		     const char *contentType, std::string method, const char *body,
		     std::vector<std::string> extraHeaders, std::string *signature, int timeoutSeconds);
