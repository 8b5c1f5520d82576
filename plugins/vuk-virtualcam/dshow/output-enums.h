// The enumerators a source filter hands out: over its one pin, and over the pin's offered media
// types.
#pragma once

#include "dshow-interfaces.h"
#include "reference-count.h"

namespace DShow {

class OutputFilter;
class OutputPin;

// Walks a list of exactly one pin, so its whole state is whether that pin has been passed.
class OutputEnumPins final : public IEnumPins {
      public:
	OutputEnumPins(OutputFilter *filter, ULONG position);
	virtual ~OutputEnumPins();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) override;
	HRESULT Skip(ULONG count) override;
	HRESULT Reset() override;
	HRESULT Clone(IEnumPins **clone) override;

      private:
	// Starts at one: that is the reference EnumPins and Clone hand to the caller, so neither calls
	// AddRef.
	ReferenceCount references{1};
	OutputFilter *filter;
	// 0 before the pin, 1 or more after it.
	ULONG position;
};

// Walks the pin's live list of offered types by index and keeps no copy of it.
class OutputEnumMediaTypes final : public IEnumMediaTypes {
      public:
	OutputEnumMediaTypes(OutputPin *pin, ULONG position);
	virtual ~OutputEnumMediaTypes();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override;
	HRESULT Skip(ULONG count) override;
	HRESULT Reset() override;
	HRESULT Clone(IEnumMediaTypes **clone) override;

      private:
	ReferenceCount references{1};
	OutputPin *pin;
	// Index of the next offered type; Skip may leave it past the end, where Next finds nothing.
	ULONG position;
};

} // namespace DShow
