// The front end's test fixture. Each test gets its own XDG_CONFIG_HOME and XDG_RUNTIME_DIR, a
// run directory whose bin/64bit is the working folder, LANG=C.UTF-8, Qt's offscreen platform
// (unless one was chosen), fresh start-up options and a scripted dialog provider. The
// application object is made on request, once per test.
#pragma once

#include "app/vuk-app.hpp"
#include "support/frontend/scripted-dialog-provider.hpp"
#include "support/frontend/temp-folder.hpp"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <memory>
#include <string>

class FrontendTest : public ::testing::Test {
      protected:
	void SetUp() override;
	void TearDown() override;

	// Makes the application object; Qt's default locale is en_US for a fixed sort order.
	VUKApp &StartApp();
	// Makes the application object and runs its configuration start-up.
	VUKApp &StartAppInit();
	void StopApp();
	// Links the build's graphics back-end, its effects and the plug-in modules into the run
	// directory, so that the main window's start-up can run through.
	void LinkRuntimeModules();
	// Writes a file below the test's root, making its folders.
	void WriteFile(const std::filesystem::path &path, const std::string &contents);
	std::string ReadFile(const std::filesystem::path &path) const;

	std::filesystem::path root;
	std::filesystem::path config_home;   // XDG_CONFIG_HOME
	std::filesystem::path studio_config; // config_home / "vuk-studio"
	std::filesystem::path run_dir;       // holds bin/64bit and data/vuk-studio
	std::filesystem::path bin_dir;       // the working folder
	ScriptedDialogProvider *dialogs = nullptr;
	std::unique_ptr<VUKApp> app;

      private:
	std::unique_ptr<TempFolder> folder;
	std::filesystem::path previous_directory;
	std::unique_ptr<DialogProvider> previous_provider;
};

// Failures show Qt strings as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
	*os << '"' << text.toStdString() << '"';
}
