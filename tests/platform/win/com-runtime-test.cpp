// The COM runtime calls: GUID text, in-process creation, and the filter mapper's entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com-runtime.h"
#include "dshow-interfaces.h"
#include "registry.h"

namespace {

// Tests the COM calls through their entry points and reads the filter mapper's effects back from
// the registry, not from the mapper. new_mapper() is the shared way to get one and answers null
// when creation fails, which the last test relies on. VUK_REGISTRY_DIR names the store's directory
// and must be set before that test runs.
TEST(ComRuntime, WritesAGuidBraced)
{
	// A braced GUID has 38 characters and the terminator makes 39. The answer counts the
	// terminator, and a buffer one short gives 0.
	WCHAR text[39];
	EXPECT_EQ(StringFromGUID2(CLSID_VideoInputDeviceCategory, text, 39), 39);
	EXPECT_STREQ(text, L"{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
	EXPECT_EQ(StringFromGUID2(CLSID_VideoInputDeviceCategory, text, 38), 0);
}

TEST(ComRuntime, CreatesOnlyItsOwnClassesInProcess)
{
	// A non-null start value shows that the failing call itself clears the pointer.
	IUnknown *object = reinterpret_cast<IUnknown *>(1);
	EXPECT_EQ(CoCreateInstance(IID_IPin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
				   reinterpret_cast<void **>(&object)),
		  REGDB_E_CLASSNOTREG);
	EXPECT_EQ(object, nullptr);
	EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IPin,
				   reinterpret_cast<void **>(&object)),
		  E_NOINTERFACE);
	// Aggregation is refused before the outer object is ever touched.
	int outer_stand_in = 0;
	EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, reinterpret_cast<IUnknown *>(&outer_stand_in),
				   CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&object)),
		  E_NOINTERFACE);
	EXPECT_EQ(object, nullptr);
}

IFilterMapper2 *new_mapper()
{
	IFilterMapper2 *mapper = nullptr;
	CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
			 reinterpret_cast<void **>(&mapper));
	return mapper;
}

TEST(FilterMapper, EntersAFilterInItsCategoryAndRemovesIt)
{
	IFilterMapper2 *mapper = new_mapper();
	ASSERT_NE(mapper, nullptr);
	const CLSID filter = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
	const GUID subtype = fourcc_guid(make_fourcc("NV12"));
	const REGPINTYPES type = {&MEDIATYPE_Video, &subtype};
	// The third value marks an output pin, which becomes the flag word 2 checked below.
	const REGFILTERPINS pin = {nullptr, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &type};
	const REGFILTER2 registration = {1, MERIT_DO_NOT_USE, 1, &pin};
	IMoniker *moniker = reinterpret_cast<IMoniker *>(1);
	ASSERT_EQ(mapper->RegisterFilter(filter, L"Test Camera", &moniker, &CLSID_VideoInputDeviceCategory, nullptr,
					 &registration),
		  S_OK);
	EXPECT_EQ(moniker, nullptr);

	// The entry lies under the category's GUID and is named by the filter's. The bytes 1 to 8
	// print as 0102-030405060708.
	const LPCWSTR key_name =
		L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\{12345678-1234-5678-0102-030405060708}";
	HKEY key = nullptr;
	ASSERT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, key_name, &key), ERROR_SUCCESS);
	WCHAR name[32] = {};
	DWORD size = sizeof(name);
	EXPECT_EQ(RegQueryValueExW(key, L"FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE *>(name), &size),
		  ERROR_SUCCESS);
	EXPECT_STREQ(name, L"Test Camera");
	BYTE data[64] = {};
	size = sizeof(data);
	ASSERT_EQ(RegQueryValueExW(key, L"FilterData", nullptr, nullptr, data, &size), ERROR_SUCCESS);
	// Five 32-bit words take 20 bytes, then the major type and the subtype take 16 each, 52 in
	// all. The subtype thus starts at 20 + 16 = 36.
	ASSERT_EQ(size, 4u * 5 + 2 * 16);
	DWORD words[5];
	std::memcpy(words, data, sizeof(words));
	EXPECT_EQ(words[0], 1u);
	EXPECT_EQ(words[1], MERIT_DO_NOT_USE);
	EXPECT_EQ(words[2], 1u);
	EXPECT_EQ(words[3], 2u); // an output pin
	EXPECT_EQ(words[4], 1u);
	GUID stored_subtype;
	std::memcpy(&stored_subtype, data + 20 + 16, sizeof(GUID));
	EXPECT_EQ(stored_subtype, subtype);
	RegCloseKey(key);

	EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, filter), S_OK);
	EXPECT_EQ(RegOpenKeyW(HKEY_CLASSES_ROOT, key_name, &key), ERROR_FILE_NOT_FOUND);
	// A second removal finds no entry and must fail, not repeat the success.
	EXPECT_TRUE(FAILED(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, filter)));
	mapper->Release();
}

TEST(FilterMapper, CannotBeMadeWithoutARegistryStore)
{
	const std::string store = std::getenv("VUK_REGISTRY_DIR");
	const std::string blocked = store + "-blocked";
	// A plain file at this path keeps a directory from being made there, whatever rights the test
	// runs with. The temporary stream closes at the end of the statement.
	std::ofstream(blocked) << "a file where the store would be";
	setenv("VUK_REGISTRY_DIR", blocked.c_str(), 1);
	EXPECT_EQ(new_mapper(), nullptr);
	// The environment belongs to the whole process, so the path is put back for the tests that
	// follow.
	setenv("VUK_REGISTRY_DIR", store.c_str(), 1);
	std::filesystem::remove(blocked);
}

} // namespace
