// The system information record over Linux.
#include "app/system-info.hpp"

#include "support/frontend/temp-folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder in which it builds the small file trees that the functions
// read in place of the real system folders.
class SystemInfo : public ::testing::Test {
      protected:
	void Write(const fs::path &path, const std::string &text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path) << text;
	}
	TempFolder folder{"vuk-system-info"};
	// A reference into folder, so folder must be declared before it: members are initialised in
	// the order of declaration.
	const fs::path &root = folder.path;
};

} // namespace

TEST_F(SystemInfo, AdaptersComeFromTheCardsOnPciDevices)
{
	// A folder that cannot be found gives no list, while one without graphics cards gives an empty
	// list, as the next step shows.
	EXPECT_EQ(GetGpuList((root / "missing").string()), std::nullopt);

	const fs::path drm = root / "drm";
	// A connector (card0-HDMI-A-1) and a render node (renderD128) sit beside the cards and must
	// not be counted as adapters.
	fs::create_directories(drm / "card0-HDMI-A-1");
	fs::create_directories(drm / "renderD128");
	const auto none = GetGpuList(drm.string());
	ASSERT_TRUE(none.has_value());
	EXPECT_TRUE(none->empty());

	// The ids are hexadecimal text with a line feed at the end; both the prefix and the line feed
	// have to be coped with.
	Write(drm / "card0/device/vendor", "0x1002\n");
	Write(drm / "card0/device/device", "0x73bf\n");
	Write(drm / "card0/device/mem_info_vram_total", "17163091968\n");
	Write(root / "drivers/amdgpu/module/version", "6.1.0\n");
	// The driver is reached through this link: its target's name, amdgpu, becomes the model, and
	// module/version below it gives the driver version.
	fs::create_directory_symlink(root / "drivers/amdgpu", drm / "card0/device/driver");
	const auto gpus = GetGpuList(drm.string());
	ASSERT_TRUE(gpus.has_value());
	ASSERT_EQ(gpus->size(), 1u);
	const GoLiveGpu &gpu = gpus->front();
	EXPECT_EQ(gpu.model, "amdgpu");
	EXPECT_EQ(gpu.vendor_id, 0x1002u);
	EXPECT_EQ(gpu.device_id, 0x73bfu);
	EXPECT_EQ(gpu.dedicated_video_memory, 17163091968ull);
	EXPECT_EQ(gpu.driver_version, "6.1.0");
}

TEST_F(SystemInfo, SystemPartFromTheKernelAndOsRelease)
{
	Write(root / "os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
	// The kernel release is split after its second number: 6.1.44-13-amd64 gives version 6.1 and
	// build 44, and what follows the dash is dropped.
	const GoLiveSystem system = SystemFromRelease("6.1.44-13-amd64", (root / "os-release").string(), "x86_64");
	EXPECT_EQ(system.name, "Linux");
	EXPECT_EQ(system.version, "6.1");
	EXPECT_EQ(system.build, 44);
	EXPECT_EQ(system.release, "12");
	EXPECT_EQ(system.bits, 64);
	EXPECT_FALSE(system.arm);
	EXPECT_FALSE(system.armEmulation);

	// Two numbers only, so the build is 0. The missing release file gives "unavailable" instead of
	// an error.
	const GoLiveSystem unknown = SystemFromRelease("6.18", (root / "none").string(), "aarch64");
	EXPECT_EQ(unknown.version, "6.18");
	EXPECT_EQ(unknown.build, 0);
	EXPECT_EQ(unknown.release, "unavailable");
	EXPECT_TRUE(unknown.arm);
}

TEST_F(SystemInfo, FillsTheRecordWithoutGamingFeatures)
{
	GoLiveCapabilities capabilities;
	// Set beforehand so that the last check shows the call clears it and does not merely leave it
	// empty.
	capabilities.gaming_features = GoLiveGamingFeatures{};
	FillSystemInfo(capabilities);
	EXPECT_GT(capabilities.cpu.logical_cores, 0);
	EXPECT_GT(capabilities.memory.total, 0u);
	EXPECT_EQ(capabilities.system.name, "Linux");
	EXPECT_FALSE(capabilities.gaming_features.has_value());
}
