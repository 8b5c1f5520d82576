// Child processes over posix_spawn with their standard output or input and their error output on pipes.
#include "pipe.h"

#include "base.h"
#include "bmem.h"
#include "darray.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a child process with pipes on its standard streams, moves bytes to or from it and
// collects its exit code. A command line or an argument list passes the type check and reaches one
// spawn routine, which returns a record with the parent's pipe ends and the child's pid. Reads and
// writes work on those descriptors until the destroy call closes them, waits for the child and
// frees the record. Error output has a pipe of its own in both modes.
extern char **environ;

struct os_process_args {
	// The last element is always null, so the array is an argument vector as it stands.
	DARRAY(char *) arguments;
};

struct os_process_pipe {
	// True when pipe_fd reads the child's standard output, false when it feeds the child's
	// standard input; the transfer calls check it before they touch the descriptor.
	bool read_pipe;
	int pipe_fd;
	int err_fd;
	pid_t pid;
};

namespace {

char *copy_text(const char *text)
{
	if (!text)
		return nullptr;
	size_t size = strlen(text) + 1;
	return static_cast<char *>(bmemdup(text, size));
}

void insert_before_terminator(os_process_args_t *args, char *arg)
{
	// num includes the null terminator, so num - 1 is the terminator's index and the insertion
	// pushes it back by one. With {"ls", null}, num is 2 and the new argument lands at index 1.
	da_insert(args->arguments, args->arguments.num - 1, &arg);
}

// Works on the caller's variable and leaves -1 there, so a second call does not close a descriptor
// number that has since been reused.
void close_if_open(int &fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

bool parse_type(const char *type, bool &read_pipe)
{
	// The first letter alone decides, so "rb" counts as "r".
	if (!type || (type[0] != 'r' && type[0] != 'w'))
		return false;
	read_pipe = type[0] == 'r';
	return true;
}

// The child gets the pipe end it needs as 0, 1 and 2, /dev/null for the other standard stream,
// and no other descriptor of this process.
os_process_pipe_t *spawn_with_pipes(const char *program, char *const argv[], bool search_path, bool read_pipe)
{
	int data[2] = {-1, -1};
	int error[2] = {-1, -1};
	// Close-on-exec keeps these descriptors out of children that other threads start meanwhile. A
	// stray copy of a write end would hold back the end of the stream.
	if (pipe2(data, O_CLOEXEC) != 0)
		return nullptr;
	if (pipe2(error, O_CLOEXEC) != 0) {
		close_if_open(data[0]);
		close_if_open(data[1]);
		return nullptr;
	}

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (read_pipe) {
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_adddup2(&actions, data[1], STDOUT_FILENO);
	} else {
		posix_spawn_file_actions_adddup2(&actions, data[0], STDIN_FILENO);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
	}
	posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
	// Added last because the actions run in the order they were added, and the dup2 steps before
	// it still need the original pipe ends open.
	posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

	// A parent that ignores SIGPIPE must not hand that on: the child should stop when its reader goes.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	sigset_t no_signals;
	sigemptyset(&no_signals);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	// The child would otherwise inherit the calling thread's blocked signals.
	posix_spawnattr_setsigmask(&attributes, &no_signals);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	pid_t pid = -1;
	// posix_spawnp looks up a name without a slash in PATH. Both calls return the error number
	// itself, so result is logged rather than errno.
	int result = search_path ? posix_spawnp(&pid, program, &actions, &attributes, argv, environ)
				 : posix_spawn(&pid, program, &actions, &attributes, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);

	if (result != 0) {
		blog(LOG_ERROR, "posix_spawn failed: %d", result);
		close_if_open(data[0]);
		close_if_open(data[1]);
		close_if_open(error[0]);
		close_if_open(error[1]);
		return nullptr;
	}

	auto *process = static_cast<os_process_pipe_t *>(bmalloc(sizeof(os_process_pipe_t)));
	process->read_pipe = read_pipe;
	process->pipe_fd = read_pipe ? data[0] : data[1];
	process->err_fd = error[0];
	process->pid = pid;
	// The child's ends must be closed in the parent. If it kept a write end open, its reads would
	// not reach the end of the stream after the child exits.
	close_if_open(read_pipe ? data[1] : data[0]);
	close_if_open(error[1]);
	return process;
}

// Returns after one successful read, which may deliver fewer bytes than size. A read interrupted
// by a signal is repeated; failure and end of stream both come back as 0.
size_t read_some(int fd, uint8_t *data, size_t size)
{
	for (;;) {
		ssize_t got = read(fd, data, size);
		if (got >= 0)
			return static_cast<size_t>(got);
		if (errno != EINTR)
			return 0;
	}
}

// A child that has gone would raise SIGPIPE, which ends the whole process by default;
// the write is made with the signal blocked and a signal it raised is taken back.
size_t write_without_sigpipe(int fd, const uint8_t *data, size_t size)
{
	sigset_t pipe_signal;
	sigemptyset(&pipe_signal);
	sigaddset(&pipe_signal, SIGPIPE);
	sigset_t pending;
	sigpending(&pending);
	// A SIGPIPE that was pending before this write was not raised by it and must not be consumed
	// below.
	bool already_pending = sigismember(&pending, SIGPIPE) == 1;
	sigset_t previous;
	pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);

	ssize_t written;
	do {
		written = write(fd, data, size);
	} while (written < 0 && errno == EINTR);

	// The signal has to be taken back before the old mask returns, or it would be delivered then.
	// The zero timeout means that this does not wait if nothing is pending.
	if (written < 0 && errno == EPIPE && !already_pending) {
		struct timespec no_wait = {0, 0};
		while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
		}
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
	// The count may be less than size, so the caller has to send the rest itself.
	return written > 0 ? static_cast<size_t>(written) : 0;
}

} // namespace

extern "C" {

// A null program leaves the first element null, and os_process_pipe_create2 refuses such a vector.
os_process_args_t *os_process_args_create(const char *program)
{
	auto *args = static_cast<os_process_args_t *>(bmalloc(sizeof(os_process_args_t)));
	da_init(args->arguments);
	char *first = copy_text(program);
	char *terminator = nullptr;
	da_push_back(args->arguments, &first);
	da_push_back(args->arguments, &terminator);
	return args;
}

void os_process_args_add_arg(os_process_args_t *args, const char *arg)
{
	if (!args)
		return;
	insert_before_terminator(args, copy_text(arg));
}

void os_process_args_add_argf(os_process_args_t *args, const char *format, ...)
{
	if (!args || !format)
		return;
	va_list arguments;
	va_start(arguments, format);
	// A va_list can be walked once, so the length is measured on a copy. "-n%d" with 12 measures 4
	// and allocates 5 bytes, one for the terminator.
	va_list measure;
	va_copy(measure, arguments);
	int length = vsnprintf(nullptr, 0, format, measure);
	va_end(measure);
	if (length < 0) {
		va_end(arguments);
		return;
	}
	auto *text = static_cast<char *>(bmalloc(static_cast<size_t>(length) + 1));
	vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments);
	va_end(arguments);
	insert_before_terminator(args, text);
}

char **os_process_args_get_argv(const os_process_args_t *args)
{
	return args ? args->arguments.array : nullptr;
}

size_t os_process_args_get_argc(const os_process_args_t *args)
{
	return args ? args->arguments.num - 1 : 0;
}

void os_process_args_destroy(os_process_args_t *args)
{
	if (!args)
		return;
	for (size_t i = 0; i < args->arguments.num; i++)
		bfree(args->arguments.array[i]);
	da_free(args->arguments);
	bfree(args);
}

os_process_pipe_t *os_process_pipe_create(const char *cmd_line, const char *type)
{
	bool read_pipe;
	if (!cmd_line || !parse_type(type, read_pipe))
		return nullptr;
	char shell[] = "/bin/sh";
	char option[] = "-c";
	// The whole command line is one argument, which the shell splits and expands. A command the
	// shell cannot find still yields a process record; the shell then exits with 127.
	char *argv[] = {shell, option, const_cast<char *>(cmd_line), nullptr};
	return spawn_with_pipes(shell, argv, false, read_pipe);
}

os_process_pipe_t *os_process_pipe_create2(const os_process_args_t *args, const char *type)
{
	bool read_pipe;
	if (!args || !parse_type(type, read_pipe))
		return nullptr;
	char **argv = os_process_args_get_argv(args);
	if (!argv[0])
		return nullptr;
	return spawn_with_pipes(argv[0], argv, true, read_pipe);
}

int os_process_pipe_destroy(os_process_pipe_t *pipe)
{
	if (!pipe)
		return 0;
	// Closing comes before the wait. A child waiting for input then sees its end, and one blocked
	// on a full output pipe is released, whereas waiting first could hang.
	close_if_open(pipe->pipe_fd);
	close_if_open(pipe->err_fd);

	int status = 0;
	pid_t waited;
	do {
		waited = waitpid(pipe->pid, &status, 0);
	} while (waited < 0 && errno == EINTR);
	bfree(pipe);

	if (waited < 0)
		return 0;
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	// A child ended by a signal must not read as success; shells report it the same way.
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return 0;
}

size_t os_process_pipe_read(os_process_pipe_t *pipe, uint8_t *data, size_t size)
{
	if (!pipe || !pipe->read_pipe || !data || size == 0)
		return 0;
	return read_some(pipe->pipe_fd, data, size);
}

size_t os_process_pipe_read_err(os_process_pipe_t *pipe, uint8_t *data, size_t size)
{
	// No direction check, because standard error is piped in both modes. A child that fills this
	// pipe blocks until it is drained, even while the parent is waiting on the other one.
	if (!pipe || !data || size == 0)
		return 0;
	return read_some(pipe->err_fd, data, size);
}

size_t os_process_pipe_write(os_process_pipe_t *pipe, const uint8_t *data, size_t size)
{
	if (!pipe || pipe->read_pipe || !data || size == 0)
		return 0;
	return write_without_sigpipe(pipe->pipe_fd, data, size);
}

} // extern "C"
