// Gives each test process folders and an object namespace of its own before anything runs: the
// registry store, the user configuration folder and the video queue's name are per process.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestSession {
	TestSession()
	{
		// A child that a test starts shares its parent's session.
		if (std::getenv("VUK_OBJECT_NAMESPACE"))
			return;
		const std::string id = "vuk-vcam-test-" + std::to_string(getpid());
		folder = std::filesystem::temp_directory_path() / id;
		std::filesystem::remove_all(folder);
		std::filesystem::create_directories(folder / "config");
		setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
		setenv("VUK_REGISTRY_DIR", (folder / "registry").c_str(), 1);
		setenv("VUK_OBJECT_NAMESPACE", id.c_str(), 1);
	}
	~TestSession()
	{
		std::error_code ignored;
		if (!folder.empty())
			std::filesystem::remove_all(folder, ignored);
	}
	std::filesystem::path folder;
};

const TestSession session;

} // namespace
