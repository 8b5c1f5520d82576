// The built virtual camera module, loaded as a host's COM runtime loads it, and filters made
// through its class factory.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dshow-interfaces.h"
#include "vcam-factory.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

namespace vcam_test {

struct VCamModule {
	using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void **);
	using NoArguments = HRESULT (*)();
	using Install = HRESULT (*)(BOOL, LPCWSTR);

	explicit VCamModule(const std::string &path) : path(path), handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
	{
		EXPECT_NE(handle, nullptr) << dlerror();
		if (!handle)
			return;
		get_class_object = reinterpret_cast<GetClassObject>(dlsym(handle, "DllGetClassObject"));
		can_unload_now = reinterpret_cast<NoArguments>(dlsym(handle, "DllCanUnloadNow"));
		register_server = reinterpret_cast<NoArguments>(dlsym(handle, "DllRegisterServer"));
		unregister_server = reinterpret_cast<NoArguments>(dlsym(handle, "DllUnregisterServer"));
		install = reinterpret_cast<Install>(dlsym(handle, "DllInstall"));
	}

	// The module in the run directory, with "placeholder.png" beside it; loaded once per process.
	static VCamModule &shipped()
	{
		static VCamModule module(
			vuk_test::joined({test_paths::run_dir, "/bin/32bit/vuk-virtualcam-module32.so"}));
		return module;
	}

	// A copy of the module in a folder of its own, without a placeholder picture.
	static VCamModule &without_placeholder()
	{
		static VCamModule module(copy_alone("bare-module", false));
		return module;
	}

	// A copy of the module with its picture, loaded for the first time by the test that asks.
	static VCamModule &fresh_copy()
	{
		static VCamModule module(copy_alone("fresh-module", true));
		return module;
	}

	IClassFactory *factory()
	{
		IClassFactory *made = nullptr;
		EXPECT_EQ(get_class_object(CLSID_VCamFilter, IID_IClassFactory, reinterpret_cast<void **>(&made)),
			  S_OK);
		return made;
	}

	IBaseFilter *create_filter()
	{
		IClassFactory *made = factory();
		IBaseFilter *filter = nullptr;
		EXPECT_EQ(made->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&filter)), S_OK);
		made->Release();
		return filter;
	}

	std::string path;
	void *handle;
	GetClassObject get_class_object = nullptr;
	NoArguments can_unload_now = nullptr;
	NoArguments register_server = nullptr;
	NoArguments unregister_server = nullptr;
	Install install = nullptr;

      private:
	static std::string copy_alone(const std::string &folder_name, bool with_placeholder)
	{
		const auto folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")).parent_path() / folder_name;
		const std::filesystem::path shipped_folder = vuk_test::joined({test_paths::run_dir, "/bin/32bit"});
		std::filesystem::create_directories(folder);
		const auto overwrite = std::filesystem::copy_options::overwrite_existing;
		std::filesystem::copy_file(shipped_folder / "vuk-virtualcam-module32.so",
					   folder / "vuk-virtualcam-module32.so", overwrite);
		if (with_placeholder)
			std::filesystem::copy_file(shipped_folder / "placeholder.png", folder / "placeholder.png",
						   overwrite);
		return (folder / "vuk-virtualcam-module32.so").string();
	}
};

} // namespace vcam_test
