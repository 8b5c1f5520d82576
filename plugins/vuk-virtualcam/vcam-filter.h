// The virtual camera: a video source filter offering NV12, I420 and YUY2 at the virtual camera's
// size, whose frame thread sends the newest frame of the video queue once per frame interval, or
// the placeholder picture while no frames flow.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "dshow/output-filter.h"
#include "nv12-scale.h"
#include "video-queue.h"

class VCamFilter final : public DShow::OutputFilter {
      public:
	VCamFilter();
	~VCamFilter() override;

	HRESULT Stop() override;
	HRESULT Pause() override;
	HRESULT Run(REFERENCE_TIME start) override;
	const WCHAR *FilterName() const override;

	// False when the frame thread could not be started; such a filter is of no use.
	bool HasFrameThread() const { return frame_thread.joinable(); }

      private:
	struct SourceFormat {
		int32_t width = 0;
		int32_t height = 0;
		uint64_t interval = 0;
		bool operator==(const SourceFormat &) const = default;
	};

	void Thread();
	void Frame(REFERENCE_TIME start);
	void UpdatePlaceholder();
	int32_t FrameSize();
	// Copies the tick's picture into the sample; false when the sample cannot hold it.
	bool FillSample(BYTE *data, LONG size, uint32_t queue_state);

	std::thread frame_thread;
	video_queue *queue = nullptr;
	bool follow_queue_format = false;
	uint32_t last_queue_state = 0;
	int32_t placeholder_width = 0;
	int32_t placeholder_height = 0;
	scale_params placeholder_params{};
	const uint8_t *placeholder_source = nullptr;
	std::unique_ptr<uint8_t[]> placeholder_frame;
	int64_t placeholder_frame_size = 0;
	SourceFormat source;
	int32_t output_width = 0;
	int32_t output_height = 0;
	video_format_code last_pin_format = VIDEO_FORMAT_NV12;
	HANDLE start_event;
	HANDLE stop_event;
	std::atomic<bool> active{false};
	scale_params queue_params{};
};
