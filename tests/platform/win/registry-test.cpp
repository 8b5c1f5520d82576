// The registry store: keys, values, trees, and names that would reach outside the store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "registry.h"

namespace {

// Tests the registry calls over a store whose keys are directories on disk, below the folder that
// store_root() names. set_text and query_text turn wide strings into the sized, terminated bytes
// that the calls take, and back. Each test deletes the top key it made, so the next one starts
// without it.
std::filesystem::path store_root()
{
	return std::filesystem::path(std::getenv("VUK_REGISTRY_DIR")) / "HKEY_CLASSES_ROOT";
}

std::wstring query_text(HKEY key, LPCWSTR name)
{
	DWORD type = 0, size = 0;
	if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
		return L"<none>";
	std::wstring text(size / sizeof(WCHAR), L'\0');
	RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &size);
	// The stored size includes the terminator, which would otherwise make the comparison with a
	// literal fail.
	while (!text.empty() && text.back() == L'\0')
		text.pop_back();
	return text;
}

void set_text(HKEY key, LPCWSTR name, const std::wstring &text)
{
	// The size is in bytes and counts the terminator. A failed ASSERT here leaves this helper
	// only, not the calling test.
	ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
				 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
		  ERROR_SUCCESS);
}

TEST(Registry, KeepsValuesOfNestedKeys)
{
	HKEY key = nullptr;
	ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{ABC}\\InprocServer32", &key), ERROR_SUCCESS);
	set_text(key, nullptr, L"/opt/module.so");
	set_text(key, L"ThreadingModel", L"Both");
	RegCloseKey(key);

	HKEY opened = nullptr;
	ASSERT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{ABC}\\InprocServer32", &opened), ERROR_SUCCESS);
	EXPECT_EQ(query_text(opened, nullptr), L"/opt/module.so");
	// A null name and an empty one both mean the key's unnamed value.
	EXPECT_EQ(query_text(opened, L""), L"/opt/module.so");
	EXPECT_EQ(query_text(opened, L"ThreadingModel"), L"Both");
	EXPECT_EQ(query_text(opened, L"Missing"), L"<none>");
	RegCloseKey(opened);
	EXPECT_TRUE(std::filesystem::is_directory(store_root() / "CLSID" / "{ABC}" / "InprocServer32"));
	RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID");
}

TEST(Registry, AnswersTheSizeAndRefusesASmallBuffer)
{
	HKEY key = nullptr;
	ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"Sizes", &key), ERROR_SUCCESS);
	const DWORD word = 0x200000;
	ASSERT_EQ(RegSetValueExW(key, L"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&word), 4), ERROR_SUCCESS);
	DWORD type = 0, size = 0;
	EXPECT_EQ(RegQueryValueExW(key, L"Merit", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
	EXPECT_EQ(type, REG_DWORD);
	EXPECT_EQ(size, 4u);
	BYTE small[2];
	size = sizeof(small);
	// Two bytes cannot hold the four stored, so the call fails but still answers the size needed
	// for a second try.
	EXPECT_EQ(RegQueryValueExW(key, L"Merit", nullptr, &type, small, &size), ERROR_MORE_DATA);
	EXPECT_EQ(size, 4u);
	DWORD read_back = 0;
	size = sizeof(read_back);
	EXPECT_EQ(RegQueryValueExW(key, L"Merit", nullptr, &type, reinterpret_cast<BYTE *>(&read_back), &size),
		  ERROR_SUCCESS);
	EXPECT_EQ(read_back, word);
	RegCloseKey(key);
	RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Sizes");
}

TEST(Registry, DeletesATreeAndAnswersWhenThereIsNone)
{
	HKEY key = nullptr;
	ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"Tree\\Branch\\Leaf", &key), ERROR_SUCCESS);
	set_text(key, L"Value", L"x");
	RegCloseKey(key);
	EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Tree"), ERROR_SUCCESS);
	EXPECT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, L"Tree\\Branch", &key), ERROR_FILE_NOT_FOUND);
	// key still held the closed handle, so null shows that the failed open clears it.
	EXPECT_EQ(key, nullptr);
	EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Tree"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, RefusesNamesThatReachOutsideTheStore)
{
	// These cover steps to a parent, the host's own separator, empty parts from doubled or leading
	// backslashes, a lone dot, and a leading equals sign.
	const LPCWSTR names[] = {L"..\\outside", L"a\\..\\..\\b", L"a/b", L"a\\\\b", L"\\a", L".", L"=value"};
	for (const LPCWSTR name : names) {
		HKEY key = nullptr;
		EXPECT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, name, &key), ERROR_INVALID_PARAMETER) << name;
		EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, name), ERROR_INVALID_PARAMETER) << name;
	}
	HKEY key = nullptr;
	ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"Values", &key), ERROR_SUCCESS);
	// Value names are held to the same rule as key names.
	EXPECT_EQ(RegSetValueExW(key, L"../escape", 0, REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
	RegCloseKey(key);
	RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Values");
	// This is where the first name would have landed, one level above the root key's directory.
	EXPECT_FALSE(std::filesystem::exists(store_root().parent_path() / "outside"));
}

} // namespace
