// The pin and media-type enumerators; each holds a reference on what it walks over.
#include "output-enums.h"

#include <new>

#include "output-filter.h"
#include "output-pin.h"

namespace DShow {

// The reference keeps the filter, and so the pin it owns, alive for as long as a host holds the
// enumerator.
OutputEnumPins::OutputEnumPins(OutputFilter *filter, ULONG position) : filter(filter), position(position)
{
	filter->AddRef();
}

OutputEnumPins::~OutputEnumPins()
{
	filter->Release();
}

HRESULT OutputEnumPins::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IEnumPins)
		return hand_out_interface(this, object);
	return refuse_interface(object);
}

ULONG OutputEnumPins::AddRef()
{
	return references.add();
}

ULONG OutputEnumPins::Release()
{
	return release_reference(this, references);
}

// There is one pin, so position 0 means it is still to come. Next(3) from the start stores one
// pin, reports 1 fetched and returns S_FALSE; a second call reports 0.
HRESULT OutputEnumPins::Next(ULONG count, IPin **pins, ULONG *fetched)
{
	ULONG got = 0;
	if (position == 0 && count > 0) {
		if (!pins)
			return E_POINTER;
		IPin *pin = filter->Pin();
		// This reference belongs to the caller, who must release the pin.
		pin->AddRef();
		pins[0] = pin;
		position = 1;
		got = 1;
	}
	if (fetched)
		*fetched = got;
	return got == count ? S_OK : S_FALSE;
}

HRESULT OutputEnumPins::Skip(ULONG count)
{
	position += count;
	// Landing just past the pin is still a success: from 0, Skip(1) gives 1 and S_OK, Skip(2)
	// gives 2 and S_FALSE.
	return position > 1 ? S_FALSE : S_OK;
}

HRESULT OutputEnumPins::Reset()
{
	position = 0;
	return S_OK;
}

HRESULT OutputEnumPins::Clone(IEnumPins **clone)
{
	if (!clone)
		return E_POINTER;
	*clone = new (std::nothrow) OutputEnumPins(filter, position);
	// The clone carries on from the same position and takes its own reference on the filter.
	return *clone ? S_OK : E_OUTOFMEMORY;
}

OutputEnumMediaTypes::OutputEnumMediaTypes(OutputPin *pin, ULONG position) : pin(pin), position(position)
{
	pin->AddRef();
}

OutputEnumMediaTypes::~OutputEnumMediaTypes()
{
	pin->Release();
}

HRESULT OutputEnumMediaTypes::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes)
		return hand_out_interface(this, object);
	return refuse_interface(object);
}

ULONG OutputEnumMediaTypes::AddRef()
{
	return references.add();
}

ULONG OutputEnumMediaTypes::Release()
{
	return release_reference(this, references);
}

HRESULT OutputEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched)
{
	ULONG got = 0;
	if (count > 0 && !types)
		return E_POINTER;
	// The count is asked for again on each pass, because the pin's list can grow between calls; a
	// format added meanwhile is still reached.
	while (got < count && position < pin->OfferedTypeCount()) {
		AM_MEDIA_TYPE *type = pin->CloneOfferedType(position);
		// Null ends the walk early, but the types already stored stay counted in fetched.
		if (!type)
			break;
		// Each entry is a separate copy, which the caller has to free.
		types[got++] = type;
		position++;
	}
	if (fetched)
		*fetched = got;
	return got == count ? S_OK : S_FALSE;
}

HRESULT OutputEnumMediaTypes::Skip(ULONG count)
{
	position += count;
	// With three offered types, Skip(3) from 0 stands at the end and returns S_OK, while Skip(4)
	// returns S_FALSE.
	return pin->OfferedTypeCount() < position ? S_FALSE : S_OK;
}

HRESULT OutputEnumMediaTypes::Reset()
{
	position = 0;
	return S_OK;
}

HRESULT OutputEnumMediaTypes::Clone(IEnumMediaTypes **clone)
{
	if (!clone)
		return E_POINTER;
	*clone = new (std::nothrow) OutputEnumMediaTypes(pin, position);
	return *clone ? S_OK : E_OUTOFMEMORY;
}

} // namespace DShow
