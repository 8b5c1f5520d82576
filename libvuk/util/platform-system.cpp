// System facts from /proc, sysfs and sysconf: cores, memory, process CPU and memory use.
#include "platform.h"

#include "bmem.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <utility>

// Answers questions about processors, memory and this process from kernel text files, sysconf and
// getrusage. Core counts and total memory are read once, each under its own once_flag, and then
// served from file-level variables, while available memory and the process's own memory are read
// afresh on each call. CPU use is the difference between two samples: starting stores the clock
// and processor times in the handle, and a query measures against them and then replaces them. The
// handle has no lock, so queries on the same one must not overlap.
struct os_cpu_usage_info {
	// All in 100-ns units.
	uint64_t last_wall_time;
	uint64_t last_kernel_time;
	uint64_t last_user_time;
	uint32_t processor_count;
};

namespace {

// One second is 10,000,000 units and one microsecond is 10, so 2 s and 500,000 us give 25,000,000.
uint64_t to_100ns(const struct timeval &tv)
{
	return static_cast<uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<uint64_t>(tv.tv_usec) * 10ULL;
}

// Read from the monotonic clock, so setting the system's date neither distorts the elapsed time
// nor makes the query's unsigned subtraction wrap.
uint64_t wall_time_100ns()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<uint64_t>(now.tv_sec) * 10000000ULL + static_cast<uint64_t>(now.tv_nsec) / 100ULL;
}

void process_times(uint64_t &kernel, uint64_t &user)
{
	struct rusage usage;
	if (getrusage(RUSAGE_SELF, &usage) != 0) {
		kernel = user = 0;
		return;
	}
	kernel = to_100ns(usage.ru_stime);
	user = to_100ns(usage.ru_utime);
}

// Leaves value untouched when the file is missing or holds no number, so a caller's preset acts as
// the default.
bool read_number_file(const std::string &path, long &value)
{
	FILE *file = fopen(path.c_str(), "re");
	if (!file)
		return false;
	bool ok = fscanf(file, "%ld", &value) == 1;
	fclose(file);
	return ok;
}

struct core_counts {
	int physical = 0;
	int logical = 0;
};

std::once_flag cores_once;
core_counts cores;

// A core is one (package, core id) pair among the online processors.
void count_cores()
{
	long online = sysconf(_SC_NPROCESSORS_ONLN);
	long configured = sysconf(_SC_NPROCESSORS_CONF);
	// The counts then stay 0 for good, because call_once does not run this again after a normal
	// return.
	if (online <= 0)
		return;

	std::set<std::pair<long, long>> physical;
	// Walks the configured processors because offline ones leave gaps: with cpu1 of four offline,
	// online is 3, yet cpu3 must still be visited.
	for (long cpu = 0; cpu < configured; cpu++) {
		std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
		long is_online = 1;
		if (cpu > 0 && read_number_file(base + "/online", is_online) && !is_online)
			continue;
		long package = 0;
		long core = 0;
		if (!read_number_file(base + "/topology/physical_package_id", package) ||
		    !read_number_file(base + "/topology/core_id", core))
			continue;
		// Hardware threads of one core share a pair, and the set keeps it once: (0,0), (0,1),
		// (0,0), (0,1) make 2 physical cores for 4 logical ones.
		physical.emplace(package, core);
	}

	cores.logical = static_cast<int>(online);
	// Without topology (some containers) each logical processor counts as a core.
	cores.physical = physical.empty() ? cores.logical : static_cast<int>(physical.size());
}

bool meminfo_value(const char *key, uint64_t &bytes)
{
	FILE *file = fopen("/proc/meminfo", "re");
	if (!file)
		return false;
	char line[256];
	size_t key_length = strlen(key);
	bool found = false;
	while (fgets(line, sizeof(line), file)) {
		unsigned long long kib;
		// The colon check demands the whole key, not just a prefix. After a match of key_length
		// characters, that index is at worst the terminator.
		if (strncmp(line, key, key_length) == 0 && line[key_length] == ':' &&
		    sscanf(line + key_length + 1, "%llu", &kib) == 1) {
			bytes = static_cast<uint64_t>(kib) * 1024ULL;
			found = true;
			break;
		}
	}
	fclose(file);
	return found;
}

std::once_flag total_memory_once;
uint64_t total_memory;

} // namespace

extern "C" {

os_cpu_usage_info_t *os_cpu_usage_info_start(void)
{
	auto *info = static_cast<os_cpu_usage_info_t *>(bmalloc(sizeof(os_cpu_usage_info_t)));
	info->last_wall_time = wall_time_100ns();
	process_times(info->last_kernel_time, info->last_user_time);
	long processors = sysconf(_SC_NPROCESSORS_ONLN);
	// At least 1, since the query divides by it.
	info->processor_count = processors > 0 ? static_cast<uint32_t>(processors) : 1;
	return info;
}

double os_cpu_usage_info_query(os_cpu_usage_info_t *info)
{
	if (!info)
		return 0.0;

	uint64_t now = wall_time_100ns();
	uint64_t kernel;
	uint64_t user;
	process_times(kernel, user);

	// Two queries within one clock step would divide by zero; there is no usage to report yet.
	if (now == info->last_wall_time)
		return 0.0;

	// With 4 processors, 20,000,000 busy units over 10,000,000 elapsed are two full processors,
	// reported as 50 percent.
	double busy = static_cast<double>((kernel + user) - (info->last_kernel_time + info->last_user_time));
	double elapsed = static_cast<double>(now - info->last_wall_time);
	double percent = busy / elapsed / info->processor_count * 100.0;

	info->last_wall_time = now;
	info->last_kernel_time = kernel;
	info->last_user_time = user;
	return percent;
}

void os_cpu_usage_info_destroy(os_cpu_usage_info_t *info)
{
	bfree(info);
}

int os_get_physical_cores(void)
{
	std::call_once(cores_once, count_cores);
	return cores.physical;
}

int os_get_logical_cores(void)
{
	std::call_once(cores_once, count_cores);
	return cores.logical;
}

uint64_t os_get_sys_free_size(void)
{
	uint64_t bytes = 0;
	return meminfo_value("MemAvailable", bytes) ? bytes : 0;
}

uint64_t os_get_sys_total_size(void)
{
	std::call_once(total_memory_once, [] {
		// A failed read is remembered as 0 and not tried again.
		if (!meminfo_value("MemTotal", total_memory))
			total_memory = 0;
	});
	return total_memory;
}

bool os_get_proc_memory_usage(os_proc_memory_usage_t *usage)
{
	if (!usage)
		return false;
	FILE *file = fopen("/proc/self/statm", "re");
	if (!file)
		return false;
	unsigned long long virtual_pages = 0;
	unsigned long long resident_pages = 0;
	bool ok = fscanf(file, "%llu %llu", &virtual_pages, &resident_pages) == 2;
	fclose(file);
	if (!ok)
		return false;

	// statm counts pages, so 1,000 pages of 4,096 bytes are reported as 4,096,000.
	uint64_t page_size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
	usage->resident_size = resident_pages * page_size;
	usage->virtual_size = virtual_pages * page_size;
	return true;
}

uint64_t os_get_proc_resident_size(void)
{
	os_proc_memory_usage_t usage;
	return os_get_proc_memory_usage(&usage) ? usage.resident_size : 0;
}

uint64_t os_get_proc_virtual_size(void)
{
	os_proc_memory_usage_t usage;
	return os_get_proc_memory_usage(&usage) ? usage.virtual_size : 0;
}

} // extern "C"
