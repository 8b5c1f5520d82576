// How the frontend benchmarks start the program as its own main() does: its command line, the run
// directory's bin folder as the working directory (locale, themes, modules), a configuration
// folder of its own, and Qt's platform.
#pragma once

#include "bench/support/bench-paths.hpp"
#include "bench/support/bench-runner.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vuk_bench {

// A fresh configuration folder, set as the program's XDG folders and removed with the object;
// the path is empty when it could not be made.
struct FreshConfigFolder {
	explicit FreshConfigFolder(const char *name)
	{
		path = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
		if (!mkdtemp(path.data())) {
			path.clear();
			return;
		}
		setenv("XDG_CONFIG_HOME", path.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
	}
	~FreshConfigFolder()
	{
		std::error_code error;
		if (!path.empty())
			std::filesystem::remove_all(path, error);
	}
	FreshConfigFolder(const FreshConfigFolder &) = delete;
	FreshConfigFolder &operator=(const FreshConfigFolder &) = delete;

	std::string path;
};

// Qt allows one application object at a time and the folder's files run in one program: what a
// file keeps across its cases is held here, and released before another application is made.
struct HeldApplication {
	virtual ~HeldApplication() = default;
};

inline std::unique_ptr<HeldApplication> &held_application()
{
	static std::unique_ptr<HeldApplication> held;
	return held;
}

inline void release_held_application()
{
	held_application().reset();
}

// Released after the run, while Qt and the core can still tear down.
inline const bool held_application_released = after_run(release_held_application);

template <typename Held> Held &hold_application()
{
	auto &held = held_application();
	if (auto *current = dynamic_cast<Held *>(held.get()))
		return *current;
	held.reset();
	auto made = std::make_unique<Held>();
	Held &result = *made;
	held = std::move(made);
	return result;
}

enum class BenchDisplay {
	offscreen,
	// The display when there is one (under xvfb-run, say), else offscreen.
	when_present,
};

inline void choose_qt_platform(BenchDisplay display)
{
	if (display == BenchDisplay::offscreen || !getenv("DISPLAY"))
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// The program's application object, made as its main() makes it, from the run directory.
inline std::unique_ptr<VUKApp> make_bench_app(BenchDisplay display)
{
	static int argc = 1;
	static char name[] = "vuk64";
	static char *argv[] = {name, nullptr};
	release_held_application();
	choose_qt_platform(display);
	std::filesystem::current_path(std::filesystem::path(bench_paths::run_dir) / "bin/64bit");
	return std::make_unique<VUKApp>(argc, argv, nullptr);
}

// The program's log lines are dropped, so that they cost nothing in what is timed.
inline void drop_log_lines()
{
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
}

// A bare Qt application on the offscreen platform, for cases that need widgets but no program.
struct OffscreenApplication : HeldApplication {
	OffscreenApplication() : app((choose_qt_platform(BenchDisplay::offscreen), argc), argv) {}

	int argc = 1;
	char name[6] = "bench";
	char *argv[2] = {name, nullptr};
	QApplication app;
};

inline QApplication &application()
{
	return hold_application<OffscreenApplication>().app;
}

} // namespace vuk_bench
