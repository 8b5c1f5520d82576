// The class key ("CLSID\{...}" with its InprocServer32 subkey) and the category entry through the
// filter mapper.
#include "registration.h"

#include <cwchar>
#include <iterator>
#include <string>

#include "com-runtime.h"
#include "dshow-interfaces.h"
#include "known-folders.h"
#include "module-state.h"
#include "registry.h"
#include "vcam-factory.h"

namespace {

// Writes or removes the two registry entries that let hosts find the camera. The class key tells
// COM which module to load, and the category entry lists the filter among video input devices. The
// two functions work independently, and each takes false to undo its entry.
constexpr WCHAR camera_name[] = L"VUK Virtual Camera";
constexpr GUID nv12_subtype = fourcc_guid(make_fourcc("NV12"));

// The registry wants a size in bytes, terminator included: the camera name's 18 characters and its
// null make 19 * 2 = 38.
bool set_text(HKEY key, LPCWSTR name, const WCHAR *text, size_t characters_with_terminator)
{
	return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
			      static_cast<DWORD>(characters_with_terminator * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// The caller owns the returned mapper and must release it; null means it could not be created.
IFilterMapper2 *create_mapper()
{
	IFilterMapper2 *mapper = nullptr;
	if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
				    reinterpret_cast<void **>(&mapper))))
		return nullptr;
	return mapper;
}

} // namespace

bool register_clsid_key(bool do_register)
{
	WCHAR module_path[MAX_PATH];
	if (!module_instance || GetModuleFileNameW(module_instance, module_path, MAX_PATH) == 0)
		return false;
	// A GUID in braces takes 38 characters, plus the terminator.
	WCHAR class_text[39];
	StringFromGUID2(CLSID_VCamFilter, class_text, 39);
	WCHAR key_name[MAX_PATH];
	std::swprintf(key_name, MAX_PATH, L"CLSID\\%ls", class_text);

	// Deletes InprocServer32 along with the class key. A key that is not there counts as failure.
	if (!do_register)
		return RegDeleteTreeW(HKEY_CLASSES_ROOT, key_name) == ERROR_SUCCESS;

	HKEY class_key = nullptr;
	if (RegCreateKeyW(HKEY_CLASSES_ROOT, key_name, &class_key) != ERROR_SUCCESS)
		return false;
	// The display name's result is not checked; success depends on the server values below.
	set_text(class_key, nullptr, camera_name, std::size(camera_name));
	HKEY server_key = nullptr;
	bool written = false;
	if (RegCreateKeyW(class_key, L"InprocServer32", &server_key) == ERROR_SUCCESS) {
		written = set_text(server_key, nullptr, module_path, std::wcslen(module_path) + 1) &&
			  set_text(server_key, L"ThreadingModel", L"Both", std::size(L"Both"));
		RegCloseKey(server_key);
	}
	RegCloseKey(class_key);
	return written;
}

bool register_filter_category(bool do_register)
{
	IFilterMapper2 *mapper = create_mapper();
	if (!mapper)
		return false;
	bool succeeded;
	if (do_register) {
		const REGPINTYPES pin_type = {&MEDIATYPE_Video, &nv12_subtype};
		const REGFILTERPINS pin = {nullptr, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &pin_type};
		// This merit keeps automatic graph building from choosing the camera; a host has to ask
		// for it.
		const REGFILTER2 registration = {1, MERIT_DO_NOT_USE, 1, &pin};
		IMoniker *moniker = nullptr;
		succeeded = SUCCEEDED(mapper->RegisterFilter(CLSID_VCamFilter, camera_name, &moniker,
							     &CLSID_VideoInputDeviceCategory, nullptr, &registration));
		if (moniker)
			moniker->Release();
	} else {
		succeeded =
			SUCCEEDED(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CLSID_VCamFilter));
	}
	mapper->Release();
	return succeeded;
}
