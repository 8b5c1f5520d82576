// The session bus's screensaver inhibit call, through the system's bus library loaded at run time,
// so that the core neither links it nor fails where it is missing.
#include "platform-screensaver-internal.hpp"
#include "runtime-library-internal.hpp"

#include "base.h"
#include "bmem.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

struct bus_connection;
struct bus_message;

// The bus library's error record; the reserve covers fields a later version may add.
struct bus_error {
	const char *name;
	const char *message;
	unsigned int flags;
	void *padding;
	void *reserve[8];
};

constexpr int bus_session = 0;
constexpr int type_invalid = 0;
constexpr int type_string = 's';
constexpr int type_uint32 = 'u';
// A screensaver that takes longer than this is treated as absent, so callers never hang on it.
constexpr int call_timeout_ms = 2000;

constexpr char service[] = "org.freedesktop.ScreenSaver";
constexpr char object_path[] = "/org/freedesktop/ScreenSaver";
constexpr char application_name[] = "libvuk";

struct bus_library {
	void (*error_init)(bus_error *);
	void (*error_free)(bus_error *);
	bus_connection *(*bus_get_private)(int, bus_error *);
	void (*set_exit_on_disconnect)(bus_connection *, unsigned int);
	void (*connection_close)(bus_connection *);
	void (*connection_unref)(bus_connection *);
	bus_message *(*new_method_call)(const char *, const char *, const char *, const char *);
	unsigned int (*append_args)(bus_message *, int, ...);
	bus_message *(*send_with_reply_and_block)(bus_connection *, bus_message *, int, bus_error *);
	unsigned int (*get_args)(bus_message *, bus_error *, int, ...);
	void (*message_unref)(bus_message *);
};

// Loaded once and kept: the library keeps threads and state of its own once used.
const bus_library *load_bus_library()
{
	static bus_library functions;
	static bool loaded = false;
	static std::once_flag once;
	std::call_once(once, [] {
		libvuk::os::runtime_library library("libdbus-1.so.3");
		loaded = library.resolve("dbus_error_init", functions.error_init) &&
			 library.resolve("dbus_error_free", functions.error_free) &&
			 library.resolve("dbus_bus_get_private", functions.bus_get_private) &&
			 library.resolve("dbus_connection_set_exit_on_disconnect", functions.set_exit_on_disconnect) &&
			 library.resolve("dbus_connection_close", functions.connection_close) &&
			 library.resolve("dbus_connection_unref", functions.connection_unref) &&
			 library.resolve("dbus_message_new_method_call", functions.new_method_call) &&
			 library.resolve("dbus_message_append_args", functions.append_args) &&
			 library.resolve("dbus_connection_send_with_reply_and_block",
					 functions.send_with_reply_and_block) &&
			 library.resolve("dbus_message_get_args", functions.get_args) &&
			 library.resolve("dbus_message_unref", functions.message_unref);
		if (loaded)
			library.keep();
	});
	return loaded ? &functions : nullptr;
}

// Only a bus that was named, or the user's standard one, is asked: without either the library
// would start a bus of its own.
bool session_bus_named()
{
	const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address && *address)
		return true;
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	struct stat st;
	return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Sends a call and hands back the reply, or null when the call failed.
bus_message *call(const bus_library &bus, bus_connection *connection, bus_message *message)
{
	bus_error error{};
	bus.error_init(&error);
	bus_message *reply = bus.send_with_reply_and_block(connection, message, call_timeout_ms, &error);
	bus.message_unref(message);
	if (error.name)
		blog(LOG_DEBUG, "Screensaver call failed: %s", error.message ? error.message : error.name);
	bus.error_free(&error);
	return reply;
}

void close_connection(const bus_library &bus, bus_connection *connection)
{
	bus.connection_close(connection);
	bus.connection_unref(connection);
}

} // namespace

namespace libvuk::os {

// The inhibition lasts as long as its connection: a screensaver drops the inhibitions of a
// client that left the bus.
struct screensaver_inhibition {
	const bus_library *bus;
	bus_connection *connection;
	uint32_t cookie;
};

screensaver_inhibition *inhibit_screensaver(const char *reason)
{
	const bus_library *bus = session_bus_named() ? load_bus_library() : nullptr;
	if (!bus)
		return nullptr;

	bus_error error{};
	bus->error_init(&error);
	bus_connection *connection = bus->bus_get_private(bus_session, &error);
	bus->error_free(&error);
	if (!connection)
		return nullptr;
	// A bus that goes away must not end the process.
	bus->set_exit_on_disconnect(connection, 0);

	bus_message *message = bus->new_method_call(service, object_path, service, "Inhibit");
	const char *application = application_name;
	const char *why = reason ? reason : "";
	bus_message *reply = nullptr;
	if (message && bus->append_args(message, type_string, &application, type_string, &why, type_invalid))
		reply = call(*bus, connection, message);
	else if (message)
		bus->message_unref(message);

	uint32_t cookie = 0;
	bool answered = false;
	if (reply) {
		bus->error_init(&error);
		answered = bus->get_args(reply, &error, type_uint32, &cookie, type_invalid) != 0;
		bus->error_free(&error);
		bus->message_unref(reply);
	}
	if (!answered) {
		close_connection(*bus, connection);
		return nullptr;
	}
	auto *inhibition = static_cast<screensaver_inhibition *>(bmalloc(sizeof(screensaver_inhibition)));
	*inhibition = {bus, connection, cookie};
	return inhibition;
}

void release_screensaver(screensaver_inhibition *inhibition)
{
	if (!inhibition)
		return;
	const bus_library &bus = *inhibition->bus;
	bus_message *message = bus.new_method_call(service, object_path, service, "UnInhibit");
	if (message && bus.append_args(message, type_uint32, &inhibition->cookie, type_invalid)) {
		if (bus_message *reply = call(bus, inhibition->connection, message))
			bus.message_unref(reply);
	} else if (message) {
		bus.message_unref(message);
	}
	close_connection(bus, inhibition->connection);
	bfree(inhibition);
}

} // namespace libvuk::os
