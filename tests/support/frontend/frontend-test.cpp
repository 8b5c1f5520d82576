// The front end's per-test surroundings.
#include "support/frontend/frontend-test.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/profiler.h"
#include "libvuk/util/program-folder-internal.hpp"
#include "support/test-paths.hpp"

#include <QLocale>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder with its own configuration, runtime and run folders, and
// points the environment, working directory and dialog provider at it. SetUp makes no application;
// a test asks for one through StartApp or StartAppInit. TearDown undoes the steps with the
// application first, while its folders and dialogs still exist, and deletes the folder last.
int app_argc = 1;
// Qt refers to argc and argv for as long as the application object lives, so they cannot be locals
// of StartApp.
char app_name[] = "vuk64";
char *app_argv[] = {app_name, nullptr};

} // namespace

void FrontendTest::SetUp()
{
	folder = std::make_unique<TempFolder>("vuk-frontend");
	root = folder->path;
	config_home = root / "config";
	studio_config = config_home / "vuk-studio";
	run_dir = root / "rundir";
	bin_dir = run_dir / "bin/64bit";
	fs::create_directories(config_home);
	fs::create_directories(bin_dir);
	fs::create_directories(root / "runtime");
	// The XDG rules want this folder open to its owner alone, mode 0700.
	fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
	fs::create_directories(run_dir / "data");
	fs::copy(fs::path(test_paths::source_dir) / "data/vuk-studio", run_dir / "data/vuk-studio",
		 fs::copy_options::recursive);

	setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
	setenv("LANG", "C.UTF-8", 1);
	// These three take precedence over LANG for messages, so values from the caller's shell would
	// change the language.
	unsetenv("LANGUAGE");
	unsetenv("LC_ALL");
	unsetenv("LC_MESSAGES");
	// The last 0 keeps a platform already chosen in the environment.
	setenv("QT_QPA_PLATFORM", "offscreen", 0);

	previous_directory = fs::current_path();
	fs::current_path(bin_dir);
	// The program's folder is the run folder's, as vuk64 finds its own in bin/64bit.
	os_set_program_folder_for_tests((bin_dir.string() + "/").c_str());
	startupOptions = StartupOptions();
	restartArguments.clear();
	auto provider = std::make_unique<ScriptedDialogProvider>();
	// Taken before the move below; valid only until TearDown puts the previous provider back.
	dialogs = provider.get();
	previous_provider = SetDialogProvider(std::move(provider));
}

void FrontendTest::TearDown()
{
	StopApp();
	SetDialogProvider(std::move(previous_provider));
	// A test that ended a session leaves the next one its boxes.
	SetDialogsCancelledForShutdown(false);
	std::error_code error;
	// Empty when SetUp stopped before saving it.
	if (!previous_directory.empty())
		fs::current_path(previous_directory, error);
	os_set_program_folder_for_tests(nullptr);
	folder.reset();
}

VUKApp &FrontendTest::StartApp()
{
	// Has to come before the constructor, since some Qt attributes only count if set before the
	// application exists.
	VUKApp::SetCreationAttributes();
	// The new object is built before an old one is released, so call StopApp before starting a
	// second.
	app = std::make_unique<VUKApp>(app_argc, app_argv, nullptr);
	QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
	return *app;
}

VUKApp &FrontendTest::StartAppInit()
{
	StartApp().AppInit();
	return *app;
}

void FrontendTest::StopApp()
{
	app.reset();
}

void FrontendTest::WriteFile(const fs::path &path, const std::string &contents)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string FrontendTest::ReadFile(const fs::path &path) const
{
	std::ifstream file(path, std::ios::binary);
	std::stringstream contents;
	contents << file.rdbuf();
	return contents.str();
}

// Links that exist are kept, so repeated calls do no harm, and parts that were not built are
// skipped.
void FrontendTest::LinkRuntimeModules()
{
	const fs::path built(test_paths::run_dir);
	const std::pair<fs::path, fs::path> links[] = {
		{built / "bin/64bit/libvuk-opengl.so", bin_dir / "libvuk-opengl.so"},
		{built / "data/libvuk", run_dir / "data/libvuk"},
		{built / "data/vuk-plugins", run_dir / "data/vuk-plugins"},
	};
	fs::create_directories(run_dir / "vuk-plugins/64bit");
	// With an error code, a missing plug-in folder gives an empty loop instead of an exception.
	std::error_code error;
	for (const auto &[target, link] : links)
		if (fs::exists(target, error) && !fs::exists(link, error))
			fs::create_symlink(target, link);
	// The browser engine starts only for the tests that load its module themselves.
	for (const fs::directory_entry &module : fs::directory_iterator(built / "vuk-plugins/64bit", error)) {
		const fs::path link = run_dir / "vuk-plugins/64bit" / module.path().filename();
		if (module.path().filename() != "vuk-browser.so" && !fs::exists(link, error))
			fs::create_symlink(module.path(), link);
	}
}
