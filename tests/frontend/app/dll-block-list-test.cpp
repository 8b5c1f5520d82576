// The block list's rules, image time stamps and exit report.
#include "app/dll-block-list.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks which modules are blocked by path and time stamp, how the blocked loads are reported, and
// how the time stamp is read from an image's bytes. The blocked counts outlive a single call, so
// the fixture installs the list and then clears the counts before each of its tests. The image
// tests need neither and use the plain helper that builds a small header in memory.
class DllBlockList : public ::testing::Test {
      protected:
	void SetUp() override
	{
		InstallDllBlockList();
		ResetBlockedDllCounts();
	}
};

// Builds just enough of a PE image: "MZ" at the start, the header's offset at 0x3C, and at that
// offset the 4-byte signature with the 20-byte file header behind it, hence the 24. The time stamp
// lies 8 bytes after the signature's start. The offset must leave the first 0x40 bytes free, and
// the signature must supply four bytes.
std::vector<uint8_t> image(uint32_t header_offset, const char *signature, uint32_t timestamp)
{
	std::vector<uint8_t> bytes(header_offset + 24, 0);
	bytes[0] = 'M';
	bytes[1] = 'Z';
	std::memcpy(bytes.data() + 0x3C, &header_offset, 4);
	std::memcpy(bytes.data() + header_offset, signature, 4);
	std::memcpy(bytes.data() + header_offset + 8, &timestamp, 4);
	return bytes;
}

} // namespace

TEST_F(DllBlockList, TableHoldsItsEntriesInOrder)
{
	EXPECT_EQ(std::wstring(blockedDlls[0].name), L"\\dbroverlayiconbackuped.dll");
	// The length counts the leading backslash but not the terminating zero.
	EXPECT_EQ(blockedDlls[0].nameLength, 27u);
	EXPECT_EQ(std::wstring(blockedDlls[31].name), L"\\streamdeckplugin.dll");
	EXPECT_EQ(blockedDlls[31].timestamp, 1706745600u);
	EXPECT_EQ(blockedDlls[31].method, BlockedDllMethod::BlockOlderThan);
	EXPECT_EQ(std::wstring(blockedDlls[32].name), L"\\lsvcam.dll");
}

TEST_F(DllBlockList, DecidesByTheNameTailAndTheTimeStamp)
{
	struct BlockCase {
		const wchar_t *path;
		uint32_t timestamp;
		bool blocked;
	};
	// The backslash in an entry ties it to the start of a file or folder name, so
	// "myrtsshooks.dll" and a path without a folder pass. Case is ignored. BlockOlderThan excludes
	// its own limit: 1706745599 is blocked, 1706745600 is not.
	const BlockCase cases[] = {
		{L"c:\\tools\\rtsshooks.dll", 0, true},
		{L"c:\\tools\\rtsshooks.dll", 4000000000u, true},
		{L"C:\\TOOLS\\RTSSHOOKS.DLL", 7, true},
		{L"c:\\tools\\myrtsshooks.dll", 0, false},
		{L"rtsshooks.dll", 0, false},
		{L"c:\\x\\streamdeckplugin.dll", 1706745599u, true},
		{L"c:\\x\\streamdeckplugin.dll", 1706745600u, false},
		{L"c:\\x\\streamdeckplugin.dll", 1706745601u, false},
		{L"c:\\cams\\live3dvirtualcam\\lib64_new2.dll", 1678695955u, true},
		{L"c:\\cams\\other\\lib64_new2.dll", 0, false},
		{L"c:\\cams\\live3dvirtualcam\\lib64.dll", 1, true},
		{L"c:\\windows\\system32\\kernel32.dll", 0, false},
	};
	for (const BlockCase &c : cases) {
		std::wstring path = c.path;
		EXPECT_EQ(ShouldBlockModule(path, c.timestamp), c.blocked)
			<< std::string(path.begin(), path.end()) << " " << c.timestamp;
	}
}

TEST_F(DllBlockList, ReportsCountsInTheSingularAndThePlural)
{
	EXPECT_TRUE(BlockedDllReport().empty());
	// Called for the counting alone. The two rtsshooks paths differ in folder and case but add to
	// one entry, while the last call is not blocked and so leaves no line.
	ShouldBlockModule(L"c:\\a\\rtsshooks.dll", 0);
	ShouldBlockModule(L"c:\\b\\RTSSHooks.dll", 0);
	ShouldBlockModule(L"c:\\a\\fraps64.dll", 0);
	ShouldBlockModule(L"c:\\a\\streamdeckplugin.dll", 1706745600u);
	EXPECT_EQ(BlockedDllReport(), (std::vector<std::string>{"Blocked loading of '\\rtsshooks.dll' 2 times.",
								"Blocked loading of '\\fraps64.dll' 1 time."}));
}

TEST(ImageTimestamps, ReadTheFileHeaderOfValidImages)
{
	const std::vector<uint8_t> valid = image(0x80, "PE\0\0", 1706745600u);
	EXPECT_EQ(ReadImageTimestamp(valid.data(), valid.size()), 1706745600u);

	std::vector<uint8_t> no_mz = valid;
	no_mz[0] = 'X';
	EXPECT_EQ(ReadImageTimestamp(no_mz.data(), no_mz.size()), std::nullopt);
	const std::vector<uint8_t> wrong_signature = image(0x80, "PE\0X", 1);
	EXPECT_EQ(ReadImageTimestamp(wrong_signature.data(), wrong_signature.size()), std::nullopt);
	std::vector<uint8_t> header_outside = valid;
	// An offset this large wraps when 24 is added in 32 bits, giving 8, which would seem to lie
	// inside the image.
	const uint32_t far = 0xFFFFFFF0u;
	std::memcpy(header_outside.data() + 0x3C, &far, 4);
	EXPECT_EQ(ReadImageTimestamp(header_outside.data(), header_outside.size()), std::nullopt);
	// 0x30 bytes end before the offset field at 0x3C.
	EXPECT_EQ(ReadImageTimestamp(valid.data(), 0x30), std::nullopt);
}
