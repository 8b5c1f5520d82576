// The flags object that tells a filter graph its filter is a source.
#pragma once

#include "dshow-interfaces.h"
#include "reference-count.h"

namespace DShow {

class SourceMiscFlags final : public IAMFilterMiscFlags {
      public:
	virtual ~SourceMiscFlags() = default;

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override { return references.add(); }
	ULONG Release() override;
	ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

      private:
	ReferenceCount references{0};
};

} // namespace DShow
