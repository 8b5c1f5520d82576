// The command line, the marker files and the restart arguments.
#include "app/startup-options.hpp"

#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

namespace {

// One command line with its outcome. The arguments begin with the program name, and expected is a
// complete set of options, so an option that should have kept its default is caught as well.
struct OptionsCase {
	std::vector<std::string> arguments;
	StartupAction action;
	StartupOptions expected;
};

// Builds an expected value from the defaults plus one change. The lambdas passed in must not
// capture anything, since only then do they convert to a plain function pointer.
StartupOptions with(void (*change)(StartupOptions &))
{
	StartupOptions options;
	change(options);
	return options;
}

// Compares field by field so that a failure names the option, while the label gives the command
// line. An option added to StartupOptions goes unchecked until it gets a line here.
void expect_same(const StartupOptions &actual, const StartupOptions &expected, const std::string &label)
{
	EXPECT_EQ(actual.multiInstance, expected.multiInstance) << label;
	EXPECT_EQ(actual.portableMode, expected.portableMode) << label;
	EXPECT_EQ(actual.verboseLog, expected.verboseLog) << label;
	EXPECT_EQ(actual.safeMode, expected.safeMode) << label;
	EXPECT_EQ(actual.onlyBundledPlugins, expected.onlyBundledPlugins) << label;
	EXPECT_EQ(actual.alwaysOnTop, expected.alwaysOnTop) << label;
	EXPECT_EQ(actual.unfilteredLog, expected.unfilteredLog) << label;
	EXPECT_EQ(actual.startStreaming, expected.startStreaming) << label;
	EXPECT_EQ(actual.startRecording, expected.startRecording) << label;
	EXPECT_EQ(actual.startReplayBuffer, expected.startReplayBuffer) << label;
	EXPECT_EQ(actual.startVirtualCam, expected.startVirtualCam) << label;
	EXPECT_EQ(actual.startCollection, expected.startCollection) << label;
	EXPECT_EQ(actual.startProfile, expected.startProfile) << label;
	EXPECT_EQ(actual.startScene, expected.startScene) << label;
	EXPECT_EQ(actual.minimizeToTray, expected.minimizeToTray) << label;
	EXPECT_EQ(actual.studioMode, expected.studioMode) << label;
	EXPECT_EQ(actual.allowOpenGL, expected.allowOpenGL) << label;
	EXPECT_EQ(actual.disableUpdater, expected.disableUpdater) << label;
	EXPECT_EQ(actual.disableMissingFilesCheck, expected.disableMissingFilesCheck) << label;
	EXPECT_EQ(actual.steamMode, expected.steamMode) << label;
}

} // namespace

TEST(StartupOptions, ReadsTheCommandLine)
{
	// Besides the plain cases, the rows fix how odd input is read. Unknown arguments and other
	// letter case, such as --MULTI or -M, are passed over and the rest is still read: --steam
	// after them takes effect.
	const OptionsCase cases[] = {
		{{"vuk64"}, StartupAction::Run, {}},
		{{"vuk64", "-m", "-p"}, StartupAction::Run, with([](StartupOptions &o) {
			 o.multiInstance = true;
			 o.portableMode = true;
		 })},
		{{"vuk64", "--multi", "--portable", "--verbose", "--safe-mode", "--only-bundled-plugins",
		  "--always-on-top", "--unfiltered_log"},
		 StartupAction::Run,
		 with([](StartupOptions &o) {
			 o.multiInstance = o.portableMode = o.verboseLog = o.safeMode = true;
			 o.onlyBundledPlugins = o.alwaysOnTop = o.unfilteredLog = true;
		 })},
		{{"vuk64", "--startstreaming", "--startrecording", "--startreplaybuffer", "--startvirtualcam",
		  "--minimize-to-tray", "--studio-mode", "--allow-opengl", "--disable-updater",
		  "--disable-missing-files-check", "--steam"},
		 StartupAction::Run,
		 with([](StartupOptions &o) {
			 o.startStreaming = o.startRecording = o.startReplayBuffer = o.startVirtualCam = true;
			 o.minimizeToTray = o.studioMode = o.allowOpenGL = o.disableUpdater = true;
			 o.disableMissingFilesCheck = o.steamMode = true;
		 })},
		{{"vuk64", "--collection", "Shows", "--profile", "Live", "--scene", "Intro"},
		 StartupAction::Run,
		 with([](StartupOptions &o) {
			 // Each of these options takes the argument that follows it as its value.
			 o.startCollection = "Shows";
			 o.startProfile = "Live";
			 o.startScene = "Intro";
		 })},
		{{"vuk64", "--scene", "First", "--scene", "Second"}, StartupAction::Run, with([](StartupOptions &o) {
			 // When an option is repeated the last value wins.
			 o.startScene = "Second";
		 })},
		{{"vuk64", "--verbose", "--collection"}, StartupAction::Run, with([](StartupOptions &o) {
			 // --collection stands last and has no value to take. It is ignored, startCollection
			 // keeps its default, and the result is still Run with --verbose applied.
			 o.verboseLog = true;
		 })},
		{{"vuk64", "--value-of-nothing", "--MULTI", "-M", "--steam"},
		 StartupAction::Run,
		 with([](StartupOptions &o) { o.steamMode = true; })},
		{{"vuk64", "--profile", "--multi"}, StartupAction::Run, with([](StartupOptions &o) {
			 // The following argument is taken as the value even when it looks like an option: the
			 // profile becomes "--multi" and multiInstance stays false.
			 o.startProfile = "--multi";
		 })},
		{{"vuk64", "--portable", "--help"}, StartupAction::ShowHelp, with([](StartupOptions &o) {
			 // Asking for help changes the action but does not undo options read before it.
			 o.portableMode = true;
		 })},
		{{"vuk64", "-h"}, StartupAction::ShowHelp, {}},
		{{"vuk64", "--version"}, StartupAction::ShowVersion, {}},
		{{"vuk64", "-V"}, StartupAction::ShowVersion, {}},
	};
	for (const OptionsCase &c : cases) {
		std::string label;
		for (const std::string &argument : c.arguments)
			label += argument + " ";
		// Fresh options for each row, since the parser writes into the object it is given and
		// settings would otherwise carry over.
		StartupOptions options;
		EXPECT_EQ(ParseStartupOptions(options, c.arguments), c.action) << label;
		expect_same(options, c.expected, label);
	}
}

TEST(StartupOptions, HelpTextListsTheOptionsWithBlankLinesBetweenGroups)
{
	const std::string help = StartupHelpText();
	// The match must be at position 0, so this fixes the first line, the blank line after its
	// group and the start of the next group.
	EXPECT_EQ(help.rfind("--help, -h: Get list of available commands.\n\n--startstreaming:", 0), 0u);
	EXPECT_NE(
		help.find("--multi, -m: Don't warn when launching multiple instances.\n\n--safe-mode: Run in Safe Mode "
			  "(disables third-party plugins, scripting, and WebSockets).\n"),
		std::string::npos);
	EXPECT_NE(help.find("--disable-updater: Disable built-in updater (Windows/Mac only)\n\n"), std::string::npos);
	const std::string end = "--disable-missing-files-check: Disable the missing files dialog which can appear on "
				"startup.\n\n";
	// Must hold before the subtraction below: sizes are unsigned, so a help text shorter than its
	// expected end would wrap round to a huge start position.
	ASSERT_GE(help.size(), end.size());
	EXPECT_EQ(help.substr(help.size() - end.size()), end);
	// Counts the line feeds that end option lines together with those that make blank lines, so
	// adding an option or a group changes this number.
	EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 27);
}

class MarkerFiles : public FrontendTest {};

TEST_F(MarkerFiles, EachGroupSetsItsOptionWhenTheOptionWasNotGiven)
{
	// The pointer to member lets a row name the option its file should set, so one loop serves all
	// three options.
	struct MarkerCase {
		const char *file;
		bool StartupOptions::*flag;
	};
	const MarkerCase cases[] = {
		{"portable_mode", &StartupOptions::portableMode},
		{"vuk_portable_mode", &StartupOptions::portableMode},
		{"portable_mode.txt", &StartupOptions::portableMode},
		{"vuk_portable_mode.txt", &StartupOptions::portableMode},
		{"disable_updater", &StartupOptions::disableUpdater},
		{"disable_updater.txt", &StartupOptions::disableUpdater},
		{"disable_missing_files_check", &StartupOptions::disableMissingFilesCheck},
		{"disable_missing_files_check.txt", &StartupOptions::disableMissingFilesCheck},
	};
	for (const MarkerCase &c : cases) {
		const auto marker = run_dir / c.file;
		// The file is empty on purpose: its presence is what counts, not its contents.
		WriteFile(marker, "");
		StartupOptions options;
		ReadMarkerFiles(options);
		EXPECT_TRUE(options.*c.flag) << c.file;
		// The flags add up as 0 or 1. A sum of 1 together with the check above means that the
		// marker set its own option and neither of the other two.
		const int set_count = options.portableMode + options.disableUpdater + options.disableMissingFilesCheck;
		EXPECT_EQ(set_count, 1) << c.file;
		// Left in place, this marker would also set its option for the next rows, and the
		// untouched check after the loop would fail.
		std::filesystem::remove(marker);
	}
	StartupOptions untouched;
	ReadMarkerFiles(untouched);
	EXPECT_FALSE(untouched.portableMode || untouched.disableUpdater || untouched.disableMissingFilesCheck);
}

TEST_F(MarkerFiles, AMarkerBesideTheWorkingFolderIsNotTheProgramsOwn)
{
	std::filesystem::create_directories(root / "elsewhere/x/y");
	WriteFile(root / "elsewhere/portable_mode", "");
	WriteFile(root / "elsewhere/disable_updater", "");
	// From here the markers are at ../../portable_mode and ../../disable_updater, so a lookup
	// relative to the working folder would find them. Both options staying false shows that the
	// working folder does not decide.
	std::filesystem::current_path(root / "elsewhere/x/y");
	StartupOptions options;
	ReadMarkerFiles(options);
	EXPECT_FALSE(options.portableMode);
	EXPECT_FALSE(options.disableUpdater);
}

TEST(RestartArguments, RemovesEveryCopyOfTheOptionAndKeepsTheOrder)
{
	// The list is shared by the whole process, so the test assigns it in full. Two entries match
	// exactly and are removed; "--Safe-Mode" differs in case and stays.
	restartArguments = {"./vuk64", "--safe-mode", "--scene", "A", "--safe-mode", "--Safe-Mode"};
	EXPECT_EQ(RemoveRestartArgument("--safe-mode"), 2u);
	EXPECT_EQ(restartArguments, (std::vector<std::string>{"./vuk64", "--scene", "A", "--Safe-Mode"}));
	// With no copy left the call returns 0 and is not an error, so it may be repeated.
	EXPECT_EQ(RemoveRestartArgument("--safe-mode"), 0u);
}
