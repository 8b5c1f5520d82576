// The base of a source filter with one video output pin: its state, clock and graph, and the pin
// and source flags objects it hands out.
#pragma once

#include <mutex>

#include "dshow-interfaces.h"
#include "reference-count.h"
#include "video-format.h"

namespace DShow {

class OutputPin;
class SourceMiscFlags;

class OutputFilter : public IBaseFilter {
      public:
	OutputFilter();

	HRESULT QueryInterface(REFIID riid, void **object) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT GetClassID(CLSID *class_id) override;
	HRESULT Stop() override;
	HRESULT Pause() override;
	HRESULT Run(REFERENCE_TIME start) override;
	HRESULT GetState(DWORD timeout_ms, FILTER_STATE *state) override;
	HRESULT SetSyncSource(IReferenceClock *clock) override;
	HRESULT GetSyncSource(IReferenceClock **clock) override;
	HRESULT EnumPins(IEnumPins **pins) override;
	HRESULT FindPin(LPCWSTR id, IPin **pin) override;
	HRESULT QueryFilterInfo(FILTER_INFO *info) override;
	HRESULT JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
	HRESULT QueryVendorInfo(LPWSTR *vendor_info) override;
	virtual ~OutputFilter();
	virtual const WCHAR *FilterName() const;

	void AddVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval);
	bool SetVideoFormat(video_format_code code, int32_t width, int32_t height, uint64_t interval);

	OutputPin *Pin() const { return pin; }

      protected:
	ReferenceCount references{0};
	FILTER_STATE state = State_Stopped;
	IFilterGraph *graph = nullptr;
	OutputPin *pin;
	SourceMiscFlags *misc_flags;
	// A derived filter's own thread may ask for the clock while the host sets it.
	std::mutex clock_lock;
	IReferenceClock *clock = nullptr;
};

} // namespace DShow
