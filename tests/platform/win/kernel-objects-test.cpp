// Events and waits, read-only views of named shared memory, and reading files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kernel-objects.h"

namespace {

// Checks Windows-style event, file mapping and file calls over POSIX objects. The mapping tests
// play the writer through SharedMemory, which creates the object with shm_open under the name that
// shared_memory_name gives, and then open it by its Windows name through the calls under test.
// VUK_OBJECT_NAMESPACE and XDG_CONFIG_HOME must be set.
TEST(KernelEvents, ManualResetStaysSetUntilReset)
{
	// The second argument asks for manual reset, the third for an event that starts unset.
	HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
	SetEvent(event);
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
	ResetEvent(event);
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
	CloseHandle(event);
}

TEST(KernelEvents, AutoResetWakesOneWait)
{
	HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
	// The first wait used up the signal, so the event is unset again without a ResetEvent.
	EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
	CloseHandle(event);
}

TEST(KernelEvents, AWaitOnSeveralAnswersTheFirstSetOne)
{
	HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	const HANDLE both[] = {first, second};
	// The thread may set the event before or during the wait. Manual reset keeps it set, so the
	// answer is index 1 either way.
	std::thread setter([second] { SetEvent(second); });
	EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
	setter.join();
	SetEvent(first);
	// Both events are set now, and the lowest index wins.
	EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
	// Waiting for all events at once is refused, even though both are set.
	EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
	CloseHandle(first);
	CloseHandle(second);
}

TEST(KernelEvents, CountsThePerformanceCounterInNanoseconds)
{
	LARGE_INTEGER frequency{}, before{}, after{};
	ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
	EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
	QueryPerformanceCounter(&before);
	QueryPerformanceCounter(&after);
	EXPECT_LE(before.QuadPart, after.QuadPart);
}

class SharedMemory {
      public:
	SharedMemory(LPCWSTR name, size_t size) : name(shared_memory_name(name)), size(size)
	{
		// O_TRUNC drops what an earlier run may have left, and ftruncate then gives a zero-filled
		// object of the asked size. this->name is the converted name; plain name is the wide
		// parameter.
		const int descriptor = shm_open(this->name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
		EXPECT_GE(descriptor, 0);
		EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
		memory = static_cast<uint8_t *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0));
		// The mapping stays valid after its descriptor is closed.
		close(descriptor);
	}
	~SharedMemory()
	{
		munmap(memory, size);
		shm_unlink(name.c_str());
	}
	std::string name;
	size_t size;
	uint8_t *memory;
};

TEST(KernelFileMapping, NamesMappingsInTheSessionsNamespaceAndForTheUser)
{
	const std::string expected = std::string("/") + std::getenv("VUK_OBJECT_NAMESPACE") + ".u" +
				     std::to_string(geteuid()) + ".VUKVirtualCamVideo";
	EXPECT_EQ(shared_memory_name(L"VUKVirtualCamVideo"), expected);
	// A slash may only lead a shared memory name, so one inside must be replaced. The search
	// starts at 1 to skip the leading one.
	EXPECT_EQ(shared_memory_name(L"a/b").find('/', 1), std::string::npos);
}

TEST(KernelFileMapping, MapsAWholeMappingForReadingOnly)
{
	SharedMemory shared(L"KernelTestMapping", 10000);
	shared.memory[9999] = 42;
	HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"KernelTestMapping");
	ASSERT_NE(mapping, nullptr);
	// A length of 0 asks for the whole mapping, which the read of the last byte, 9999, confirms.
	const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(static_cast<const uint8_t *>(view)[9999], 42);
	// A change made after mapping must show through, as the view shares memory and is no copy.
	shared.memory[0] = 7;
	EXPECT_EQ(static_cast<const uint8_t *>(view)[0], 7);
	MEMORY_BASIC_INFORMATION region{};
	// The base is the start of the view, but the size runs from the queried address to the end:
	// 10000 - 100 = 9900, not rounded up to whole pages.
	ASSERT_EQ(VirtualQuery(static_cast<const uint8_t *>(view) + 100, &region, sizeof(region)), sizeof(region));
	EXPECT_EQ(region.BaseAddress, view);
	EXPECT_EQ(region.RegionSize, 9900u);
	EXPECT_TRUE(UnmapViewOfFile(view));
	EXPECT_FALSE(UnmapViewOfFile(view));
	EXPECT_EQ(VirtualQuery(view, &region, sizeof(region)), 0u);
	CloseHandle(mapping);
}

TEST(KernelFileMapping, OpensNoMappingThatIsMissingOrAskedForWriting)
{
	EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"KernelTestMissing"), nullptr);
	SharedMemory shared(L"KernelTestWritable", 64);
	EXPECT_EQ(OpenFileMappingW(0x0002 /* FILE_MAP_WRITE */, FALSE, L"KernelTestWritable"), nullptr);
}

TEST(KernelFileMapping, OpensNoMappingThatAnotherUserOwns)
{
	SharedMemory shared(L"KernelTestForeign", 64);
	const int descriptor = shm_open(shared.name.c_str(), O_RDWR, 0);
	ASSERT_GE(descriptor, 0);
	// Giving the object away takes privileges, so without them the test is skipped. SharedMemory
	// still cleans up on that path.
	const bool handed_over = fchown(descriptor, 65534, 65534) == 0;
	close(descriptor);
	if (!handed_over)
		GTEST_SKIP() << "only a privileged test can give the object to another user";
	EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"KernelTestForeign"), nullptr);
}

TEST(KernelFiles, ReadsAnExistingFileOnly)
{
	const auto path = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "kernel-test.txt";
	std::ofstream(path) << "640x360x333333";
	const std::wstring wide_path(path.native().begin(), path.native().end());
	HANDLE file =
		CreateFileW(wide_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(file, INVALID_HANDLE_VALUE);
	char text[8];
	DWORD read = 0;
	// The file is longer than the 8-byte buffer, so the read fills it and adds no terminator. The
	// text is built from the count.
	EXPECT_TRUE(ReadFile(file, text, sizeof(text), &read, nullptr));
	EXPECT_EQ(std::string(text, read), "640x360x");
	CloseHandle(file);
	std::filesystem::remove(path);
	EXPECT_EQ(CreateFileW(wide_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
		  INVALID_HANDLE_VALUE);
}

} // namespace
