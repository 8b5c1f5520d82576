// Keeping the machine awake through the session bus: a private bus with a fake screensaver on it.
#include "libvuk/util/platform.h"

#include "support/wait-until.hpp"
#include "temp-folder.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs a private D-Bus session bus with a fake screensaver on it and checks when the
// os_inhibit_sleep functions take and release an inhibition. The fixture starts dbus-daemon, waits
// for its socket and names it in the environment, where both the library and fake_screensaver find
// it. The fake answers on a worker thread and records calls under a mutex for the test thread to
// read. Further tests leave out the screensaver or the bus and expect the same answers from
// set_active.
constexpr char service[] = "org.freedesktop.ScreenSaver";
// Handed out by Inhibit and expected back in UnInhibit, which ties the release to its request.
constexpr uint32_t fake_cookie = 7;

// Stands in for the library's DBusError, so the leading fields must keep that layout. The reserve
// gives extra room behind them.
struct bus_error {
	const char *name;
	const char *message;
	unsigned int flags;
	void *padding;
	void *reserve[8];
};

// The bus library's calls the fake screensaver needs.
struct bus_calls {
	// Must stay the first member: the initialisers below run in declaration order, and find reads
	// this handle.
	void *library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
	void (*error_init)(bus_error *) = find<void (*)(bus_error *)>("dbus_error_init");
	void (*error_free)(bus_error *) = find<void (*)(bus_error *)>("dbus_error_free");
	void *(*bus_get_private)(int, bus_error *) = find<void *(*)(int, bus_error *)>("dbus_bus_get_private");
	void (*set_exit_on_disconnect)(void *, unsigned) =
		find<void (*)(void *, unsigned)>("dbus_connection_set_exit_on_disconnect");
	int (*request_name)(void *, const char *, unsigned, bus_error *) =
		find<int (*)(void *, const char *, unsigned, bus_error *)>("dbus_bus_request_name");
	unsigned (*read_write)(void *, int) = find<unsigned (*)(void *, int)>("dbus_connection_read_write");
	void *(*pop_message)(void *) = find<void *(*)(void *)>("dbus_connection_pop_message");
	unsigned (*is_method_call)(void *, const char *, const char *) =
		find<unsigned (*)(void *, const char *, const char *)>("dbus_message_is_method_call");
	const char *(*get_path)(void *) = find<const char *(*)(void *)>("dbus_message_get_path");
	// Declared variadic like the real function, because a variadic call may pass its arguments
	// differently.
	unsigned (*get_args)(void *, bus_error *, int,
			     ...) = find<unsigned (*)(void *, bus_error *, int, ...)>("dbus_message_get_args");
	void *(*new_method_return)(void *) = find<void *(*)(void *)>("dbus_message_new_method_return");
	unsigned (*append_args)(void *, int, ...) = find<unsigned (*)(void *, int, ...)>("dbus_message_append_args");
	unsigned (*send)(void *, void *,
			 uint32_t *) = find<unsigned (*)(void *, void *, uint32_t *)>("dbus_connection_send");
	void (*flush)(void *) = find<void (*)(void *)>("dbus_connection_flush");
	void (*message_unref)(void *) = find<void (*)(void *)>("dbus_message_unref");
	void (*close)(void *) = find<void (*)(void *)>("dbus_connection_close");
	void (*unref)(void *) = find<void (*)(void *)>("dbus_connection_unref");

	template <typename Function> Function find(const char *name)
	{
		return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
	}
	// The pointers may be called only when this is true; a missing library or symbol leaves null
	// in them.
	bool complete() const
	{
		return library && error_init && error_free && bus_get_private && set_exit_on_disconnect &&
		       request_name && read_write && pop_message && is_method_call && get_path && get_args &&
		       new_method_return && append_args && send && flush && message_unref && close && unref;
	}
};

// Answers Inhibit with a fixed cookie and records every call as text.
class fake_screensaver {
      public:
	explicit fake_screensaver(const bus_calls &bus) : bus(bus)
	{
		bus_error error{};
		bus.error_init(&error);
		// 0 selects the session bus, whose address comes from the environment, so the fixture must
		// have set it. A private connection is not shared with other users of libdbus in this
		// process and may be closed here.
		connection = bus.bus_get_private(0, &error);
		bus.error_free(&error);
		if (!connection)
			return;
		// By default libdbus ends the process when a bus connection is lost, which would take the
		// test program down with the daemon.
		bus.set_exit_on_disconnect(connection, 0);
		bus.error_init(&error);
		// 4: do not queue; 1: the name is ours.
		owned = bus.request_name(connection, service, 4, &error) == 1;
		bus.error_free(&error);
		if (owned)
			worker = std::thread([this] { serve(); });
	}
	~fake_screensaver()
	{
		// The worker uses the connection, so it is stopped and joined before the close. It sees
		// the flag after at most about 50 ms of waiting. A private connection has to be closed
		// before its last reference goes.
		stop = true;
		if (worker.joinable())
			worker.join();
		if (connection) {
			bus.close(connection);
			bus.unref(connection);
		}
	}

	bool serving() const { return owned; }

	std::vector<std::string> calls()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return recorded;
	}

      private:
	void serve()
	{
		// Waits up to 50 ms for traffic and ends the loop when the connection is gone. One read
		// can bring several messages, so the queue is emptied before the next wait.
		while (!stop && bus.read_write(connection, 50)) {
			while (void *message = bus.pop_message(connection)) {
				answer(message);
				bus.message_unref(message);
			}
		}
	}

	void answer(void *message)
	{
		bus_error error{};
		void *reply = nullptr;
		const std::string path = bus.get_path(message) ? bus.get_path(message) : "";
		// The same text serves as interface name here and as bus name in request_name.
		if (bus.is_method_call(message, service, "Inhibit")) {
			const char *application = nullptr;
			const char *reason = nullptr;
			bus.error_init(&error);
			// The letters are D-Bus type codes and the 0 ends the list. The strings belong to the
			// message, so record gets a copy built before serve releases it.
			if (bus.get_args(message, &error, 's', &application, 's', &reason, 0))
				record(path + " Inhibit(" + application + ", " + reason + ")");
			bus.error_free(&error);
			// A reply is made even if the arguments could not be read, so the caller is not left
			// waiting.
			reply = bus.new_method_return(message);
			uint32_t cookie = fake_cookie;
			bus.append_args(reply, 'u', &cookie, 0);
		} else if (bus.is_method_call(message, service, "UnInhibit")) {
			uint32_t cookie = 0;
			bus.error_init(&error);
			if (bus.get_args(message, &error, 'u', &cookie, 0))
				record(path + " UnInhibit(" + std::to_string(cookie) + ")");
			bus.error_free(&error);
			reply = bus.new_method_return(message);
		}
		// Other messages, such as the bus's own signals, get no reply.
		if (reply) {
			bus.send(connection, reply, nullptr);
			// send only queues the reply; flush writes it out at once.
			bus.flush(connection);
			bus.message_unref(reply);
		}
	}

	void record(const std::string &call)
	{
		std::lock_guard<std::mutex> lock(mutex);
		recorded.push_back(call);
	}

	// Held by reference, so the function table must outlive this object; the fixture's member
	// does.
	const bus_calls &bus;
	void *connection = nullptr;
	bool owned = false;
	// Written by the test thread and read by the worker, hence atomic.
	std::atomic<bool> stop{false};
	std::thread worker;
	std::mutex mutex;
	std::vector<std::string> recorded;
};

// A session bus of the test's own on a socket in a scratch folder, named in the environment.
class PrivateSessionBus : public ::testing::Test {
      protected:
	void SetUp() override
	{
		if (!bus.complete())
			GTEST_SKIP() << "no session bus library";
		if (system("command -v dbus-daemon >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "no dbus-daemon to run a private bus with";
		const std::string socket = folder.path("bus");
		folder.write("bus.conf",
			     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
			     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
			     "<busconfig><type>session</type><listen>unix:path=" +
				     socket +
				     "</listen><auth>EXTERNAL</auth>"
				     "<policy context=\"default\"><allow send_destination=\"*\"/><allow "
				     "receive_sender=\"*\"/>"
				     "<allow own=\"*\"/>"
				     "</policy></busconfig>\n");
		const std::string config = "--config-file=" + folder.path("bus.conf");
		daemon = fork();
		if (daemon == 0) {
			// Its complaints about limits it may not raise are no test's business.
			freopen("/dev/null", "w", stderr);
			// Returns only on failure. _exit then leaves the child without running the exit
			// handlers or flushing the buffers it inherited from the test program.
			execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--nosyslog",
			       static_cast<char *>(nullptr));
			_exit(127);
		}
		ASSERT_GT(daemon, 0);
		// The socket's file exists from its bind, before the daemon listens on it.
		ASSERT_TRUE(vuk_test::wait_until([&] { return accepts_connections(socket); }))
			<< "the private bus never listened";
		remember_environment();
		setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
	}

	void TearDown() override
	{
		restore_environment();
		// Without a started daemon the value is still -1, and kill with -1 would signal every
		// process it may reach. waitpid then collects the child so that no zombie stays.
		if (daemon > 0) {
			kill(daemon, SIGTERM);
			waitpid(daemon, nullptr, 0);
		}
	}

	static bool accepts_connections(const std::string &socket_path)
	{
		const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		// copy adds no terminator; the zeroed structure and the byte held back supply it.
		socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
		// Connecting to a bound socket that does not listen yet is refused, so success means the
		// daemon is ready.
		const bool accepted = connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
		close(probe);
		return accepted;
	}

	void remember_environment()
	{
		const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
		// Kept apart from the text, because an empty address and an unset variable would look the
		// same there.
		had_address = address != nullptr;
		previous_address = address ? address : "";
	}
	void restore_environment()
	{
		if (had_address)
			setenv("DBUS_SESSION_BUS_ADDRESS", previous_address.c_str(), 1);
		else
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
	}

	bus_calls bus;
	temp_folder folder;
	pid_t daemon = -1;
	bool had_address = false;
	std::string previous_address;
};

} // namespace

TEST_F(PrivateSessionBus, ActivationInhibitsTheScreensaverUntilDeactivated)
{
	fake_screensaver screensaver(bus);
	ASSERT_TRUE(screensaver.serving());

	os_inhibit_t *inhibit = os_inhibit_sleep_create("recording");
	EXPECT_TRUE(screensaver.calls().empty()) << "creating asks for nothing";
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true));
	// The call waits for the answer, so it was recorded before set_active returned.
	EXPECT_EQ(screensaver.calls(),
		  std::vector<std::string>{"/org/freedesktop/ScreenSaver Inhibit(libvuk, recording)"});
	// The answer tells whether the state changed, not whether it is active. The repeat sends
	// nothing either: after the deactivation there are two calls, one Inhibit and one UnInhibit.
	EXPECT_FALSE(os_inhibit_sleep_set_active(inhibit, true));
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, false));
	EXPECT_EQ(screensaver.calls().size(), 2u);
	EXPECT_EQ(screensaver.calls().back(), "/org/freedesktop/ScreenSaver UnInhibit(7)");

	// Destroying an active handle lets the screensaver back too.
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true));
	os_inhibit_sleep_destroy(inhibit);
	EXPECT_EQ(screensaver.calls(),
		  (std::vector<std::string>{"/org/freedesktop/ScreenSaver Inhibit(libvuk, recording)",
					    "/org/freedesktop/ScreenSaver UnInhibit(7)",
					    "/org/freedesktop/ScreenSaver Inhibit(libvuk, recording)",
					    "/org/freedesktop/ScreenSaver UnInhibit(7)"}));
}

TEST_F(PrivateSessionBus, WithoutAScreensaverOnlyTheStateMoves)
{
	// The bus runs but nobody owns the screensaver's name. The handle must still report its
	// changes, even when created with a null reason.
	os_inhibit_t *inhibit = os_inhibit_sleep_create(nullptr);
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true));
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, false));
	os_inhibit_sleep_destroy(inhibit);
}

TEST(ScreensaverInhibitSleep, WithoutASessionBusOnlyTheStateMoves)
{
	temp_folder runtime_folder;
	// A named copy, because the table below keeps only a pointer to its characters.
	const std::string empty_runtime = runtime_folder.path();
	const struct {
		const char *variable;
		const char *value;
	} cases[] = {
		{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vuk-test-bus"},
		// No address and no "bus" socket in the runtime folder: no bus is started either.
		{"XDG_RUNTIME_DIR", empty_runtime.c_str()},
	};
	const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	const std::string previous_address = address ? address : "", previous_runtime = runtime ? runtime : "";
	for (const auto &c : cases) {
		// Cleared in each round, so the second case does not inherit the first one's address and
		// has to rely on the runtime folder.
		unsetenv("DBUS_SESSION_BUS_ADDRESS");
		setenv(c.variable, c.value, 1);
		os_inhibit_t *inhibit = os_inhibit_sleep_create("streaming");
		EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true)) << c.variable;
		EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, false)) << c.variable;
		EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true)) << c.variable;
		// The handle is still active here, so destroying it must also cope without a bus.
		os_inhibit_sleep_destroy(inhibit);
	}
	address ? setenv("DBUS_SESSION_BUS_ADDRESS", previous_address.c_str(), 1)
		: unsetenv("DBUS_SESSION_BUS_ADDRESS");
	runtime ? setenv("XDG_RUNTIME_DIR", previous_runtime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}
