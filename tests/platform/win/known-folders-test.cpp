// The application-data folder from the XDG variables, module file names from the loader, and the
// UTF-8 conversions of wide text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "known-folders.h"
#include "wide-text.h"

namespace {

TEST(KnownFolders, FindsTheApplicationDataFolderInTheXdgConfigurationFolder)
{
	WCHAR path[MAX_PATH];
	ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
	EXPECT_EQ(utf8_from_wide(path), std::getenv("XDG_CONFIG_HOME"));

	const std::string config = std::getenv("XDG_CONFIG_HOME");
	const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
	setenv("HOME", "/home/someone", 1);
	unsetenv("XDG_CONFIG_HOME");
	ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
	EXPECT_STREQ(path, L"/home/someone/.config");
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("HOME", home.c_str(), 1);

	EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005 /* the documents folder */, nullptr, 0, path), E_FAIL);
}

TEST(KnownFolders, NamesTheProgramAndTheModuleAnAddressLiesIn)
{
	WCHAR path[MAX_PATH];
	ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
	const std::string program = std::filesystem::canonical("/proc/self/exe").string();
	EXPECT_EQ(utf8_from_wide(path), program);
	// An address inside this program names it too; one in the C library names that.
	ASSERT_GT(GetModuleFileNameW(reinterpret_cast<HMODULE>(&utf8_from_wide), path, MAX_PATH), 0u);
	EXPECT_EQ(utf8_from_wide(path), program);
	ASSERT_GT(GetModuleFileNameW(reinterpret_cast<HMODULE>(&std::getenv), path, MAX_PATH), 0u);
	EXPECT_NE(utf8_from_wide(path).find("libc"), std::string::npos);
	// A path that does not fit is cut and terminated.
	WCHAR short_path[4];
	EXPECT_EQ(GetModuleFileNameW(nullptr, short_path, 4), 3u);
	EXPECT_EQ(short_path[3], L'\0');
}

TEST(WideText, ConvertsUtf8BothWays)
{
	const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5";
	const std::wstring wide = L"caf\u00E9 \u20AC \U0001F3A5";
	EXPECT_EQ(wide_from_utf8(utf8), wide);
	EXPECT_EQ(utf8_from_wide(wide), utf8);
}

TEST(WideText, ReplacesMalformedBytes)
{
	EXPECT_EQ(wide_from_utf8("a\xFF"
				 "b"),
		  L"a\uFFFDb");
	EXPECT_EQ(wide_from_utf8("\xE2\x82"), L"\uFFFD\uFFFD");
	EXPECT_EQ(wide_from_utf8("\xC3(x"), L"\uFFFD(x");
	EXPECT_EQ(utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
