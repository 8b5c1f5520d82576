// The server's exports: the class object, the unload question, and registration that undoes
// itself on failure.
#include "com-server.h"

#include <new>

#include "com-runtime.h"
#include "module-state.h"
#include "registration.h"
#include "vcam-factory.h"

namespace {

// The dynamic loader has no DllMain: the module's constructor and destructor stand in for the
// process attaching and detaching it, with an address inside the module as its instance.
__attribute__((constructor)) void attach_module()
{
	DllMain(reinterpret_cast<HINSTANCE>(&attach_module), DLL_PROCESS_ATTACH, nullptr);
}

} // namespace

BOOL DllMain(HINSTANCE instance, DWORD reason, void *)
{
	if (reason == DLL_PROCESS_ATTACH)
		module_instance = instance;
	return TRUE;
}

HRESULT DllGetClassObject(REFCLSID class_id, REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	*object = nullptr;
	if (riid != IID_IClassFactory && riid != IID_IUnknown)
		return E_NOINTERFACE;
	if (class_id != CLSID_VCamFilter)
		return E_INVALIDARG;
	auto *factory = new (std::nothrow) VCamFactory(class_id);
	if (!factory)
		return E_OUTOFMEMORY;
	*object = static_cast<IClassFactory *>(factory);
	return S_OK;
}

HRESULT DllCanUnloadNow()
{
	return module_object_count.load() == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer()
{
	if (!register_clsid_key(true)) {
		register_clsid_key(false);
		return E_FAIL;
	}
	CoInitialize(nullptr);
	if (register_filter_category(true)) {
		CoUninitialize();
		return S_OK;
	}
	register_filter_category(false);
	register_clsid_key(false);
	CoUninitialize();
	return E_FAIL;
}

HRESULT DllUnregisterServer()
{
	CoInitialize(nullptr);
	register_filter_category(false);
	register_clsid_key(false);
	CoUninitialize();
	return S_OK;
}

HRESULT DllInstall(BOOL install, LPCWSTR)
{
	return install ? DllRegisterServer() : DllUnregisterServer();
}
