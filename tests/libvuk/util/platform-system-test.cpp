// Cores, memory, process CPU and memory use, and the Windows-only facts of this build.
#include "libvuk/util/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(SystemFacts, CoreCountsAreConsistent)
{
	int physical = os_get_physical_cores();
	int logical = os_get_logical_cores();
	EXPECT_GT(physical, 0);
	EXPECT_GE(logical, physical);
	// The logical count covers the processors that are online, which can be fewer than those
	// configured.
	EXPECT_EQ(logical, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
	EXPECT_EQ(os_get_physical_cores(), physical) << "cached";
}

TEST(SystemFacts, MemorySizes)
{
	uint64_t total = os_get_sys_total_size();
	uint64_t free_size = os_get_sys_free_size();
	// 64ULL << 20 is 64 MiB, a floor low enough for small machines that still catches a size given
	// in kilobytes or pages.
	EXPECT_GT(total, 64ULL << 20);
	EXPECT_GT(free_size, 0u);
	EXPECT_LE(free_size, total);
}

TEST(SystemFacts, ProcessMemory)
{
	os_proc_memory_usage_t usage;
	ASSERT_TRUE(os_get_proc_memory_usage(&usage));
	EXPECT_GT(usage.resident_size, 0u);
	// Resident pages are part of the address space, so the virtual size cannot be the smaller one.
	EXPECT_GE(usage.virtual_size, usage.resident_size);
	EXPECT_GT(os_get_proc_resident_size(), 0u);
	EXPECT_GT(os_get_proc_virtual_size(), 0u);
	EXPECT_FALSE(os_get_proc_memory_usage(nullptr));
}

TEST(CpuUsage, ABusyThreadShowsUp)
{
	os_cpu_usage_info_t *info = os_cpu_usage_info_start();
	ASSERT_NE(info, nullptr);
	os_sleep_ms(200);
	double idle = os_cpu_usage_info_query(info);

	uint64_t end = os_gettime_ns() + 200000000ULL;
	// volatile forces each addition to happen, so the compiler cannot drop the loop that is meant
	// to burn CPU time.
	volatile uint64_t spin = 0;
	while (os_gettime_ns() < end)
		spin = spin + 1;
	double busy = os_cpu_usage_info_query(info);

	// One busy thread can use at most one of the processors, whatever else the machine runs.
	double one_core = 100.0 / os_get_logical_cores();
	EXPECT_GT(busy, idle);
	// The percentage is a share of the whole machine: with 8 logical processors one_core is 12.5
	// and the limit is 12.5 * 1.5 + 5 = 23.75.
	EXPECT_LT(busy, one_core * 1.5 + 5.0);
	EXPECT_GE(idle, 0.0);
	os_cpu_usage_info_destroy(info);
	EXPECT_EQ(os_cpu_usage_info_query(nullptr), 0.0);
}

TEST(WindowsOnlyFacts, AnswerAbsent)
{
	// The fields start out non-zero, so the zeros checked below can only come from the call.
	struct win_version_info version = {1, 2, 3, 4};
	get_win_ver(&version);
	EXPECT_EQ(version.major, 0);
	EXPECT_EQ(version.build, 0);
	get_win_ver(nullptr);
	EXPECT_EQ(get_win_ver_int(), 0u);
	EXPECT_FALSE(get_dll_ver(L"ntoskrnl.exe", &version));

	// status starts as 0 and the other two fields as 4 and 7, so each check fails if the call
	// leaves the struct untouched.
	struct reg_dword value = {0, 4, 7};
	get_reg_dword(nullptr, L"SOFTWARE", L"Value", &value);
	EXPECT_NE(value.status, 0);
	EXPECT_EQ(value.size, 0u);
	EXPECT_EQ(value.return_value, 0u);

	EXPECT_TRUE(is_64_bit_windows()) << "this build is 64-bit";
	EXPECT_FALSE(is_arm64_windows());
	EXPECT_FALSE(os_get_emulation_status());
}
