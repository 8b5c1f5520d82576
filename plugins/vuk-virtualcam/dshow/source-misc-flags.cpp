// The source flags object: IUnknown and IAMFilterMiscFlags' one question.
#include "source-misc-flags.h"

namespace DShow {

HRESULT SourceMiscFlags::QueryInterface(REFIID riid, void **object)
{
	if (!object)
		return E_POINTER;
	// Only IUnknown: a graph asks the filter for IAMFilterMiscFlags, never this object.
	if (riid == IID_IUnknown)
		return hand_out_interface(this, object);
	return refuse_interface(object);
}

ULONG SourceMiscFlags::Release()
{
	return release_reference(this, references);
}

} // namespace DShow
