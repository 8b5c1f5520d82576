// The system information record that the multitrack-video request sends: processor, memory,
// system and display adapters, from /proc, /sys and uname on this platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GoLiveCpu {
	int physical_cores = 0;
	int logical_cores = 0;
	std::optional<uint32_t> speed;
	std::optional<std::string> name;
};

struct GoLiveMemory {
	uint64_t total = 0;
	uint64_t free = 0;
};

struct GoLiveGamingFeatures {
	std::optional<bool> game_bar_enabled;
	std::optional<bool> game_dvr_allowed;
	std::optional<bool> game_dvr_enabled;
	std::optional<bool> game_dvr_bg_recording;
	std::optional<bool> game_mode_enabled;
	std::optional<bool> hags_enabled;
};

struct GoLiveSystem {
	std::string version;
	std::string name;
	int build = 0;
	std::string release;
	std::string revision;
	int bits = 0;
	bool arm = false;
	bool armEmulation = false;
};

struct GoLiveGpu {
	std::string model;
	uint32_t vendor_id = 0;
	uint32_t device_id = 0;
	uint64_t dedicated_video_memory = 0;
	uint64_t shared_system_memory = 0;
	std::optional<std::string> driver_version;
};

struct GoLiveCapabilities {
	GoLiveCpu cpu;
	GoLiveMemory memory;
	std::optional<GoLiveGamingFeatures> gaming_features;
	GoLiveSystem system;
	std::optional<std::vector<GoLiveGpu>> gpu;
};

// The display adapters of the folder's "card<N>" entries that sit on a PCI device; absent
// without the folder.
std::optional<std::vector<GoLiveGpu>> GetGpuList(const std::string &drm_folder = "/sys/class/drm");
// The system part from a kernel release text ("6.1.0-13-amd64") and an os-release file.
GoLiveSystem SystemFromRelease(const std::string &kernel_release, const std::string &os_release_path,
			       const std::string &machine);
void FillSystemInfo(GoLiveCapabilities &capabilities);
