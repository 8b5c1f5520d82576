// Child processes on pipes: argument vectors, exit codes, error output, and what the child inherits.
#include "libvuk/util/pipe.h"

#include "libvuk/log-capture.hpp"
#include "temp-folder.hpp"
#include "support/wait-until.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Captures the log for the length of each test, so a test can check what was logged, or that
// nothing was.
class Pipes : public ::testing::Test {
      protected:
	log_capture log;
};

// Collects one of the child's outputs until a read returns 0, which happens once the child has
// closed its end. Longer output takes several rounds of the 256-byte buffer.
std::string read_all(os_process_pipe_t *pipe, bool error_output = false)
{
	std::string text;
	uint8_t buffer[256];
	for (;;) {
		size_t got = error_output ? os_process_pipe_read_err(pipe, buffer, sizeof(buffer))
					  : os_process_pipe_read(pipe, buffer, sizeof(buffer));
		if (got == 0)
			return text;
		text.append(reinterpret_cast<char *>(buffer), got);
	}
}

// Needs at least one argument, since the first is the program. The caller destroys the result.
os_process_args_t *make_args(const std::vector<const char *> &arguments)
{
	os_process_args_t *args = os_process_args_create(arguments[0]);
	for (size_t i = 1; i < arguments.size(); i++)
		os_process_args_add_arg(args, arguments[i]);
	return args;
}

} // namespace

TEST_F(Pipes, ArgumentListsStayNullTerminated)
{
	os_process_args_t *args = os_process_args_create("program");
	EXPECT_EQ(os_process_args_get_argc(args), 1u);
	os_process_args_add_arg(args, "one");
	os_process_args_add_argf(args, "%d-%s", 2, "two");
	ASSERT_EQ(os_process_args_get_argc(args), 3u);
	char **argv = os_process_args_get_argv(args);
	EXPECT_STREQ(argv[0], "program");
	EXPECT_STREQ(argv[1], "one");
	EXPECT_STREQ(argv[2], "2-two");
	// The count of 3 leaves out the closing null, which an argument vector needs so that its end
	// can be found.
	EXPECT_EQ(argv[3], nullptr);
	os_process_args_destroy(args);
	os_process_args_destroy(nullptr);
}

TEST_F(Pipes, ArgumentsArriveIntactWithoutAShell)
{
	os_process_args_t *args =
		make_args({"printf", "[%s]\\n", "a b", "c \"d\" e", "", "back\\slash\\", "$HOME;echo injected", "*"});
	os_process_pipe_t *pipe = os_process_pipe_create2(args, "r");
	// The arguments may go as soon as the pipe exists; the reads below don't need them.
	os_process_args_destroy(args);
	ASSERT_NE(pipe, nullptr);
	EXPECT_EQ(read_all(pipe), "[a b]\n[c \"d\" e]\n[]\n[back\\slash\\]\n[$HOME;echo injected]\n[*]\n");
	EXPECT_EQ(os_process_pipe_destroy(pipe), 0);
}

TEST_F(Pipes, TheCommandLineRunsThroughTheShell)
{
	os_process_pipe_t *pipe = os_process_pipe_create("echo one two | tr a-z A-Z; exit 3", "r");
	ASSERT_NE(pipe, nullptr);
	EXPECT_EQ(read_all(pipe), "ONE TWO\n");
	EXPECT_EQ(os_process_pipe_destroy(pipe), 3);
}

TEST_F(Pipes, ExitCodes)
{
	const struct {
		const char *command;
		// `$$` is the shell's own process id, so the shell itself dies by signal 9. That is
		// reported as 128 plus the signal number, 137.
		int code;
	} cases[] = {{"true", 0}, {"false", 1}, {"exit 42", 42}, {"kill -9 $$", 128 + 9}};
	for (const auto &c : cases) {
		os_process_pipe_t *pipe = os_process_pipe_create(c.command, "r");
		ASSERT_NE(pipe, nullptr) << c.command;
		EXPECT_EQ(os_process_pipe_destroy(pipe), c.code) << c.command;
	}
	EXPECT_EQ(os_process_pipe_destroy(nullptr), 0);
}

TEST_F(Pipes, WritesReachTheChildsInputUntilDestroyCloses)
{
	temp_folder folder;
	std::string command = "cat > '" + folder.path("out") + "'";
	os_process_pipe_t *pipe = os_process_pipe_create(command.c_str(), "w");
	ASSERT_NE(pipe, nullptr);
	// More than the 65536 bytes a Linux pipe holds by default, so the child has to read while this
	// side writes. One call may also take only part of the data, hence the loop.
	const std::string data(100000, 'q');
	size_t sent = 0;
	while (sent < data.size()) {
		size_t written = os_process_pipe_write(pipe, reinterpret_cast<const uint8_t *>(data.data()) + sent,
						       data.size() - sent);
		ASSERT_GT(written, 0u);
		sent += written;
	}
	uint8_t untouched[4] = {7, 7, 7, 7};
	EXPECT_EQ(os_process_pipe_read(pipe, untouched, sizeof(untouched)), 0u) << "a write pipe has no output";
	EXPECT_EQ(untouched[0], 7);
	// Closing the input is what lets `cat` see the end and exit; the file is complete only after
	// this call.
	EXPECT_EQ(os_process_pipe_destroy(pipe), 0);
	EXPECT_EQ(folder.read("out"), data);
}

TEST_F(Pipes, ErrorOutputIsReadApart)
{
	os_process_pipe_t *pipe = os_process_pipe_create("echo out; echo oops >&2", "r");
	ASSERT_NE(pipe, nullptr);
	// Reading one output to its end first works because the few error bytes fit in their pipe. A
	// child that filled it would block, and this read would never end.
	EXPECT_EQ(read_all(pipe), "out\n");
	EXPECT_EQ(read_all(pipe, true), "oops\n");
	uint8_t byte;
	EXPECT_EQ(os_process_pipe_write(pipe, &byte, 1), 0u) << "a read pipe takes no input";
	EXPECT_EQ(os_process_pipe_destroy(pipe), 0);
}

TEST_F(Pipes, WritingToAChildThatEndedFailsQuietly)
{
	os_process_pipe_t *pipe = os_process_pipe_create("exit 0", "w");
	ASSERT_NE(pipe, nullptr);
	// The error pipe closes as the child goes; the kernel may release its input a moment later.
	EXPECT_EQ(read_all(pipe, true), "");
	uint8_t data[16] = {};
	// Writes can succeed until the read end is gone. After that, the kernel raises SIGPIPE, which
	// by default ends the writing process; here the call must return 0 instead.
	EXPECT_TRUE(vuk_test::wait_until([&] { return os_process_pipe_write(pipe, data, sizeof(data)) == 0; }))
		<< "the write failed and this process lives on";
	EXPECT_EQ(os_process_pipe_destroy(pipe), 0);
}

TEST_F(Pipes, NoOtherDescriptorReachesTheChild)
{
	// Neither this descriptor nor its duplicate has the close-on-exec flag, so both would pass to
	// the child unless the pipe code stops them. The number 57 lies well above those `ls` needs.
	int leaked = open("/dev/null", O_RDONLY);
	ASSERT_GE(leaked, 0);
	ASSERT_GE(dup2(leaked, 57), 0);

	os_process_args_t *args = make_args({"ls", "/proc/self/fd"});
	os_process_pipe_t *pipe = os_process_pipe_create2(args, "r");
	os_process_args_destroy(args);
	ASSERT_NE(pipe, nullptr);
	std::istringstream listing(read_all(pipe));
	os_process_pipe_destroy(pipe);
	close(leaked);
	close(57);

	std::set<int> descriptors;
	for (int fd; listing >> fd;)
		descriptors.insert(fd);
	// ls itself holds the folder it lists open.
	for (int fd : descriptors)
		EXPECT_LE(fd, 3) << "descriptor " << fd << " reached the child";
	// Guards against an empty listing, with which the loop above would pass without checking
	// anything.
	EXPECT_TRUE(descriptors.count(1));
}

TEST_F(Pipes, RefusesBadTypesAndMissingPrograms)
{
	temp_folder folder;
	// The command would leave a file behind, which shows whether a refused call ran it anyway.
	std::string command = "touch '" + folder.path("ran") + "'";
	EXPECT_EQ(os_process_pipe_create(command.c_str(), "x"), nullptr);
	EXPECT_EQ(os_process_pipe_create(command.c_str(), nullptr), nullptr);
	EXPECT_EQ(os_process_pipe_create(nullptr, "r"), nullptr);
	EXPECT_FALSE(folder.exists("ran"));
	EXPECT_TRUE(log.lines.empty());

	os_process_args_t *args = make_args({"/no/such/program", "secret-argument"});
	// A program that can't be started fails at creation with error 2 (no such file), not later as
	// an exit code.
	EXPECT_EQ(os_process_pipe_create2(args, "r"), nullptr);
	os_process_args_destroy(args);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LOG_ERROR);
	EXPECT_EQ(log.lines[0].text, "posix_spawn failed: 2") << "the command line is never logged";
}
