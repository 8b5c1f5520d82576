// The profile's stream service: its file, the default service, the saved file and the module's
// two types.
#include "libvuk/vuk-service.h"
#include "main-window-fixture.hpp"
#include "support/frontend/core-with-modules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Starts a core with its modules and a window on a profile named "Test", whose folder the tests
// fill before they call InitService. They then ask the resulting service for its type, protocol
// and connect data, or look at the files in the folder.
class ServiceLoading : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		LinkRuntimeModules();
		StartCoreWithModules(*app, run_dir / "vuk-plugins/64bit", root / "module-config");
		// The profile's file and the user config's entry naming the profile must both be in place
		// before InitBasicConfig reads them.
		WriteFile(Folder() / "basic.ini", "[General]\nName=Test\n");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());
	}
	void TearDown() override
	{
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	fs::path Folder() const { return studio_config / "basic/profiles/Test"; }

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(ServiceLoading, WithoutAFileTheDefaultServiceIsMadeAndNothingWritten)
{
	ASSERT_TRUE(window->InitService());
	EXPECT_STREQ(vuk_service_get_id(window->GetService()), "rtmp_common");
	EXPECT_STREQ(vuk_service_get_name(window->GetService()), "default_service");
	EXPECT_STREQ(vuk_service_get_protocol(window->GetService()), "RTMP");
	// The default service exists in memory only; making it must not create the file.
	EXPECT_FALSE(fs::exists(Folder() / "service.json"));
}

TEST_F(ServiceLoading, TheFileNamesTheTypeAndTheServerItsProtocol)
{
	WriteFile(Folder() / "service.json",
		  R"({"type": "rtmp_custom", "settings": {"server": "rtmps://127.0.0.1/live", "key": "secret"}})");
	ASSERT_TRUE(window->InitService());
	vuk_service *service = window->GetService();
	EXPECT_STREQ(vuk_service_get_id(service), "rtmp_custom");
	EXPECT_STREQ(vuk_service_get_protocol(service), "RTMPS");
	EXPECT_STREQ(vuk_service_get_connect_info(service, 0), "rtmps://127.0.0.1/live");
	EXPECT_STREQ(vuk_service_get_connect_info(service, 2), "secret");
}

// A file from before, readable by others, ends the owner's alone; so does the backup that keeps it.
TEST_F(ServiceLoading, TheSavedFileAndItsBackupAreTheOwnersAlone)
{
	const fs::path file = Folder() / "service.json";
	const std::string old_text = R"({"type": "rtmp_common", "settings": {"key": "secret"}})";
	WriteFile(file, old_text);
	// Sets mode 0644, so group and others can read the file before it is saved.
	fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
				      fs::perms::others_read);
	ASSERT_TRUE(window->InitService());
	window->SaveService();

	const auto mode_of = [](const fs::path &path) {
		struct stat status = {};
		// Keeps only the permission bits. A file that cannot be examined gives 0, which never
		// equals 0600, so a missing file fails the check.
		return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
	};
	EXPECT_EQ(mode_of(file), 0600u);
	EXPECT_EQ(ReadFile(file), R"({"type":"rtmp_common","settings":{"key":"secret"}})");
	EXPECT_EQ(mode_of(Folder() / "service.json.bak"), 0600u);
	// The backup keeps the old text byte for byte, spaces included, while the new file is written
	// in compact form.
	EXPECT_EQ(ReadFile(Folder() / "service.json.bak"), old_text);
	EXPECT_FALSE(fs::exists(Folder() / "service.json.tmp"));
}
