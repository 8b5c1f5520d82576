// Signal handlers: declared signals, their connections, emission and the global callbacks.
#include "signal.h"

#include "base.h"
#include "bmem.h"
#include "mutex-lock-internal.hpp"
#include "signal-decl-cache-internal.hpp"
#include "threading.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

struct signal_connection {
	signal_callback callback;
	void *data;
	bool remove;
	bool keep_ref;
};

struct global_connection {
	global_signal_callback callback;
	void *data;
	int running;
	bool remove;
};

// What a signal needs once something connects to it: most declared signals never get a connection,
// and leaving this out of them keeps creating an object small.
struct signal_state {
	std::vector<signal_connection> connections;
	pthread_mutex_t mutex;
	// Nested emissions on the emitting thread; connections are erased when the outermost ends.
	int emitting = 0;
};

// Read and changed under the handler's lock only, so records may move as more are declared.
struct signal_record {
	// Owned by the declaration cache.
	const char *name;
	// Made by the first connection and kept until the handler goes; a state never moves.
	signal_state *state;
};

// The callback this thread is running, restored when a nested emission returns, so
// signal_handler_remove_current always reaches the caller's own connection.
struct running_call {
	signal_state *signal = nullptr;
	size_t index = 0;
	global_connection *global = nullptr;
};

thread_local running_call current_call;

} // namespace

constexpr size_t initial_records = 48;

struct signal_handler {
	std::vector<signal_record> records;
	std::vector<std::unique_ptr<signal_state>> states;
	pthread_mutex_t mutex;
	std::atomic<long> refs{1};

	// Held by pointer so that a running connection stays put while others are added.
	std::vector<global_connection *> global_connections;
	pthread_mutex_t global_mutex;
	int global_emitting = 0;
};

namespace {

void free_handler(signal_handler *handler)
{
	for (const std::unique_ptr<signal_state> &state : handler->states)
		pthread_mutex_destroy(&state->mutex);
	for (global_connection *connection : handler->global_connections)
		bfree(connection);
	pthread_mutex_destroy(&handler->global_mutex);
	pthread_mutex_destroy(&handler->mutex);
	handler->~signal_handler();
	bfree(handler);
}

void release(signal_handler *handler, long count)
{
	if (count && handler->refs.fetch_sub(count) == count)
		free_handler(handler);
}

// The caller holds the handler's lock.
signal_record *find_record(signal_handler *handler, const char *name)
{
	for (signal_record &sig : handler->records) {
		if (strcmp(sig.name, name) == 0)
			return &sig;
	}
	return nullptr;
}

// False when the signal is not declared; state stays null until something connects to it.
bool find_state(signal_handler *handler, const char *name, signal_state *&state)
{
	mutex_lock lock(&handler->mutex);
	signal_record *sig = find_record(handler, name);
	state = sig ? sig->state : nullptr;
	return sig != nullptr;
}

// The caller holds the handler's lock.
signal_state *make_state(signal_handler *handler, signal_record &sig)
{
	auto state = std::make_unique<signal_state>();
	if (mutex_init_recursive(&state->mutex) != 0) {
		blog(LOG_ERROR, "Could not create signal");
		return nullptr;
	}
	sig.state = state.get();
	handler->states.push_back(std::move(state));
	return sig.state;
}

void connect(signal_handler *handler, const char *signal, signal_callback callback, void *data, bool keep_ref)
{
	if (!handler || !signal || !callback)
		return;

	signal_state *state = nullptr;
	{
		mutex_lock lock(&handler->mutex);
		signal_record *sig = find_record(handler, signal);
		if (!sig) {
			blog(LOG_WARNING, "signal_handler_connect: signal '%s' not found", signal);
			return;
		}
		state = sig->state ? sig->state : make_state(handler, *sig);
		if (!state)
			return;
	}

	mutex_lock lock(&state->mutex);
	if (!keep_ref) {
		for (const signal_connection &connection : state->connections) {
			if (connection.callback == callback && connection.data == data)
				return;
		}
	} else {
		handler->refs.fetch_add(1);
	}
	state->connections.push_back({callback, data, false, keep_ref});
}

// Erases the connections marked during emission; answers how many held a reference.
long erase_marked(signal_state *sig)
{
	long released = 0;
	for (size_t i = sig->connections.size(); i > 0; i--) {
		if (sig->connections[i - 1].remove) {
			released += sig->connections[i - 1].keep_ref ? 1 : 0;
			sig->connections.erase(sig->connections.begin() + static_cast<ptrdiff_t>(i - 1));
		}
	}
	return released;
}

void erase_marked_globals(signal_handler *handler)
{
	auto &connections = handler->global_connections;
	for (size_t i = connections.size(); i > 0; i--) {
		global_connection *connection = connections[i - 1];
		if (connection->remove && connection->running == 0) {
			bfree(connection);
			connections.erase(connections.begin() + static_cast<ptrdiff_t>(i - 1));
		}
	}
}

void emit_globals(signal_handler *handler, const char *signal, calldata *params)
{
	mutex_lock lock(&handler->global_mutex);
	handler->global_emitting++;

	for (size_t i = 0; i < handler->global_connections.size(); i++) {
		global_connection *connection = handler->global_connections[i];
		if (connection->remove)
			continue;

		running_call outer = current_call;
		current_call = {nullptr, 0, connection};
		connection->running++;
		connection->callback(connection->data, signal, params);
		connection->running--;
		current_call = outer;
	}

	if (--handler->global_emitting == 0)
		erase_marked_globals(handler);
}

} // namespace

extern "C" {

signal_handler *signal_handler_create(void)
{
	void *memory = bmalloc(sizeof(signal_handler));
	signal_handler *handler = new (memory) signal_handler;

	if (pthread_mutex_init(&handler->mutex, nullptr) != 0) {
		blog(LOG_ERROR, "Couldn't create signal handler mutex!");
		handler->~signal_handler();
		bfree(memory);
		return nullptr;
	}
	if (mutex_init_recursive(&handler->global_mutex) != 0) {
		blog(LOG_ERROR, "Couldn't create signal handler global callbacks mutex!");
		pthread_mutex_destroy(&handler->mutex);
		handler->~signal_handler();
		bfree(memory);
		return nullptr;
	}
	return handler;
}

void signal_handler_destroy(signal_handler *handler)
{
	if (handler)
		release(handler, 1);
}

bool signal_handler_add(signal_handler *handler, const char *signal_decl)
{
	if (!handler || !signal_decl)
		return false;

	const char *name = signal_decl_name(signal_decl);
	if (!name) {
		blog(LOG_ERROR, "Signal declaration invalid: %s", signal_decl);
		return false;
	}

	mutex_lock lock(&handler->mutex);

	// Declared names come from the cache, where equal names are one pointer.
	for (const signal_record &sig : handler->records) {
		if (sig.name == name) {
			blog(LOG_WARNING, "Signal declaration '%s' exists", name);
			return false;
		}
	}
	// Room for a source's signals at once: growing one record at a time cost more than the rest of
	// declaring them.
	if (handler->records.empty())
		handler->records.reserve(initial_records);
	handler->records.push_back({name, nullptr});
	return true;
}

void signal_handler_connect(signal_handler *handler, const char *signal, signal_callback callback, void *data)
{
	connect(handler, signal, callback, data, false);
}

void signal_handler_connect_ref(signal_handler *handler, const char *signal, signal_callback callback, void *data)
{
	connect(handler, signal, callback, data, true);
}

void signal_handler_disconnect(signal_handler *handler, const char *signal, signal_callback callback, void *data)
{
	if (!handler || !signal || !callback)
		return;

	signal_state *sig = nullptr;
	if (!find_state(handler, signal, sig) || !sig)
		return;

	bool released = false;
	{
		mutex_lock lock(&sig->mutex);
		auto &connections = sig->connections;
		for (size_t i = 0; i < connections.size(); i++) {
			if (connections[i].callback != callback || connections[i].data != data)
				continue;
			if (sig->emitting) {
				connections[i].remove = true;
			} else {
				released = connections[i].keep_ref;
				connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
			}
			break;
		}
	}

	if (released)
		release(handler, 1);
}

void signal_handler_signal(signal_handler *handler, const char *signal, calldata *params)
{
	if (!handler || !signal)
		return;

	signal_state *sig = nullptr;
	if (!find_state(handler, signal, sig))
		return;

	long released = 0;
	if (sig) {
		mutex_lock lock(&sig->mutex);
		sig->emitting++;

		// Connections added by a callback are called in this same emission.
		for (size_t i = 0; i < sig->connections.size(); i++) {
			signal_connection connection = sig->connections[i];
			if (connection.remove)
				continue;

			running_call outer = current_call;
			current_call = {sig, i, nullptr};
			connection.callback(connection.data, params);
			current_call = outer;
		}

		if (--sig->emitting == 0)
			released = erase_marked(sig);
	}

	emit_globals(handler, signal, params);
	release(handler, released);
}

void signal_handler_connect_global(signal_handler *handler, global_signal_callback callback, void *data)
{
	if (!handler || !callback)
		return;

	mutex_lock lock(&handler->global_mutex);
	for (const global_connection *connection : handler->global_connections) {
		if (connection->callback == callback && connection->data == data && connection->running == 0 &&
		    !connection->remove)
			return;
	}

	auto *connection = static_cast<global_connection *>(bmalloc(sizeof(global_connection)));
	*connection = {callback, data, 0, false};
	handler->global_connections.push_back(connection);
}

void signal_handler_disconnect_global(signal_handler *handler, global_signal_callback callback, void *data)
{
	if (!handler || !callback)
		return;

	mutex_lock lock(&handler->global_mutex);
	auto &connections = handler->global_connections;
	for (size_t i = 0; i < connections.size(); i++) {
		global_connection *connection = connections[i];
		if (connection->callback != callback || connection->data != data || connection->remove)
			continue;

		// Erasing during an emission would shift the loop past a callback.
		if (connection->running > 0 || handler->global_emitting > 0) {
			connection->remove = true;
		} else {
			bfree(connection);
			connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
		}
		return;
	}
}

void signal_handler_remove_current(void)
{
	if (current_call.signal)
		current_call.signal->connections[current_call.index].remove = true;
	else if (current_call.global)
		current_call.global->remove = true;
}

} // extern "C"
