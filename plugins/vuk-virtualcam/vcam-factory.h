// The class factory of the virtual camera filter, and the class's identifier.
#pragma once

#include "com-unknown.h"
#include "reference-count.h"

// Identifies the camera's class to COM and declares the factory that creates its filters and can
// hold the module loaded.
inline constexpr CLSID CLSID_VCamFilter = {
	0xA3FCE0F5, 0x3493, 0x419F, {0x95, 0x8A, 0xAB, 0xA1, 0x25, 0x0E, 0xC2, 0x0B}};

class VCamFactory final : public IClassFactory {
      public:
	explicit VCamFactory(REFCLSID class_id) : class_id(class_id) {}
	virtual ~VCamFactory() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override { return references.add(); }
	ULONG Release() override;
	HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override;
	HRESULT LockServer(BOOL lock) override;

      private:
	// Starts at one, so whoever creates the factory already owns a reference and must release it.
	ReferenceCount references{1};
	CLSID class_id;
};
