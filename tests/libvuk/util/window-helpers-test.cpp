#include "libvuk/util/bmem.h"
#include "libvuk/util/window-helpers-internal.hpp"
#include "libvuk/util/window-helpers.h"
#include "tests/libvuk/vuk-data-test-support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
// After gtest: Xlib defines None and other plain names as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vuk_window;

namespace {

struct identity {
	std::string cls, title, exe;
};

identity decode(const std::string &text)
{
	char *cls, *title, *exe;
	ms_build_window_strings(text.c_str(), &cls, &title, &exe);
	identity out = {cls ? cls : "(null)", title ? title : "(null)", exe ? exe : "(null)"};
	bfree(cls);
	bfree(title);
	bfree(exe);
	return out;
}

} // namespace

TEST(WindowIdentity, EncodesHashesBeforeColons)
{
	struct Case {
		const char *plain, *encoded;
	};
	const Case cases[] = {
		{"plain", "plain"}, {"a:b", "a#3Ab"}, {"#", "#22"},
		{"#3A", "#223A"},   {"#22", "#2222"}, {"C:\\#1: x", "C#3A\\#221#3A x"},
		{"", ""},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(encode_part(c.plain), c.encoded) << c.plain;
		EXPECT_EQ(decode_part(c.encoded), c.plain) << c.encoded;
	}
}

TEST(WindowIdentity, BuildsTheThreePartsBack)
{
	struct Case {
		const char *title, *cls, *exe;
	};
	const Case cases[] = {
		{"Title: with #colon", "Class#1", "app.exe"},
		{"a:b:c", "::", "#3A#22"},
		{"x", "y", "z"},
	};
	for (const Case &c : cases) {
		identity back = decode(encode_identity(c.title, c.cls, c.exe));
		EXPECT_EQ(back.title, c.title);
		EXPECT_EQ(back.cls, c.cls);
		EXPECT_EQ(back.exe, c.exe);
	}

	identity empty_title = decode(":Class:exe:ignored");
	EXPECT_EQ(empty_title.title, "(null)");
	EXPECT_EQ(empty_title.cls, "Class");
	EXPECT_EQ(empty_title.exe, "exe");
	identity too_few = decode("only:two");
	EXPECT_EQ(too_few.title, "(null)");
	EXPECT_EQ(too_few.cls, "(null)");
	EXPECT_EQ(decode("").exe, "(null)");
}

TEST(WindowIdentity, RatesAgainstPriorityClassAndFlags)
{
	struct Case {
		window_priority priority;
		bool uwp, generic;
		const char *have_class, *have_title, *have_exe;
		int rating;
	};
	// The stored identity is always class "Cls", title "Title", exe "app".
	const Case cases[] = {
		{WINDOW_PRIORITY_CLASS, false, false, "cls", "title", "APP", 0},
		{WINDOW_PRIORITY_CLASS, false, false, "Cls", "Other", "app", 1},
		{WINDOW_PRIORITY_CLASS, false, false, "Cls", "Title", "other", 0x1000},
		{WINDOW_PRIORITY_CLASS, false, false, "Cls", "Other", "other", 0x1001},
		{WINDOW_PRIORITY_CLASS, false, false, "Else", "Title", "app", kNoMatch},
		{WINDOW_PRIORITY_CLASS, false, true, "Else", "Title", "other", 0}, // generic: by title
		{WINDOW_PRIORITY_CLASS, false, true, "Cls", "Other", "app", kNoMatch},
		{WINDOW_PRIORITY_TITLE, false, false, "Else", "Title", "other", 0},
		{WINDOW_PRIORITY_TITLE, false, false, "Cls", "Other", "app", kNoMatch},
		{WINDOW_PRIORITY_EXE, false, false, "Else", "Other", "app", 1},
		{WINDOW_PRIORITY_EXE, false, false, "Cls", "Title", "other", kNoMatch},
		{WINDOW_PRIORITY_EXE, true, false, "Else", "Title", "other", kNoMatch},
		{WINDOW_PRIORITY_EXE, true, false, "Else", "Title", "app", 0},
		{WINDOW_PRIORITY_CLASS, true, false, "Else", "Title", "other", 0},
		{WINDOW_PRIORITY_CLASS, true, false, "Cls", "Other", "app", kNoMatch},
		{static_cast<window_priority>(3), false, false, "Cls", "Title", "app", kNoMatch},
	};
	for (const Case &c : cases)
		EXPECT_EQ(rate_identity(c.priority, "Cls", "Title", "app", c.uwp, c.generic, c.have_class, c.have_title,
					c.have_exe),
			  c.rating)
			<< c.priority << " " << c.have_class << " " << c.have_title << " " << c.have_exe;
}

TEST(WindowIdentity, KnowsInternalExecutablesAndGenericClasses)
{
	EXPECT_TRUE(is_internal_executable("SearchApp.exe"));
	EXPECT_TRUE(is_internal_executable("WindowsInternal.ComposableShell.Experiences.TextInput.InputApp.exe"));
	EXPECT_FALSE(is_internal_executable("searchapp.exe.bak"));
	EXPECT_FALSE(is_internal_executable("explorer.exe"));
	EXPECT_TRUE(is_generic_class("Chrome_WidgetWin_1"));
	EXPECT_TRUE(is_generic_class("sdl_app"));
	EXPECT_FALSE(is_generic_class("Qt6QWindow"));
	EXPECT_FALSE(is_generic_class(nullptr));
}

TEST(WindowIdentity, KeepsAClosedWindowAsADisabledEntryOnce)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *list = vuk_properties_add_list(props, "window", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(list, "", "");
	vuk_property_list_add_string(list, "[other]: open", "open:Cls:other");
	data_ptr settings;
	vuk_data_set_string(settings, "window", encode_identity("Gone: now", "Cls", "app").c_str());

	EXPECT_TRUE(ms_check_window_property_setting(props, list, settings, "window", 1));
	ASSERT_EQ(vuk_property_list_item_count(list), 3u);
	EXPECT_STREQ(vuk_property_list_item_name(list, 1), "[app]: Gone: now");
	EXPECT_STREQ(vuk_property_list_item_string(list, 1), "Gone#3A now:Cls:app");
	EXPECT_TRUE(vuk_property_list_item_disabled(list, 1));
	EXPECT_FALSE(ms_check_window_property_setting(props, list, settings, "window", 1));
	EXPECT_EQ(vuk_property_list_item_count(list), 3u);

	vuk_data_set_string(settings, "window", "");
	EXPECT_FALSE(ms_check_window_property_setting(props, list, settings, "window", 0));
	EXPECT_FALSE(ms_check_window_property_setting(props, list, settings, "missing", 0));
	vuk_properties_destroy(props);
}

TEST(WindowHelpers, WithoutADisplayThereAreNoWindows)
{
	const char *saved = getenv("DISPLAY");
	std::string previous = saved ? saved : "";
	unsetenv("DISPLAY");
	vuk_properties *props = vuk_properties_create();
	vuk_property *list = vuk_properties_add_list(props, "w", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	ms_fill_window_list(list, INCLUDE_MINIMIZED, nullptr);
	EXPECT_EQ(vuk_property_list_item_count(list), 0u);
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_TITLE, "c", "t", "e"), 0u);
	EXPECT_EQ(ms_find_window_top_level(INCLUDE_MINIMIZED, WINDOW_PRIORITY_TITLE, "c", "t", "e"), 0u);
	vuk_properties_destroy(props);
	if (saved)
		setenv("DISPLAY", previous.c_str(), 1);
}

namespace {

// The test's own X client, loaded like the library loads it.
struct test_x11 {
	void *library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
	template <typename F> F get(const char *name) { return reinterpret_cast<F>(dlsym(library, name)); }
};

// Returns once the child has replaced its image, so /proc/<pid>/exe names the new program.
pid_t spawn_helper(const std::vector<const char *> &argv, int stdout_fd = -1)
{
	int exec_done[2];
	if (pipe2(exec_done, O_CLOEXEC) != 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		close(exec_done[0]);
		if (stdout_fd >= 0)
			dup2(stdout_fd, STDOUT_FILENO);
		std::vector<char *> args;
		for (const char *arg : argv)
			args.push_back(const_cast<char *>(arg));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	close(exec_done[1]);
	char ignored;
	while (read(exec_done[0], &ignored, 1) < 0 && errno == EINTR) {
	}
	close(exec_done[0]);
	return pid;
}

class WindowHelpersX11 : public ::testing::Test {
      protected:
	static inline pid_t server = -1, sleeper = -1, tailer = -1;
	static inline std::string display_name;
	static inline test_x11 x;
	static inline Display *display = nullptr;

	static void SetUpTestSuite()
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		std::string fd = std::to_string(fds[1]);
		server = spawn_helper(
			{"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24"});
		close(fds[1]);
		char buffer[32] = {};
		ssize_t got = read(fds[0], buffer, sizeof(buffer) - 1);
		close(fds[0]);
		if (got <= 0)
			return;
		display_name = ":" + std::string(buffer, strcspn(buffer, "\n"));
		sleeper = spawn_helper({"sleep", "600"});
		tailer = spawn_helper({"tail", "-f", "/dev/null"});
		display = x.get<Display *(*)(const char *)>("XOpenDisplay")(display_name.c_str());
	}

	static void TearDownTestSuite()
	{
		if (display)
			x.get<int (*)(Display *)>("XCloseDisplay")(display);
		for (pid_t pid : {tailer, sleeper, server}) {
			if (pid > 0) {
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
	}

	void SetUp() override
	{
		if (!display)
			GTEST_SKIP() << "no Xvfb";
		setenv("DISPLAY", display_name.c_str(), 1);
	}

	void TearDown() override
	{
		for (Window window : created)
			x.get<int (*)(Display *, Window)>("XDestroyWindow")(display, window);
		sync();
	}

	void sync() { x.get<int (*)(Display *, Bool)>("XSync")(display, False); }

	Atom atom(const char *name)
	{
		return x.get<Atom (*)(Display *, const char *, Bool)>("XInternAtom")(display, name, False);
	}

	void set_property(Window window, Atom name, Atom type, int format, const void *data, int count)
	{
		x.get<int (*)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int)>("XChangeProperty")(
			display, window, name, type, format, PropModeReplace, static_cast<const unsigned char *>(data),
			count);
	}

	Window make_window(const std::string &title, const std::string &cls, long pid, bool map = true,
			   Window parent = 0)
	{
		auto create = x.get<Window (*)(Display *, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
					       unsigned long)>("XCreateSimpleWindow");
		Window root = x.get<Window (*)(Display *)>("XDefaultRootWindow")(display);
		Window window = create(display, parent ? parent : root, 0, 0, 100, 80, 0, 0, 0);
		set_property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, title.data(), (int)title.size());
		std::string wm_class = "instance";
		wm_class.push_back('\0');
		wm_class += cls;
		wm_class.push_back('\0');
		set_property(window, XA_WM_CLASS, XA_STRING, 8, wm_class.data(), (int)wm_class.size());
		if (pid)
			set_property(window, atom("_NET_WM_PID"), XA_CARDINAL, 32, &pid, 1);
		if (map)
			x.get<int (*)(Display *, Window)>("XMapWindow")(display, window);
		if (!parent)
			created.push_back(window);
		sync();
		return window;
	}

	std::vector<std::string> listed(window_search_mode mode)
	{
		vuk_properties *props = vuk_properties_create();
		vuk_property *list =
			vuk_properties_add_list(props, "w", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
		ms_fill_window_list(list, mode, nullptr);
		std::vector<std::string> out;
		for (size_t i = 0; i < vuk_property_list_item_count(list); i++)
			out.push_back(std::string(vuk_property_list_item_name(list, i)) + " = " +
				      vuk_property_list_item_string(list, i));
		vuk_properties_destroy(props);
		return out;
	}

	std::vector<Window> created;
};

} // namespace

TEST_F(WindowHelpersX11, ListsCapturableWindowsWithTheirIdentity)
{
	make_window("Editor: notes #1", "TextEditor", sleeper);
	make_window("Own window", "Mine", getpid());
	make_window("Hidden", "Unmapped", sleeper, false);
	Window dock = make_window("Panel", "Dock", sleeper);
	Atom dock_type = atom("_NET_WM_WINDOW_TYPE_DOCK");
	set_property(dock, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, &dock_type, 1);
	Window minimized = make_window("Minimized", "Small", tailer);
	long iconic[2] = {IconicState, 0};
	set_property(minimized, atom("WM_STATE"), atom("WM_STATE"), 32, iconic, 2);
	sync();

	EXPECT_EQ(listed(INCLUDE_MINIMIZED),
		  (std::vector<std::string>{"[sleep]: Editor: notes #1 = Editor#3A notes #221:TextEditor:sleep",
					    "[tail]: Minimized = Minimized:Small:tail"}));
	EXPECT_EQ(listed(EXCLUDE_MINIMIZED),
		  (std::vector<std::string>{"[sleep]: Editor: notes #1 = Editor#3A notes #221:TextEditor:sleep"}));
}

TEST_F(WindowHelpersX11, ReadsTheFactsOfAWindow)
{
	Window window = make_window("Title", "Klass", tailer);
	struct dstr text;
	dstr_init(&text);
	EXPECT_TRUE(ms_get_window_exe(&text, window));
	EXPECT_STREQ(text.array, "tail");
	ms_get_window_title(&text, window);
	EXPECT_STREQ(text.array, "Title");
	ms_get_window_class(&text, window);
	EXPECT_STREQ(text.array, "Klass");
	EXPECT_FALSE(ms_is_uwp_window(window));

	Window anonymous = make_window("", "", 0);
	dstr_copy(&text, "kept");
	ms_get_window_title(&text, anonymous);
	EXPECT_STREQ(text.array, "kept");
	EXPECT_TRUE(ms_get_window_exe(&text, anonymous));
	EXPECT_STREQ(text.array, "unknown");
	EXPECT_FALSE(ms_get_window_exe(&text, make_window("Mine", "Mine", getpid())));
	dstr_free(&text);
}

TEST_F(WindowHelpersX11, FindsTheBestMatch)
{
	Window editor = make_window("Shared", "Other", sleeper);
	Window own = make_window("Shared", "Chrome_WidgetWin_1", getpid());
	(void)own;

	// A generic class falls back to the title.
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "Chrome_WidgetWin_1", "Shared", "x"),
		  editor);
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "Nothing", "Shared", "sleep"), 0u);
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_EXE, "Nothing", "Renamed", "sleep"), editor);
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_TITLE, nullptr, "Shared", "sleep"), 0u);
	EXPECT_EQ(ms_find_window_top_level(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "other", "shared", "sleep"),
		  editor);

	// A better rating later in the walk wins over an earlier partial match.
	Window exact = make_window("Exact", "Other", sleeper);
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "Other", "Exact", "sleep"), exact);
	EXPECT_EQ(ms_find_window_top_level(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "Other", "Exact", "sleep"), exact);
}

TEST_F(WindowHelpersX11, ListsASplitApplicationUnderItsContentWindow)
{
	Window frame = make_window("Frame", "ApplicationFrameWindow", sleeper);
	Window content = make_window("Calculator", "Windows.UI.Core.CoreWindow", tailer, true, frame);
	sync();
	EXPECT_TRUE(ms_is_uwp_window(frame));
	EXPECT_EQ(ms_get_uwp_actual_window(frame), content);
	EXPECT_EQ(listed(INCLUDE_MINIMIZED),
		  std::vector<std::string>{"[tail]: Calculator = Calculator:Windows.UI.Core.CoreWindow:tail"});
	EXPECT_EQ(ms_find_window(INCLUDE_MINIMIZED, WINDOW_PRIORITY_CLASS, "Windows.UI.Core.CoreWindow", "Calculator",
				 "tail"),
		  content);
}
