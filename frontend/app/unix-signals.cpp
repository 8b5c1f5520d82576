// The self-pipe from the signal handlers to the UI thread.
#include "app/unix-signals.hpp"

#include "app/vuk-app.hpp"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries signals from the handler to the application through a socket pair: on_signal writes the
// signal's number to one end, and the notifier on the other end leads to the matching slot.
// Installing creates the pair before the handlers and removing restores the default handlers
// before closing it, so that on_signal has an open descriptor to write to.
int signal_pipe[2] = {-1, -1};
QSocketNotifier *notifier = nullptr;

void on_signal(int signal_number)
{
	const unsigned char byte = static_cast<unsigned char>(signal_number);
	[[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
}

void set_handler(int signal_number, void (*handler)(int))
{
	struct sigaction action = {};
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	sigaction(signal_number, &action, nullptr);
}

} // namespace

void InstallUnixSignalHandlers(VUKApp *app)
{
	// Non-blocking at both ends: a full buffer cannot stall the handler, and the read loop below
	// ends once the socket is empty.
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) != 0)
		return;
	notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, app);
	QObject::connect(notifier, &QSocketNotifier::activated, app, [app]() {
		unsigned char byte = 0;
		while (read(signal_pipe[0], &byte, 1) == 1) {
			if (byte == SIGINT)
				app->processSigInt();
			else if (byte == SIGTERM)
				app->processSigTerm();
		}
	});
	set_handler(SIGINT, on_signal);
	set_handler(SIGTERM, on_signal);
}

void RemoveUnixSignalHandlers()
{
	if (signal_pipe[0] < 0)
		return;
	set_handler(SIGINT, SIG_DFL);
	set_handler(SIGTERM, SIG_DFL);
	// The notifier is a child of app, so removal has to happen before app is destroyed, or it
	// would be deleted twice.
	delete notifier;
	notifier = nullptr;
	close(signal_pipe[0]);
	close(signal_pipe[1]);
	signal_pipe[0] = signal_pipe[1] = -1;
}
