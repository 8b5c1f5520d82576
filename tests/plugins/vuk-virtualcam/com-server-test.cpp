// The module's exports: the class object, the unload answer, and registration in the registry
// store and the video-input category.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "registry.h"
#include "vcam-module.hpp"

namespace {

using vcam_test::VCamModule;

// Calls the camera module's COM entry points through VCamModule and checks what they leave behind:
// live objects, as told by can_unload_now, and keys read back through the registry functions. The
// registry store is a directory named by VUK_REGISTRY_DIR with keys as directories below it, so
// two tests make registration fail by putting a plain file in the way. The tests share that store
// and the module from shipped(), so a filter, lock or key left behind by one would show in the
// next.
const LPCWSTR class_key = L"CLSID\\{A3FCE0F5-3493-419F-958A-ABA1250EC20B}";
const LPCWSTR category_key =
	L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\{A3FCE0F5-3493-419F-958A-ABA1250EC20B}";

bool key_exists(LPCWSTR name)
{
	HKEY key = nullptr;
	if (RegOpenKeyW(HKEY_CLASSES_ROOT, name, &key) != ERROR_SUCCESS)
		return false;
	RegCloseKey(key);
	return true;
}

// The value's bytes, or "<none>".
std::string value_bytes(LPCWSTR key_name, LPCWSTR value, DWORD *type = nullptr)
{
	HKEY key = nullptr;
	if (RegOpenKeyW(HKEY_CLASSES_ROOT, key_name, &key) != ERROR_SUCCESS)
		return "<none>";
	DWORD size = 0;
	std::string bytes;
	// The first query passes no buffer and gets the size in bytes, the second fills a string of
	// that size. For text the size takes in the terminating null.
	if (RegQueryValueExW(key, value, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
		bytes.resize(size);
		RegQueryValueExW(key, value, nullptr, type, reinterpret_cast<BYTE *>(bytes.data()), &size);
	} else {
		bytes = "<none>";
	}
	RegCloseKey(key);
	return bytes;
}

std::wstring value_text(LPCWSTR key_name, LPCWSTR value)
{
	const std::string bytes = value_bytes(key_name, value);
	std::wstring text(reinterpret_cast<const WCHAR *>(bytes.data()), bytes.size() / sizeof(WCHAR));
	while (!text.empty() && text.back() == L'\0')
		text.pop_back();
	return text;
}

struct ClassObjectCase {
	CLSID class_id;
	IID riid;
	HRESULT result;
};

TEST(VCamComServer, HandsOutTheClassFactoryOfItsOneClass)
{
	VCamModule &module = VCamModule::shipped();
	// The last two rows fix the order of the checks: an interface the factory lacks is refused
	// before the class is looked at, so E_INVALIDARG takes a fitting interface and a foreign
	// class.
	const ClassObjectCase cases[] = {
		{CLSID_VCamFilter, IID_IUnknown, S_OK},
		{CLSID_VCamFilter, IID_IClassFactory, S_OK},
		{CLSID_VCamFilter, IID_IPin, E_NOINTERFACE},
		{CLSID_MemoryAllocator, IID_IClassFactory, E_INVALIDARG},
		{CLSID_MemoryAllocator, IID_IPin, E_NOINTERFACE},
	};
	for (const auto &c : cases) {
		// Starts non-null, so finding null after a failed call proves that the module cleared it.
		IUnknown *object = reinterpret_cast<IUnknown *>(1);
		EXPECT_EQ(module.get_class_object(c.class_id, c.riid, reinterpret_cast<void **>(&object)), c.result);
		EXPECT_EQ(object != nullptr, c.result == S_OK);
		if (object)
			object->Release();
	}
	EXPECT_EQ(module.get_class_object(CLSID_VCamFilter, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(VCamComServer, CanUnloadOnlyWithoutFiltersOrLocks)
{
	VCamModule &module = VCamModule::shipped();
	IClassFactory *factory = module.factory();
	EXPECT_EQ(module.can_unload_now(), S_OK); // a factory alone does not keep the module
	IBaseFilter *filter = nullptr;
	ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&filter)), S_OK);
	EXPECT_EQ(module.can_unload_now(), S_FALSE);
	filter->Release();
	EXPECT_EQ(module.can_unload_now(), S_OK);
	// A lock holds the module just as a live filter does, and each TRUE needs its own FALSE.
	factory->LockServer(TRUE);
	EXPECT_EQ(module.can_unload_now(), S_FALSE);
	factory->LockServer(FALSE);
	EXPECT_EQ(module.can_unload_now(), S_OK);
	factory->Release();
}

TEST(VCamComServer, MakesFiltersForTheInterfacesTheyHave)
{
	VCamModule &module = VCamModule::shipped();
	IClassFactory *factory = module.factory();
	int outer_stand_in = 0;
	void *object = reinterpret_cast<void *>(1);
	// A non-null outer object asks for aggregation, which the factory turns down. The unload
	// answer then shows that no half-made filter is still counted.
	EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown *>(&outer_stand_in), IID_IBaseFilter, &object),
		  E_NOINTERFACE);
	EXPECT_EQ(object, nullptr);
	EXPECT_EQ(module.can_unload_now(), S_OK);
	EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPin, &object), E_NOINTERFACE);
	EXPECT_EQ(object, nullptr);
	EXPECT_EQ(module.can_unload_now(), S_OK);
	EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
	IClassFactory *same = nullptr;
	EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&same)), S_OK);
	EXPECT_EQ(same, factory);
	// QueryInterface added a reference to this same object, so one is left for the caller.
	EXPECT_EQ(factory->Release(), 1u);

	IBaseFilter *filter = nullptr;
	ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&filter)), S_OK);
	FILTER_INFO info{};
	ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"VCamFilter");
	// Zero shows that neither creating the filter nor asking for its info left a reference over.
	EXPECT_EQ(filter->Release(), 0u);
	factory->Release();
}

TEST(VCamComServer, RegistersTheClassAndTheCameraAndRemovesBoth)
{
	VCamModule &module = VCamModule::shipped();
	ASSERT_EQ(module.register_server(), S_OK);
	EXPECT_EQ(value_text(class_key, nullptr), L"VUK Virtual Camera");
	const std::wstring server_key = std::wstring(class_key) + L"\\InprocServer32";
	const std::string resolved = std::filesystem::canonical(module.path).string();
	// Widens the path one char at a time, which is right for ASCII paths. The registered path is
	// the resolved one, with symbolic links followed.
	EXPECT_EQ(value_text(server_key.c_str(), nullptr), std::wstring(resolved.begin(), resolved.end()));
	DWORD type = 0;
	EXPECT_EQ(value_bytes(server_key.c_str(), L"ThreadingModel", &type).size(), sizeof(L"Both"));
	EXPECT_EQ(type, REG_SZ);
	EXPECT_EQ(value_text(server_key.c_str(), L"ThreadingModel"), L"Both");
	EXPECT_EQ(value_text(category_key, L"FriendlyName"), L"VUK Virtual Camera");
	const std::string filter_data = value_bytes(category_key, L"FilterData");
	// Five 32-bit fields and two GUIDs, 20 + 32 = 52 bytes. The merit is the second field, and the
	// subtype is the second GUID, at 20 + 16 = 36.
	ASSERT_EQ(filter_data.size(), 4u * 5 + 2 * 16);
	DWORD merit = 0;
	std::memcpy(&merit, filter_data.data() + 4, 4);
	EXPECT_EQ(merit, MERIT_DO_NOT_USE);
	GUID subtype;
	std::memcpy(&subtype, filter_data.data() + 20 + 16, sizeof(subtype));
	EXPECT_EQ(subtype, fourcc_guid(make_fourcc("NV12")));

	EXPECT_EQ(module.unregister_server(), S_OK);
	EXPECT_FALSE(key_exists(class_key));
	EXPECT_FALSE(key_exists(category_key));
	// Removing what is already gone succeeds too.
	EXPECT_EQ(module.unregister_server(), S_OK);

	// The install entry point does the same work as the two calls above, chosen by its flag, and
	// takes a null command line.
	EXPECT_EQ(module.install(TRUE, nullptr), S_OK);
	EXPECT_TRUE(key_exists(category_key));
	EXPECT_EQ(module.install(FALSE, nullptr), S_OK);
	EXPECT_FALSE(key_exists(class_key));
}

TEST(VCamComServer, UndoesTheClassKeyWhenTheCategoryCannotBeEntered)
{
	VCamModule &module = VCamModule::shipped();
	// A file where the category's key would be keeps the filter mapper from entering the camera.
	const auto store = std::filesystem::path(std::getenv("VUK_REGISTRY_DIR")) / "HKEY_CLASSES_ROOT" / "CLSID";
	// An earlier registration may have left a directory here, and a file cannot be created over
	// it.
	std::filesystem::remove_all(store / "{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
	std::filesystem::create_directories(store);
	std::ofstream(store / "{860BB310-5D01-11D0-BD3B-00A0C911CE86}") << "in the way";
	EXPECT_EQ(module.register_server(), E_FAIL);
	// A failed registration must not leave the class half registered.
	EXPECT_FALSE(key_exists(class_key));
	// Clears the way for later registrations in the same store.
	std::filesystem::remove(store / "{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
}

TEST(VCamComServer, RemovesWithSuccessEvenWithoutAStore)
{
	VCamModule &module = VCamModule::shipped();
	// Copied into a string, because the pointer from getenv may not survive the setenv below.
	const std::string store = std::getenv("VUK_REGISTRY_DIR");
	const std::string blocked = store + "-blocked";
	std::ofstream(blocked) << "a file where the store would be";
	setenv("VUK_REGISTRY_DIR", blocked.c_str(), 1);
	EXPECT_EQ(module.install(FALSE, nullptr), S_OK);
	EXPECT_EQ(module.register_server(), E_FAIL);
	// The environment belongs to the whole process, so the old value has to come back for the
	// other tests.
	setenv("VUK_REGISTRY_DIR", store.c_str(), 1);
	std::filesystem::remove(blocked);
}

} // namespace
