// An HTTP/1.1 server on 127.0.0.1 for request tests: it records each request and answers from a
// script (status, header lines, body), or holds the answer back until the client goes away.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
	std::string method;
	std::string target;
	std::vector<std::string> headers; // complete lines, in the order sent
	std::string body;

	// The value of the first header of that name (case-insensitive), or "" without one.
	std::string Header(const std::string &name) const;
	bool HasHeader(const std::string &name) const;
	// The position of the first header of that name, or -1.
	int HeaderIndex(const std::string &name) const;
};

struct ScriptedResponse {
	int status = 200;
	std::vector<std::string> headers;
	std::string body;
	// Sends nothing and waits for the client to close the connection.
	bool stall = false;
};

class LoopbackHttpServer {
      public:
	LoopbackHttpServer();
	~LoopbackHttpServer();
	LoopbackHttpServer(const LoopbackHttpServer &) = delete;
	LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

	// "http://127.0.0.1:<port>" followed by the path.
	std::string Url(const std::string &path) const;
	// Answers the next request; without a script a request gets 200 with an empty body.
	void Respond(ScriptedResponse response);
	std::vector<RecordedRequest> Requests() const;
	// Waits (with the tests' long deadline) until this many requests have arrived.
	bool WaitForRequests(size_t count) const;

      private:
	void Serve();
	void ServeConnection(int connection);

	int listener = -1;
	int stop_pipe[2] = {-1, -1};
	int port = 0;
	mutable std::mutex mutex;
	mutable std::condition_variable arrived;
	std::deque<ScriptedResponse> script;
	std::vector<RecordedRequest> requests;
	std::thread thread;
};
