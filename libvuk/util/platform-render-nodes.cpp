// Graphics adapters as the kernel's DRM render nodes list them, in node order, with their PCI ids.
#include "platform.h"
#include "platform-sysfs-root-internal.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex render_root_mutex;
std::string root_override;

constexpr char render_prefix[] = "renderD";

// A sysfs id file holds one hexadecimal number, such as "0x10de".
bool read_hex_id(const std::string &path, uint64_t &value)
{
	std::ifstream in(path);
	std::string text;
	if (!(in >> text) || text.empty())
		return false;
	char *end = nullptr;
	value = strtoull(text.c_str(), &end, 16);
	return end && *end == 0 && value <= 0xFFFF;
}

// The node numbers of the render nodes, ascending.
std::vector<unsigned long> render_node_numbers(const std::string &drm_folder)
{
	std::vector<unsigned long> numbers;
	DIR *folder = opendir(drm_folder.c_str());
	if (!folder)
		return numbers;
	while (dirent *entry = readdir(folder)) {
		const std::string name = entry->d_name;
		if (name.rfind(render_prefix, 0) != 0 || name.size() == sizeof(render_prefix) - 1)
			continue;
		char *end = nullptr;
		const unsigned long number = strtoul(name.c_str() + sizeof(render_prefix) - 1, &end, 10);
		if (end && *end == 0)
			numbers.push_back(number);
	}
	closedir(folder);
	std::sort(numbers.begin(), numbers.end());
	return numbers;
}

} // namespace

namespace libvuk::os {

std::string sysfs_root()
{
	std::lock_guard<std::mutex> lock(render_root_mutex);
	return root_override.empty() ? "/sys" : root_override;
}

} // namespace libvuk::os

extern "C" {

void os_set_sysfs_root(const char *root)
{
	std::lock_guard<std::mutex> lock(render_root_mutex);
	root_override = root ? root : "";
}

void enum_graphics_device_luids(bool (*callback)(void *param, uint32_t index, uint64_t luid), void *param)
{
	if (!callback)
		return;
	const std::string drm_folder = libvuk::os::sysfs_root() + "/class/drm";
	uint32_t index = 0;
	for (unsigned long number : render_node_numbers(drm_folder)) {
		const std::string device = drm_folder + "/" + render_prefix + std::to_string(number) + "/device/";
		uint64_t vendor_id = 0;
		uint64_t device_id = 0;
		// A node whose ids cannot be read keeps its index, as an adapter without a description does.
		const bool described =
			read_hex_id(device + "vendor", vendor_id) && read_hex_id(device + "device", device_id);
		if (described && !callback(param, index, vendor_id << 48 | device_id << 32 | (number & 0xFFFFFFFF)))
			return;
		index++;
	}
}

} // extern "C"
