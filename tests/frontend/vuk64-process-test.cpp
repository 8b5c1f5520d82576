// The program as a process: its version, and a start with a fresh configuration that ends on
// SIGTERM. Under xvfb-run (label frontend-xvfb) the program runs on the X server, else offscreen.
#include "libvuk/vuk.h"
#include "support/test-paths.hpp"
#include "support/frontend/temp-folder.hpp"
#include "support/thread-stacks.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built program as a child process and judges it from outside, by its exit code, output,
// log and the files it leaves. Start gives the child a configuration below the test's temporary
// folder, and LogText reads the log from there. Tests of a running program poll the log for a
// known line, send a signal and reap the child, then read the saved files once it is gone.
extern char **environ;

namespace fs = std::filesystem;

namespace {

// A whole start of the sanitized program, with its modules and the graphics back-end, can take
// minutes beside a full load; the deadline only ends a hung one.
constexpr std::chrono::minutes vuk64_deadline{5};

class Vuk64Process : public ::testing::Test {
      protected:
	void SetUp() override
	{
		fs::create_directories(root / "config");
		fs::create_directories(root / "runtime");
		// The XDG base directory specification wants the runtime folder open to its owner alone,
		// whatever the umask gave it.
		fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
	}

	// Starts the program in its own folder with the test's configuration; stdout goes to the pipe,
	// or stdout and stderr both to the terminal file.
	pid_t Start(const std::vector<std::string> &arguments, int stdout_fd = -1,
		    const fs::path &program = test_paths::vuk64, const fs::path &terminal_file = {})
	{
		// The child sees only this list, not the test's whole environment, so the user's own
		// configuration stays out of the run.
		std::vector<std::string> environment = {
			"XDG_CONFIG_HOME=" + (root / "config").string(),
			"XDG_RUNTIME_DIR=" + (root / "runtime").string(),
			"LANG=C.UTF-8",
			std::string("QT_QPA_PLATFORM=") + (getenv("DISPLAY") ? "xcb" : "offscreen"),
		};
		for (const char *name : {"PATH", "HOME", "DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
			if (const char *value = getenv(name))
				environment.push_back(std::string(name) + "=" + value);
		// The pointers refer into the strings of the environment list, which must not grow or
		// change from here until the spawn. The same holds for argv and its strings, and both
		// arrays need the closing null.
		std::vector<char *> env;
		for (std::string &entry : environment)
			env.push_back(entry.data());
		env.push_back(nullptr);
		std::vector<std::string> all = {program.string()};
		all.insert(all.end(), arguments.begin(), arguments.end());
		std::vector<char *> argv;
		for (std::string &argument : all)
			argv.push_back(argument.data());
		argv.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
		if (stdout_fd >= 0)
			posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
		// File actions run in the order they were added: the file is opened as stdout first, then
		// stderr is made a copy of it, so both share one file offset. Given together with a pipe,
		// the terminal file wins.
		if (!terminal_file.empty()) {
			posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal_file.c_str(),
							 O_WRONLY | O_CREAT | O_TRUNC, 0600);
			posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
		}
		pid_t child = -1;
		EXPECT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
		posix_spawn_file_actions_destroy(&actions);
		return child;
	}

	// The exit code, or -1 when the process did not exit by itself before the deadline.
	int WaitForExit(pid_t child)
	{
		int status = 0;
		// With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, which
		// also reaps it and fills in the status.
		const bool exited = vuk_test::wait_until([&]() { return waitpid(child, &status, WNOHANG) == child; },
							 vuk64_deadline);
		if (!exited) {
			// The stacks must be taken before the kill, while the threads still exist.
			ADD_FAILURE() << "vuk64 did not exit; its threads:\n" << vuk_test::thread_stacks(child);
			kill(child, SIGKILL);
			waitpid(child, &status, 0);
			return -1;
		}
		// Death by a signal also gives -1, so a test expecting 0 after SIGTERM fails if the signal
		// itself killed the program.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	std::string LogText()
	{
		const fs::path logs = root / "config/vuk-studio/logs";
		std::error_code error;
		// The error code keeps a log folder that does not exist yet from throwing, so polling can
		// begin right after the spawn. Only the first entry is read, in no set order, so this
		// suits a configuration that has been started once.
		for (const fs::directory_entry &entry : fs::directory_iterator(logs, error)) {
			std::ifstream file(entry.path());
			std::stringstream text;
			text << file.rdbuf();
			return text.str();
		}
		return {};
	}

	// Must stay declared before root, which is a reference into it and is initialized second.
	TempFolder folder{"vuk64-process"};
	const fs::path &root = folder.path;
};

} // namespace

TEST_F(Vuk64Process, PrintsItsVersion)
{
	int out[2];
	ASSERT_EQ(pipe(out), 0);
	const pid_t child = Start({"--version"}, out[1]);
	// The read loop ends only when every write end is closed; with this one left open, it would
	// block after the child's exit.
	close(out[1]);
	std::string printed;
	char buffer[256];
	ssize_t got = 0;
	// The pipe is drained before waiting for the exit, since a child that fills it would block and
	// never end.
	while ((got = read(out[0], buffer, sizeof(buffer))) > 0)
		printed.append(buffer, static_cast<size_t>(got));
	close(out[0]);
	EXPECT_EQ(WaitForExit(child), 0);
	EXPECT_EQ(printed, std::string("VUK Studio - ") + vuk_get_version_string() + "\n");
	EXPECT_FALSE(fs::exists(root / "config/vuk-studio"));
}

TEST_F(Vuk64Process, StartsWithAFreshConfigurationAndEndsOnSigterm)
{
	const pid_t child = Start({});
	// Stops the test before the kill: a pid of -1 there would signal every process this user may
	// signal.
	ASSERT_GT(child, 0);
	const bool started = vuk_test::wait_until(
		[&]() { return LogText().find("==== Startup complete =====") != std::string::npos; }, vuk64_deadline);
	// The signal goes out before the result is checked, so the child is ended and reaped even when
	// the start never completed.
	kill(child, SIGTERM);
	EXPECT_TRUE(started) << LogText();
	EXPECT_EQ(WaitForExit(child), 0);
	// The log is read anew after the exit, so that it includes what the shutdown wrote.
	const std::string log = LogText();
	for (const char *line :
	     {": Portable mode: false\n", ": Browser Hardware Acceleration: true\n", ": Number of memory leaks: 0\n"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	std::ifstream user(root / "config/vuk-studio/user.ini");
	std::stringstream user_text;
	user_text << user.rdbuf();
	EXPECT_NE(user_text.str().find("geometry="), std::string::npos) << "window settings are saved on SIGTERM";
	for (const char *key : {"DockState=", "PreviewEnabled=", "SideDocks=", "DocksLocked="})
		EXPECT_NE(user_text.str().find(key), std::string::npos) << key;
	std::ifstream global(root / "config/vuk-studio/global.ini");
	std::stringstream global_text;
	global_text << global.rdbuf();
	EXPECT_NE(global_text.str().find("LastVersion=536936448"), std::string::npos) << global_text.str();
	// The first collection is made while the start-up holds saving back; the shutdown writes it.
	std::ifstream collection(root / "config/vuk-studio/basic/scenes/Untitled.json");
	std::stringstream collection_text;
	collection_text << collection.rdbuf();
	EXPECT_NE(collection_text.str().find("\"current_scene\": \"Scene\""), std::string::npos)
		<< collection_text.str();

	const size_t encoders = log.find(": Available Encoders:\n");
	ASSERT_NE(encoders, std::string::npos) << log;
	// The search begins at the heading, so an encoder line before the list would not count.
	EXPECT_NE(log.find(": \t- vuk_x264 (x264)\n", encoders), std::string::npos) << log;
	const std::string banner = ": ==== Shutting down ==================================================\n";
	const size_t first = log.find(banner);
	ASSERT_NE(first, std::string::npos) << log;
	EXPECT_EQ(log.find(banner, first + 1), std::string::npos) << "the shutdown runs once";
}

TEST_F(Vuk64Process, AFirstStartReportsNoErrorAndKeepsItsCrashSentinelWhileItRuns)
{
	const fs::path terminal = root / "terminal.txt";
	const pid_t child = Start({}, -1, test_paths::vuk64, terminal);
	ASSERT_GT(child, 0);
	const bool started = vuk_test::wait_until(
		[&]() { return LogText().find("==== Startup complete =====") != std::string::npos; }, vuk64_deadline);
	bool sentinel = false;
	std::error_code error;
	// The folder is looked at before SIGTERM, while the program is still running; a missing folder
	// leaves the flag false.
	for (const fs::directory_entry &entry : fs::directory_iterator(root / "config/vuk-studio/.sentinel", error))
		sentinel = sentinel || entry.is_regular_file();
	kill(child, SIGTERM);
	EXPECT_TRUE(started) << LogText();
	EXPECT_EQ(WaitForExit(child), 0);
	EXPECT_TRUE(sentinel) << "a crash of the first run must be found at the next start";

	std::ifstream file(terminal);
	std::string line;
	while (std::getline(file, line))
		EXPECT_NE(line.rfind("error:", 0), 0u) << line;
}

TEST_F(Vuk64Process, WithoutTheGraphicsModuleTheStartFailsBeforeTheWindowShows)
{
	// A run directory of its own: the program and the core, but no graphics back-end beside them.
	const fs::path built = fs::path(test_paths::vuk64).parent_path();
	// Repeats the build's layout, where data lies two levels above the program's folder.
	const fs::path bin = root / "rundir/bin/64bit";
	fs::create_directories(bin);
	for (const char *file : {"vuk64", "libvuk.so"}) {
		std::error_code error;
		// A hard link keeps the program's path in this folder, where resolving a symlink would
		// lead back to the build. Links cannot cross file systems, so a copy takes over then.
		fs::create_hard_link(built / file, bin / file, error);
		if (error)
			fs::copy_file(built / file, bin / file);
	}
	fs::create_directory_symlink(built.parent_path().parent_path() / "data", root / "rundir/data");

	const pid_t child = Start({}, -1, bin / "vuk64");
	ASSERT_GT(child, 0);
	// The failure is logged, then shown in a modal box that nobody answers here.
	const bool failed = vuk_test::wait_until(
		[&]() {
			return LogText().find("Failed to initialize video:  Graphics module not found") !=
			       std::string::npos;
		},
		vuk64_deadline);
	// SIGKILL cannot be handled or held up by the open box, so the plain waitpid after it returns.
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	EXPECT_TRUE(failed) << LogText();
	EXPECT_EQ(LogText().find("==== Startup complete"), std::string::npos);
}

TEST_F(Vuk64Process, ASigtermWhileAStartBoxIsOpenEndsTheProgramCleanlyAndWritesTheCollection)
{
	struct BoxCase {
		std::string name;
		// Files below vuk-studio/ that make the start show its box, and the log line written just
		// before the box opens.
		std::vector<std::pair<std::string, std::string>> files;
		std::string logged;
	};
	// Selects the profile and the collection named Show, so the start loads the files each case
	// puts there.
	const std::string user = "[Basic]\nProfile=Show\nProfileDir=Show\nSceneCollection=Show\n"
				 "SceneCollectionFile=Show.json\n";
	const BoxCase cases[] = {
		{"Settings File Could Not Be Read Whole",
		 {{"user.ini", user},
		  {"basic/profiles/Show/basic.ini",
		   std::string("[General]\nName=Show\n[Video]\nBaseCX=1280") + '\0' + "\n"}},
		 "holds lines that could not be read"},
		{"Scene Collection Could Not Be Read",
		 {{"user.ini", user}, {"basic/scenes/Show.json", "{\"name\": \"Show\", \"sources\": ["}},
		 "appears to be corrupt"},
	};
	for (const BoxCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Clears the last case's log as well, or LogText could find the awaited line before the
		// new process has written it.
		fs::remove_all(root / "config");
		for (const auto &[name, contents] : c.files) {
			const fs::path path = root / "config/vuk-studio" / name;
			fs::create_directories(path.parent_path());
			// Binary mode and the string's own length carry the null byte into the file. The
			// temporary stream closes at the end of the statement, so the contents are written
			// before the program starts.
			std::ofstream(path, std::ios::binary) << contents;
		}
		const pid_t child = Start({});
		ASSERT_GT(child, 0);
		const bool boxDue = vuk_test::wait_until(
			[&]() { return LogText().find(c.logged) != std::string::npos; }, vuk64_deadline);
		kill(child, SIGTERM);
		EXPECT_TRUE(boxDue) << LogText();
		EXPECT_EQ(WaitForExit(child), 0) << LogText();
		const std::string log = LogText();
		EXPECT_NE(log.find(": ==== Shutting down ====="), std::string::npos) << log;
		std::ifstream collection(root / "config/vuk-studio/basic/scenes/Show.json");
		std::stringstream collection_text;
		collection_text << collection.rdbuf();
		// Neither case supplies this key: the first has no collection file and the second a
		// truncated one without it. Finding it shows that the program wrote the file.
		EXPECT_NE(collection_text.str().find("\"current_scene\""), std::string::npos) << collection_text.str();
	}
}
