// The filter mapper over the registry store.
#include "filter-mapper.h"

#include <new>
#include <string>
#include <vector>

#include "com-runtime.h"
#include "dshow-interfaces.h"
#include "reference-count.h"
#include "registry.h"

namespace {

// Turns a filter registration into registry values and removes it again. RegisterFilter checks the
// record, builds a key path from category and instance, packs merit, pins and media types into one
// byte block, and writes that beside the name and class identifier. UnregisterFilter builds the
// same path and deletes the tree, so both calls must be given the same category, instance and
// filter. The mapper itself holds no state but its reference count.
std::wstring guid_text(REFGUID guid)
{
	WCHAR text[39];
	StringFromGUID2(guid, text, 39);
	return text;
}

std::wstring instance_key_name(const CLSID &category, LPCWSTR instance, REFCLSID filter)
{
	// Without an instance name the filter's own GUID is the last part, so registering the same
	// filter again in that category reuses its key.
	return L"CLSID\\" + guid_text(category) + L"\\Instance\\" +
	       (instance ? std::wstring(instance) : guid_text(filter));
}

void append_word(std::vector<BYTE> &out, DWORD word)
{
	// Lowest byte first whatever the host's byte order: 0x00200000 becomes 00 00 20 00.
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(static_cast<BYTE>(word >> shift));
}

void append_guid(std::vector<BYTE> &out, const GUID *guid)
{
	const GUID value = guid ? *guid : GUID_NULL;
	append_word(out, value.Data1);
	// Data2 fills the low half, so the bytes match a GUID's layout in little-endian memory.
	append_word(out, static_cast<DWORD>(value.Data2) | static_cast<DWORD>(value.Data3) << 16);
	out.insert(out.end(), value.Data4, value.Data4 + 8);
}

std::vector<BYTE> filter_data(const REGFILTER2 &registration)
{
	// Twelve bytes of header, eight per pin and 32 per media type: one pin with one type gives 52.
	std::vector<BYTE> out;
	append_word(out, registration.dwVersion);
	append_word(out, registration.dwMerit);
	append_word(out, registration.cPins);
	for (ULONG i = 0; i < registration.cPins; i++) {
		const REGFILTERPINS &pin = registration.rgPins[i];
		append_word(out, (pin.bRendered ? 1u : 0u) | (pin.bOutput ? 2u : 0u) | (pin.bZero ? 4u : 0u) |
					 (pin.bMany ? 8u : 0u));
		append_word(out, pin.nMediaTypes);
		for (UINT k = 0; k < pin.nMediaTypes; k++) {
			append_guid(out, pin.lpMediaType[k].clsMajorType);
			append_guid(out, pin.lpMediaType[k].clsMinorType);
		}
	}
	return out;
}

LONG set_text_value(HKEY key, LPCWSTR name, const std::wstring &text)
{
	// The size is in bytes and includes the terminator.
	return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
			      static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

class FilterMapper final : public IFilterMapper2 {
      public:
	virtual ~FilterMapper() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override
	{
		if (!object)
			return E_POINTER;
		if (riid == IID_IUnknown || riid == IID_IFilterMapper2) {
			*object = static_cast<IFilterMapper2 *>(this);
			AddRef();
			return S_OK;
		}
		*object = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return references.add(); }
	ULONG Release() override { return release_reference(this, references); }

	HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker **moniker, const CLSID *category,
			       LPCWSTR instance, const REGFILTER2 *registration) override
	{
		// No moniker is created here, so the output is cleared before any check can return.
		if (moniker)
			*moniker = nullptr;
		if (!name || !registration || registration->dwVersion != 1 ||
		    (registration->cPins && !registration->rgPins))
			return E_INVALIDARG;
		HKEY key = nullptr;
		const CLSID &chosen_category = category ? *category : GUID_NULL;
		if (RegCreateKeyW(HKEY_CLASSES_ROOT, instance_key_name(chosen_category, instance, filter).c_str(),
				  &key) != ERROR_SUCCESS)
			return E_FAIL;
		const std::vector<BYTE> data = filter_data(*registration);
		// The chain stops at the first failed write, and the key is closed on either outcome.
		const bool written = set_text_value(key, L"FriendlyName", name) == ERROR_SUCCESS &&
				     set_text_value(key, L"CLSID", guid_text(filter)) == ERROR_SUCCESS &&
				     RegSetValueExW(key, L"FilterData", 0, REG_BINARY, data.data(),
						    static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
		RegCloseKey(key);
		return written ? S_OK : E_FAIL;
	}

	HRESULT UnregisterFilter(const CLSID *category, LPCWSTR instance, REFCLSID filter) override
	{
		const CLSID &chosen_category = category ? *category : GUID_NULL;
		const LONG result =
			RegDeleteTreeW(HKEY_CLASSES_ROOT, instance_key_name(chosen_category, instance, filter).c_str());
		return HRESULT_FROM_WIN32(result);
	}

      private:
	ReferenceCount references{1};
};

} // namespace

HRESULT create_filter_mapper(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	*object = nullptr;
	HKEY root = nullptr;
	// Opened only to learn whether the registry can be reached before a mapper is created.
	if (RegCreateKeyW(HKEY_CLASSES_ROOT, nullptr, &root) != ERROR_SUCCESS)
		return E_FAIL;
	RegCloseKey(root);
	auto *mapper = new (std::nothrow) FilterMapper;
	if (!mapper)
		return E_OUTOFMEMORY;
	// The new object starts with one reference. Success raises it to two and Release brings it
	// back to one for the caller; on a refused interface Release drops the only one.
	const HRESULT result = mapper->QueryInterface(riid, object);
	mapper->Release();
	return result;
}
