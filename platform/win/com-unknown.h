// The COM base interfaces: IUnknown with its identifiers, and the class factory an in-process
// server hands out.
#pragma once

#include "win-types.h"

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
	virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;

      protected:
	~IUnknown() = default;
};

struct IClassFactory : IUnknown {
	virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) = 0;
	virtual HRESULT LockServer(BOOL lock) = 0;

      protected:
	~IClassFactory() = default;
};

struct IPersist : IUnknown {
	virtual HRESULT GetClassID(CLSID *class_id) = 0;

      protected:
	~IPersist() = default;
};

// What QueryInterface answers: the interface with a reference, or null and E_NOINTERFACE.
inline HRESULT hand_out_interface(IUnknown *found, void **object)
{
	found->AddRef();
	*object = found;
	return S_OK;
}

inline HRESULT refuse_interface(void **object)
{
	if (object)
		*object = nullptr;
	return E_NOINTERFACE;
}
