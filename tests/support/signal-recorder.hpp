// Records the named signals of the handlers it listens to, in order, with the emitting thread and
// the "source" parameter. Its connections keep each handler alive, so a source's "destroy" can be
// recorded and the recorder disconnects safely after the source is gone.
#pragma once

#include "libvuk/util/calldata.h"
#include "libvuk/util/signal.h"

#include <initializer_list>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vuk_test {

struct recorded_signal {
	std::string name; // the listener's label, a colon and the signal, as "core:source_create"
	std::thread::id thread;
	void *source;
};

class signal_recorder {
      public:
	signal_recorder() = default;
	signal_recorder(const signal_recorder &) = delete;
	signal_recorder &operator=(const signal_recorder &) = delete;
	~signal_recorder()
	{
		for (connection &c : connections)
			signal_handler_disconnect(c.handler, c.signal.c_str(), record, &c);
	}

	void listen(signal_handler *handler, const char *label, std::initializer_list<const char *> signals)
	{
		for (const char *signal : signals) {
			connections.push_back({this, handler, signal, std::string(label) + ":" + signal});
			signal_handler_connect_ref(handler, signal, record, &connections.back());
		}
	}

	std::vector<recorded_signal> signals() const
	{
		std::lock_guard lock(mutex);
		return recorded;
	}

	std::vector<std::string> names() const
	{
		std::vector<std::string> out;
		for (const recorded_signal &signal : signals())
			out.push_back(signal.name);
		return out;
	}

	void clear()
	{
		std::lock_guard lock(mutex);
		recorded.clear();
	}

      private:
	struct connection {
		signal_recorder *self;
		signal_handler *handler;
		std::string signal;
		std::string name;
	};

	static void record(void *param, calldata *data)
	{
		connection *c = static_cast<connection *>(param);
		recorded_signal entry = {c->name, std::this_thread::get_id(), calldata_ptr(data, "source")};
		std::lock_guard lock(c->self->mutex);
		c->self->recorded.push_back(entry);
	}

	mutable std::mutex mutex;
	std::vector<recorded_signal> recorded;
	// A list, so each connection's address stays put while it is connected.
	std::list<connection> connections;
};

} // namespace vuk_test
