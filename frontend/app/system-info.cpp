// System facts of the multitrack-video request over Linux.
#include "app/system-info.hpp"

#include "libvuk/util/platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/utsname.h>

namespace fs = std::filesystem;

namespace {

// Gathers the machine facts of a GoLiveCapabilities record from small text files under /proc, /sys
// and /etc, from the platform layer and from uname. FillSystemInfo drives it and hands the display
// adapters to GetGpuList and the system part to SystemFromRelease; both take their paths as
// arguments, so they also work on other folders. The file readers keep no state and raise no
// error: a file that cannot be opened reads as an empty line, which becomes 0 or an absent
// optional further up.
std::string first_line(const fs::path &path)
{
	std::ifstream file(path);
	std::string line;
	std::getline(file, line);
	return line;
}

uint32_t hex_value(const fs::path &path)
{
	// Base 16 also accepts the "0x" prefix: "0x1a2b" gives 6699, and an empty line gives 0.
	return static_cast<uint32_t>(std::strtoul(first_line(path).c_str(), nullptr, 16));
}

// The quoted or bare value of a key of os-release.
std::optional<std::string> os_release_value(const std::string &path, const std::string &key)
{
	std::ifstream file(path);
	std::string line;
	while (std::getline(file, line)) {
		// The "=" belongs to the match, so a search for VERSION does not stop at a VERSION_ID
		// line.
		if (line.rfind(key + "=", 0) != 0)
			continue;
		std::string value = line.substr(key.size() + 1);
		// The length test keeps a lone quote, which is front and back at once, from making size()
		// - 2 wrap around.
		if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
		    value.back() == value.front())
			value = value.substr(1, value.size() - 2);
		return value;
	}
	return std::nullopt;
}

void read_cpu_name_and_speed(GoLiveCpu &cpu)
{
	std::ifstream file("/proc/cpuinfo");
	std::string line;
	while (std::getline(file, line)) {
		// A value starts two characters after the colon. A line that ends at its colon has to be
		// skipped, as substr throws when its start lies past the end.
		const size_t colon = line.find(':');
		if (colon == std::string::npos || colon + 2 > line.size())
			continue;
		const std::string value = line.substr(colon + 2);
		// The text repeats its keys for each processor; the tests on the optionals keep the first
		// name and the first positive speed. A speed of "2399.6" is stored as 2400.
		if (!cpu.name && line.rfind("model name", 0) == 0) {
			cpu.name = value;
		} else if (!cpu.speed && line.rfind("cpu MHz", 0) == 0) {
			if (const double mhz = std::atof(value.c_str()); mhz > 0)
				cpu.speed = static_cast<uint32_t>(mhz + 0.5);
		}
	}
}

} // namespace

std::optional<std::vector<GoLiveGpu>> GetGpuList(const std::string &drm_folder)
{
	std::error_code error;
	if (!fs::is_directory(drm_folder, error))
		return std::nullopt;
	// The whole name must match, so "card0" passes and a connector such as "card0-DP-1" does not.
	const std::regex card(R"(card\d+)");
	std::vector<GoLiveGpu> gpus;
	for (const fs::directory_entry &entry : fs::directory_iterator(drm_folder, error)) {
		const fs::path device = entry.path() / "device";
		if (!std::regex_match(entry.path().filename().string(), card) || !fs::exists(device / "vendor", error))
			continue;
		GoLiveGpu gpu;
		gpu.vendor_id = hex_value(device / "vendor");
		gpu.device_id = hex_value(device / "device");
		// The link's last path component names the driver; a failed read gives an empty path and
		// with it the generic model text.
		const fs::path driver = fs::read_symlink(device / "driver", error);
		gpu.model = driver.empty() ? "PCI display adapter" : driver.filename().string();
		gpu.dedicated_video_memory =
			std::strtoull(first_line(device / "mem_info_vram_total").c_str(), nullptr, 10);
		const std::string version = first_line(device / "driver/module/version");
		if (!version.empty())
			gpu.driver_version = version;
		gpus.push_back(gpu);
	}
	return gpus;
}

GoLiveSystem SystemFromRelease(const std::string &kernel_release, const std::string &os_release_path,
			       const std::string &machine)
{
	GoLiveSystem system;
	system.name = "Linux";
	int major = 0, minor = 0, patch = 0;
	// Scanning stops at the first mismatch and leaves the zeros in place: "6.12-rc1" gives version
	// "6.12" and build 0.
	std::sscanf(kernel_release.c_str(), "%d.%d.%d", &major, &minor, &patch);
	char version[32];
	snprintf(version, sizeof(version), "%d.%d", major, minor);
	system.version = version;
	system.build = patch;
	system.release = os_release_value(os_release_path, "VERSION_ID").value_or("unavailable");
	system.revision = "0";
	// The pointer size is that of this program, which can differ from the kernel's.
	system.bits = sizeof(void *) == 8 ? 64 : 32;
	system.arm = machine == "aarch64" || machine.rfind("arm", 0) == 0;
	system.armEmulation = false;
	return system;
}

void FillSystemInfo(GoLiveCapabilities &capabilities)
{
	capabilities.gpu = GetGpuList();
	capabilities.cpu.physical_cores = os_get_physical_cores();
	capabilities.cpu.logical_cores = os_get_logical_cores();
	read_cpu_name_and_speed(capabilities.cpu);
	capabilities.memory.total = os_get_sys_total_size();
	capabilities.memory.free = os_get_sys_free_size();
	// Zeroed first, so the texts are empty rather than undefined if uname fails.
	struct utsname names = {};
	uname(&names);
	capabilities.system = SystemFromRelease(names.release, "/etc/os-release", names.machine);
	capabilities.gaming_features.reset();
}
