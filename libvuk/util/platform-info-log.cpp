// Writes the processor, memory, operating system and privilege facts to the log once at start-up.
#include "crash-handler.h"
#include "platform.h"
#include "system-facts-internal.hpp"

#include "base.h"

#include <unistd.h>

extern "C" {

// Gathers machine facts from the system helpers and logs them line by line; an empty processor
// name or a speed that is not positive drops its line, while the other lines are written
// regardless.
void log_platform_info(void)
{
	std::string cpu = libvuk::os::cpu_name();
	if (!cpu.empty())
		blog(LOG_INFO, "CPU Name: %s", cpu.c_str());
	long speed = libvuk::os::cpu_speed_mhz();
	if (speed > 0)
		blog(LOG_INFO, "CPU Speed: %ldMHz", speed);

	blog(LOG_INFO, "Physical Cores: %d, Logical Cores: %d", os_get_physical_cores(), os_get_logical_cores());

	// Shifting right by 20 turns bytes into whole mebibytes: 17179869184 becomes 16384.
	blog(LOG_INFO, "Physical Memory: %luMB Total, %luMB Free%s",
	     static_cast<unsigned long>(os_get_sys_total_size() >> 20),
	     static_cast<unsigned long>(os_get_sys_free_size() >> 20), "");

	std::string machine = libvuk::os::machine_name();
	// An "aarch64" machine reads "ARM 64-bit", others "64-bit".
	blog(LOG_INFO, "Linux Version: %s (release: %s; %s%s-bit)", libvuk::os::kernel_release().c_str(),
	     libvuk::os::distribution_name().c_str(), machine == "aarch64" ? "ARM " : "", "64");

	blog(LOG_INFO, "Running as root: %s", geteuid() == 0 ? "true" : "false");
}

} // extern "C"
