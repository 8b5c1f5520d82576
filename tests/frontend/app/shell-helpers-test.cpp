// The shell helpers over Linux: priorities, the single-instance lock, folders and small texts.
#include "app/shell-helpers.hpp"

#include "app/startup-options.hpp"
#include "app/window-position.hpp"
#include "libvuk/util/program-folder-internal.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the shell helpers against the real process, file system and Qt windows. For the lock, a
// name is chosen by mode and program folder, a path is built from it, and the returned object
// holds the lock for as long as it lives. The tests point the environment to folders below the
// fixture's root and ask a forked child whether it finds the lock taken, since it has to work
// between processes.
class ShellHelpers : public FrontendTest {
      protected:
	void TearDown() override
	{
		if (saved_temporary)
			setenv("TMPDIR", saved_temporary->c_str(), 1);
		else
			unsetenv("TMPDIR");
		FrontendTest::TearDown();
	}
	// The system's temporary folder as one of the test's, without a runtime folder; the private
	// lock folder's name in it.
	std::string UseOwnTemporaryFolder()
	{
		// Copied into a string, because the pointer from getenv may no longer be valid after the
		// setenv below.
		if (const char *value = getenv("TMPDIR"))
			saved_temporary = value;
		// With a runtime folder set, the lock would go there and the temporary folder would not be
		// used.
		unsetenv("XDG_RUNTIME_DIR");
		fs::create_directories(root / "tmp");
		setenv("TMPDIR", (root / "tmp").c_str(), 1);
		// The user's number is part of the name, so each user gets a separate folder.
		return (root / "tmp/vuk-").string() + std::to_string(getuid());
	}
	std::optional<std::string> saved_temporary;

	// Whether a child process finds the lock of the name held.
	bool ChildFindsRunning()
	{
		const pid_t child = fork();
		if (child == 0) {
			bool running = false;
			RunOnceMutex mutex = AcquireRunningMutex(running);
			// _exit leaves at once, so the child runs neither the test framework's nor the
			// fixture's clean-up; its code carries the answer.
			_exit(running ? 1 : 0);
		}
		int status = 0;
		waitpid(child, &status, 0);
		// Only a normal exit with code 1 counts as found, so a crashed child does not.
		return WIFEXITED(status) && WEXITSTATUS(status) == 1;
	}
};

} // namespace

TEST(ShellHelpersPriority, NamesMapToNiceValuesCaseSensitively)
{
	struct PriorityCase {
		const char *name;
		bool known;
		int nice_value;
	};
	const PriorityCase cases[] = {
		{"High", true, -10}, {"AboveNormal", true, -5}, {"Normal", true, 0}, {"BelowNormal", true, 5},
		{"Idle", true, 19},  {"high", false, 0},        {"", false, 0},      {nullptr, false, 0},
	};
	for (const PriorityCase &c : cases) {
		// A value outside the nice range, which must still be there after an unknown name.
		int nice_value = 1234;
		EXPECT_EQ(ProcessPriorityNiceValue(c.name, nice_value), c.known) << (c.name ? c.name : "null");
		EXPECT_EQ(nice_value, c.known ? c.nice_value : 1234) << (c.name ? c.name : "null");
	}
}

TEST_F(ShellHelpers, UnknownPriorityLeavesTheProcessAlone)
{
	errno = 0;
	const int before = getpriority(PRIO_PROCESS, 0);
	SetProcessPriority("high");
	SetProcessPriority(nullptr);
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST_F(ShellHelpers, TheLockIsHeldAcrossProcessesUntilReleased)
{
	// Starts as true, so the call has to write false itself.
	bool running = true;
	{
		RunOnceMutex mutex = AcquireRunningMutex(running);
		EXPECT_TRUE(mutex.held());
		EXPECT_FALSE(running);
		EXPECT_TRUE(fs::exists(root / "runtime/VUKStudioCore.lock"));
		EXPECT_TRUE(ChildFindsRunning());
	}
	// The inner block has ended and with it the lock's owner, so the child can take the lock.
	EXPECT_FALSE(ChildFindsRunning());
}

TEST_F(ShellHelpers, PortableFoldersHaveTheirOwnLock)
{
	startupOptions.portableMode = true;
	const std::string first_name = RunningMutexName();
	EXPECT_EQ(first_name.rfind("VUKStudioPortable", 0), 0u);
	std::string expected = "VUKStudioPortable" + (run_dir / "config").string();
	// Every character of the folder that is no letter or digit becomes an underscore:
	// "/t/run-1/config" ends up as "VUKStudioPortable_t_run_1_config". The cast is needed because
	// isalnum is undefined for negative char values.
	for (size_t i = std::string("VUKStudioPortable").size(); i < expected.size(); i++)
		if (!std::isalnum(static_cast<unsigned char>(expected[i])))
			expected[i] = '_';
	EXPECT_EQ(first_name, expected);

	bool running = true;
	RunOnceMutex mutex = AcquireRunningMutex(running);
	EXPECT_FALSE(running);
	EXPECT_TRUE(ChildFindsRunning());

	const fs::path second = root / "second/bin/64bit";
	fs::create_directories(second);
	// Another copy of the program, in a run folder of its own.
	os_set_program_folder_for_tests((second.string() + "/").c_str());
	// The first lock is still held, but the child inherits the new program folder and so asks for
	// another name.
	EXPECT_NE(RunningMutexName(), first_name);
	EXPECT_FALSE(ChildFindsRunning());
	// Without portable mode the name is the common one, which nobody holds here.
	startupOptions.portableMode = false;
	EXPECT_FALSE(ChildFindsRunning());
}

TEST_F(ShellHelpers, LockFileLivesInTheRuntimeFolderOrAPrivateTemporaryFolder)
{
	EXPECT_EQ(RunningMutexPath("VUKStudioCore"), (root / "runtime/VUKStudioCore.lock").string());
	const std::string folder = UseOwnTemporaryFolder();
	// Asking for the path also creates the folder, which the checks below rely on.
	EXPECT_EQ(RunningMutexPath("VUKStudioCore"), folder + "/VUKStudioCore.lock");
	struct stat status = {};
	// lstat does not follow links, so a link to a folder would not pass as a folder.
	ASSERT_EQ(lstat(folder.c_str(), &status), 0);
	EXPECT_TRUE(S_ISDIR(status.st_mode));
	EXPECT_EQ(status.st_uid, getuid());
	EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ShellHelpers, APrivateLockFolderThatOthersCouldReachIsRefused)
{
	const std::string folder = UseOwnTemporaryFolder();
	// A link planted under the name, then a folder others may write to.
	fs::create_directories(root / "planted");
	fs::create_directory_symlink(root / "planted", folder);
	// An empty path is the refusal, and the lock then counts as not held.
	EXPECT_EQ(RunningMutexPath("VUKStudioCore"), "");
	bool running = true;
	EXPECT_FALSE(AcquireRunningMutex(running).held());
	// Nothing may have been written through the link either.
	EXPECT_FALSE(fs::exists(root / "planted/VUKStudioCore.lock"));
	fs::remove(folder);
	fs::create_directory(folder);
	// Set explicitly, because the process's umask would take rights away from a newly created
	// folder.
	fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
	EXPECT_EQ(RunningMutexPath("VUKStudioCore"), "");
	// The refusal is not remembered: once the name is free, the next call makes a proper folder.
	fs::remove(folder);
	EXPECT_EQ(RunningMutexPath("VUKStudioCore"), folder + "/VUKStudioCore.lock");
}

TEST_F(ShellHelpers, VideoFolderFallsBackToHome)
{
	const fs::path home = root / "home";
	fs::create_directories(home);
	// Both variables are redirected, so the folder settings of the user who runs the tests play no
	// part.
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
	// Each step adds a better choice: first the home folder alone, then an existing Videos, then
	// the configured Films, which wins although Videos is still there.
	EXPECT_EQ(GetDefaultVideoSavePath(), home.string());
	fs::create_directories(home / "Videos");
	EXPECT_EQ(GetDefaultVideoSavePath(), (home / "Videos").string());
	WriteFile(home / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
	fs::create_directories(home / "Films");
	EXPECT_EQ(GetDefaultVideoSavePath(), (home / "Films").string());
}

TEST(ShellHelpersTexts, WindowsOnlyFactsAreAbsent)
{
	EXPECT_EQ(GetWindowsVersion(), 0u);
	EXPECT_FALSE(IsDisplayAffinitySupported());
	EXPECT_TRUE(DisableAudioDucking(true));
}

TEST(ShellHelpersTexts, TaskbarStatusesChooseTheirIcons)
{
	using Icon = std::pair<QString, QString>;
	// No status means a pair of empty texts.
	EXPECT_EQ(TaskbarOverlayIcon(TaskbarOverlayStatus::None), Icon());
	EXPECT_EQ(TaskbarOverlayIcon(TaskbarOverlayStatus::Active), Icon("vuk-active", ":/res/images/active.png"));
	EXPECT_EQ(TaskbarOverlayIcon(TaskbarOverlayStatus::Paused), Icon("vuk-paused", ":/res/images/paused.png"));
}

TEST(ShellHelpersTexts, FormatStringMeasuresAndFormats)
{
	EXPECT_EQ(FormatString(nullptr), "");
	EXPECT_EQ(FormatString("%s %d", "branch", 3), "branch 3");
	// A long result must arrive whole, without being cut at a fixed buffer size.
	EXPECT_EQ(FormatString("%s", std::string(5000, 'y').c_str()).size(), 5000u);
}

class AlwaysOnTop : public FrontendTest {};

TEST_F(AlwaysOnTop, SetsTheStaysOnTopFlagAndKeepsAShownWindowShown)
{
	// Qt needs its application object before the first widget is made.
	StartApp();
	QWidget window;
	SetAlwaysOnTop(&window, true);
	EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
	// Changing the flag must not bring up a window that was hidden.
	EXPECT_FALSE(window.isVisible());
	window.show();
	SetAlwaysOnTop(&window, false);
	EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
	// Qt hides a window when its flags are changed, so the helper has to show it again.
	EXPECT_TRUE(window.isVisible());
}

class WindowPosition : public FrontendTest {};

TEST_F(WindowPosition, IsValidWhereItMeetsAScreen)
{
	StartApp();
	const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
	EXPECT_TRUE(WindowPositionValid(QRect(screen.topLeft(), QSize(100, 100))));
	// right() is the last column inside the screen, so a strip of 11 columns still overlaps, and
	// that is enough.
	EXPECT_TRUE(WindowPositionValid(QRect(screen.right() - 10, screen.top(), 100, 100)));
	EXPECT_FALSE(WindowPositionValid(QRect(screen.right() + 100, screen.bottom() + 100, 100, 100)));
}
