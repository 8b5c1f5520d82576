// Facts about the machine and the running system that the start-up log and the crash report name.
#pragma once

#include <string>

namespace libvuk::os {

// The kernel's release text (uname), "unavailable" when it cannot be read.
std::string kernel_release();
// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), "unavailable" when absent.
std::string distribution_name();
// The processor's model name from /proc/cpuinfo, empty when absent.
std::string cpu_name();
// The processor's nominal speed in MHz, 0 when unknown.
long cpu_speed_mhz();
// The processor architecture the kernel reports (uname), such as "x86_64".
std::string machine_name();

} // namespace libvuk::os
