// Signal handlers: declared signals, their connections, emission and the global callbacks.
#include "signal.h"

#include "base.h"
#include "bmem.h"
#include "decl.h"
#include "mutex-lock-internal.hpp"
#include "threading.h"

#include <atomic>
#include <cstring>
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

struct signal_record {
	decl_info decl;
	std::vector<signal_connection> connections;
	pthread_mutex_t mutex;
	// Nested emissions on the emitting thread; connections are erased when the outermost ends.
	int emitting = 0;
	signal_record *next = nullptr;
};

// The callback this thread is running, restored when a nested emission returns, so
// signal_handler_remove_current always reaches the caller's own connection.
struct running_call {
	signal_record *signal = nullptr;
	size_t index = 0;
	global_connection *global = nullptr;
};

thread_local running_call current_call;

} // namespace

struct signal_handler {
	signal_record *first = nullptr;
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
	signal_record *sig = handler->first;
	while (sig) {
		signal_record *next = sig->next;
		pthread_mutex_destroy(&sig->mutex);
		decl_info_free(&sig->decl);
		sig->~signal_record();
		bfree(sig);
		sig = next;
	}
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

signal_record *find_signal(signal_handler *handler, const char *name)
{
	mutex_lock lock(&handler->mutex);
	for (signal_record *sig = handler->first; sig; sig = sig->next) {
		if (strcmp(sig->decl.name, name) == 0)
			return sig;
	}
	return nullptr;
}

void connect(signal_handler *handler, const char *signal, signal_callback callback, void *data, bool keep_ref)
{
	if (!handler || !signal || !callback)
		return;

	signal_record *sig = find_signal(handler, signal);
	if (!sig) {
		blog(LOG_WARNING, "signal_handler_connect: signal '%s' not found", signal);
		return;
	}

	mutex_lock lock(&sig->mutex);
	if (!keep_ref) {
		for (const signal_connection &connection : sig->connections) {
			if (connection.callback == callback && connection.data == data)
				return;
		}
	} else {
		handler->refs.fetch_add(1);
	}
	sig->connections.push_back({callback, data, false, keep_ref});
}

// Erases the connections marked during emission; answers how many held a reference.
long erase_marked(signal_record *sig)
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

	decl_info decl = {};
	if (!parse_decl_string(&decl, signal_decl)) {
		blog(LOG_ERROR, "Signal declaration invalid: %s", signal_decl);
		return false;
	}

	mutex_lock lock(&handler->mutex);

	signal_record **link = &handler->first;
	for (; *link; link = &(*link)->next) {
		if (strcmp((*link)->decl.name, decl.name) == 0) {
			blog(LOG_WARNING, "Signal declaration '%s' exists", decl.name);
			decl_info_free(&decl);
			return false;
		}
	}

	void *memory = bmalloc(sizeof(signal_record));
	signal_record *sig = new (memory) signal_record;
	if (mutex_init_recursive(&sig->mutex) != 0) {
		blog(LOG_ERROR, "Could not create signal");
		decl_info_free(&decl);
		sig->~signal_record();
		bfree(memory);
		return false;
	}
	sig->decl = decl;
	*link = sig;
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

	signal_record *sig = find_signal(handler, signal);
	if (!sig)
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

	signal_record *sig = find_signal(handler, signal);
	if (!sig)
		return;

	long released = 0;
	{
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
