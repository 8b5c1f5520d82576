// The virtual camera filter and its frame thread.
#include "vcam-filter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <system_error>

#include "dshow/output-pin.h"
#include "kernel-objects.h"
#include "known-folders.h"
#include "module-state.h"
#include "placeholder-image.h"
#include "video-queue-layout.h"

namespace {

// Pacing when the source gives no interval, so the thread does not spin.
constexpr uint64_t stand_in_interval = 333'333;
// One value serves luma and chroma alike, so a plain memset works: 127 is mid luma and next to
// 128, the neutral chroma.
constexpr uint8_t grey = 127;

// Time in 100 ns units, the unit of REFERENCE_TIME: a counter of 5,000,000 at 2,000,000 ticks a
// second gives 25,000,000, or 2.5 seconds. The product is taken in double because it could
// overflow 64-bit integers.
int64_t current_time()
{
	static const int64_t frequency = [] {
		LARGE_INTEGER value{};
		QueryPerformanceFrequency(&value);
		return value.QuadPart;
	}();
	LARGE_INTEGER counter{};
	QueryPerformanceCounter(&counter);
	return static_cast<int64_t>(static_cast<double>(counter.QuadPart) * 10'000'000.0 /
				    static_cast<double>(frequency));
}

bool host_is_the_program()
{
	WCHAR path[MAX_PATH];
	// With an empty path the search below finds nothing, so an unreadable path counts as another
	// host.
	if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
		path[0] = L'\0';
	return std::wcsstr(path, L"vuk32.exe") != nullptr;
}

struct FallbackSize {
	uint32_t width = 0;
	uint32_t height = 0;
	unsigned long long interval = 0;
};

// "vuk-virtualcam.txt" in the roaming application-data folder: "<width>x<height>x<interval>".
FallbackSize read_fallback_size()
{
	WCHAR folder[MAX_PATH];
	if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
		return {};
	const std::wstring path = std::wstring(folder) + L"/vuk-virtualcam.txt";
	if (path.size() >= MAX_PATH)
		return {};
	HANDLE file =
		CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return {};
	char text[128];
	DWORD read = 0;
	// Leaves one byte free for the terminator that sscanf needs.
	const BOOL was_read = ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
	CloseHandle(file);
	if (!was_read)
		return {};
	text[read] = '\0';
	FallbackSize size;
	// All three numbers are required: "1280x720x333333" is taken, "1280x720" gives the all-zero
	// size, for which the constructor offers no formats.
	if (std::sscanf(text, "%ux%ux%llu", &size.width, &size.height, &size.interval) != 3)
		return {};
	return size;
}

int32_t conversion_for(video_format_code code)
{
	switch (code) {
	case VIDEO_FORMAT_I420:
		return SCALE_TO_I420;
	case VIDEO_FORMAT_YUY2:
		return SCALE_TO_YUY2;
	default:
		return SCALE_TO_NV12;
	}
}

} // namespace

// Offers the formats before starting the thread, which then waits on start_event until the first
// Pause. The fallback file is read only when no queue can be opened; a queue that is open but not
// ready leaves the pin without formats.
VCamFilter::VCamFilter()
    : start_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)), stop_event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
	follow_queue_format = host_is_the_program();

	SourceFormat initial;
	// Opened just to learn the size; Frame opens the reader that delivers pictures.
	if (video_queue *probe = video_queue_open_reader()) {
		if (video_queue_state(probe) == VIDEO_QUEUE_READY) {
			const video_queue_info info = video_queue_get_info(probe);
			initial = {static_cast<int32_t>(info.width), static_cast<int32_t>(info.height),
				   info.frame_interval};
		}
		video_queue_close(probe);
	} else {
		const FallbackSize fallback = read_fallback_size();
		initial = {static_cast<int32_t>(fallback.width), static_cast<int32_t>(fallback.height),
			   fallback.interval};
	}
	// The fallback file is the user's to edit: a size no frame can have offers nothing.
	if (video_format_image_size(VIDEO_FORMAT_ARGB32, initial.width, initial.height) == 0)
		initial = {};

	if (!(initial == SourceFormat{})) {
		for (const video_format_code code : {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420, VIDEO_FORMAT_YUY2})
			AddVideoFormat(code, initial.width, initial.height, initial.interval);
		SetVideoFormat(VIDEO_FORMAT_NV12, initial.width, initial.height, initial.interval);
		source = initial;
	}

	if (start_event && stop_event) {
		try {
			frame_thread = std::thread(&VCamFilter::Thread, this);
		} catch (const std::system_error &) {
			// HasFrameThread tells the class factory.
		}
	}
	// The creator's own reference, which the class factory releases after its QueryInterface.
	AddRef();
	module_object_count.fetch_add(1);
}

// The thread must have ended before the queue and placeholder frame go, since it reads both. The
// events are closed last because the thread waits on them.
VCamFilter::~VCamFilter()
{
	if (stop_event)
		SetEvent(stop_event);
	if (frame_thread.joinable())
		frame_thread.join();
	video_queue_close(queue);
	placeholder_frame.reset();
	module_object_count.fetch_sub(1);
	if (start_event)
		CloseHandle(start_event);
	if (stop_event)
		CloseHandle(stop_event);
}

const WCHAR *VCamFilter::FilterName() const
{
	return L"VCamFilter";
}

HRESULT VCamFilter::Pause()
{
	// Buffers are committed before active is set, so that the frame thread finds them ready.
	if (state == State_Stopped)
		pin->CommitAllocator();
	state = State_Paused;
	active.exchange(true);
	// The event is manual-reset, so it stays signalled and later pauses change nothing.
	SetEvent(start_event);
	return S_OK;
}

HRESULT VCamFilter::Run(REFERENCE_TIME)
{
	active.exchange(true);
	state = State_Running;
	return S_OK;
}

HRESULT VCamFilter::Stop()
{
	// Cleared before the flush so that the thread begins no new frame; the flush then deals with
	// one already on its way downstream. The thread itself keeps running until the destructor.
	active.exchange(false);
	if (state != State_Stopped)
		pin->FlushDownstream();
	state = State_Stopped;
	return S_OK;
}

// Uses the format Frame last recorded, not the pin's latest, so last_pin_format must be updated
// before the placeholder is rebuilt.
int32_t VCamFilter::FrameSize()
{
	return video_format_image_size(last_pin_format, pin->GetWidth(), pin->GetHeight());
}

void VCamFilter::Thread()
{
	const HANDLE events[] = {start_event, stop_event};
	// If both events are set, the lower index is reported and the loop's own check of stop_event
	// ends the thread.
	if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
		return;

	int64_t deadline = current_time();
	// Stamps start from the graph's clock if there is one, read once, and then advance by the
	// frame interval. Pacing uses the performance counter throughout.
	REFERENCE_TIME sample_time = deadline;
	IReferenceClock *reference_clock = nullptr;
	GetSyncSource(&reference_clock);
	if (reference_clock) {
		REFERENCE_TIME clock_time = 0;
		if (SUCCEEDED(reference_clock->GetTime(&clock_time)))
			sample_time = clock_time;
		reference_clock->Release();
	}

	source = {pin->GetWidth(), pin->GetHeight(), pin->GetInterval()};
	output_width = source.width;
	output_height = source.height;

	if (load_placeholder_image()) {
		const placeholder_image &picture = process_placeholder();
		placeholder_source = picture.nv12.data();
		placeholder_width = picture.width;
		placeholder_height = picture.height;
	} else {
		placeholder_source = nullptr;
	}
	queue_params = {SCALE_TO_NV12, source.width, source.height, source.width, source.height};
	placeholder_params = {SCALE_TO_NV12, placeholder_width, placeholder_height, source.width, source.height};
	if (placeholder_source)
		UpdatePlaceholder();

	while (WaitForSingleObject(stop_event, 0) == WAIT_TIMEOUT) {
		if (active.load())
			Frame(sample_time);
		const uint64_t pace = source.interval ? source.interval : stand_in_interval;
		// The deadline moves by whole intervals rather than from the present time, so small delays
		// do not add up, and after a slow frame the loop runs without sleeping until it has caught
		// up.
		deadline += static_cast<int64_t>(pace);
		int64_t now = current_time();
		if (now < deadline) {
			// Sleeps through most of the wait and yields for the rest, as Sleep may overrun:
			// 250,000 units left is 25 ms, so it sleeps 24.
			const int64_t ms = (deadline - now) / 10'000;
			if (ms > 1)
				Sleep(static_cast<DWORD>(ms - 1));
			while ((now = current_time()) < deadline)
				Sleep(0);
		}
		sample_time += static_cast<REFERENCE_TIME>(source.interval);
	}
}

// Settles size and format first, then fills and sends one sample, because FillSample relies on the
// parameters set here. Without an open queue it tries to open one at each call.
void VCamFilter::Frame(REFERENCE_TIME start)
{
	SourceFormat candidate = source;
	if (!queue) {
		queue = video_queue_open_reader();
		// A queue made anew may have another size: its first ready state is a change to take.
		if (queue)
			last_queue_state = 0;
	}
	const uint32_t queue_state = queue ? video_queue_state(queue) : 0;
	// The queue's format is read only when its state changes; otherwise candidate stays equal to
	// source.
	if (queue_state != last_queue_state) {
		if (queue_state == VIDEO_QUEUE_READY) {
			const video_queue_info info = video_queue_get_info(queue);
			candidate = {static_cast<int32_t>(info.width), static_cast<int32_t>(info.height),
				     info.frame_interval};
		} else if (queue_state == VIDEO_QUEUE_STOPPING) {
			video_queue_close(queue);
			queue = nullptr;
		}
		last_queue_state = queue_state;
	}
	const int32_t pin_width = pin->GetWidth();
	const int32_t pin_height = pin->GetHeight();
	// Without a ready queue the placeholder follows the pin's own size and pace.
	if (queue_state != VIDEO_QUEUE_READY)
		candidate = {pin_width, pin_height, pin->GetInterval()};

	if (!(candidate == source)) {
		int32_t width = pin_width, height = pin_height;
		// With a 1920 × 1080 queue and a 1280 × 720 pin, the program's own host has the pin asked
		// to take 1920 × 1080; in other hosts the picture is scaled to 1280 × 720.
		if (follow_queue_format) {
			SetVideoFormat(pin->GetFormatCode(), candidate.width, candidate.height, candidate.interval);
			width = candidate.width;
			height = candidate.height;
		}
		queue_params.src_width = candidate.width;
		queue_params.src_height = candidate.height;
		queue_params.dst_width = width;
		queue_params.dst_height = height;
		source = candidate;
		output_width = width;
		output_height = height;
		UpdatePlaceholder();
	} else if (pin->GetWidth() != output_width || pin->GetHeight() != output_height) {
		// The source is unchanged but the pin has a new size, so only the output side moves.
		queue_params.src_width = candidate.width;
		queue_params.src_height = candidate.height;
		queue_params.dst_width = output_width = pin->GetWidth();
		queue_params.dst_height = output_height = pin->GetHeight();
		UpdatePlaceholder();
	}

	const video_format_code pin_format = pin->GetFormatCode();
	if (pin_format != last_pin_format) {
		queue_params.conversion = placeholder_params.conversion = conversion_for(pin_format);
		// Recorded before the rebuild, whose FrameSize call reads it.
		last_pin_format = pin_format;
		UpdatePlaceholder();
	}

	BYTE *data = nullptr;
	LONG size = 0;
	// No buffer means this frame is dropped; the thread keeps its pace and tries again.
	if (!pin->LockSampleData(&data, &size))
		return;
	if (!FillSample(data, size, queue_state))
		return;
	pin->SendSample(start, start + static_cast<REFERENCE_TIME>(source.interval));
}

// Answers whether the sample should be sent; false also covers a buffer too small for the frame.
bool VCamFilter::FillSample(BYTE *data, LONG size, uint32_t queue_state)
{
	if (queue_state == VIDEO_QUEUE_READY) {
		bool close_now = false;
		const uint8_t *frame = video_queue_read(queue, &close_now);
		if (close_now) {
			video_queue_close(queue);
			queue = nullptr;
			return true;
		}
		// The host may have set a format the buffers were not sized for.
		if (nv12_scale_output_size(queue_params) > size)
			return false;
		nv12_scale(queue_params, data, frame);
		return true;
	}
	const int32_t frame_size = FrameSize();
	if (frame_size > size)
		return false;
	// The pin's size may have changed since the placeholder was rendered, so the copy is limited
	// to the smaller of the two sizes.
	if (placeholder_frame)
		std::memcpy(data, placeholder_frame.get(),
			    static_cast<size_t>(std::min<int64_t>(frame_size, placeholder_frame_size)));
	else
		std::memset(data, grey, static_cast<size_t>(frame_size));
	return true;
}

// Renders the picture once for the pin's size and format, so that FillSample only has to copy it.
// Without a picture nothing is rendered and samples are filled with grey.
void VCamFilter::UpdatePlaceholder()
{
	if (!placeholder_source)
		return;
	const int32_t width = pin->GetWidth();
	const int32_t height = pin->GetHeight();
	const int32_t frame_size = FrameSize();
	// Only the conversion carries over from earlier calls; the sizes are taken anew.
	const scale_params resized{placeholder_params.conversion, placeholder_width, placeholder_height, width, height};
	// Room for what either the copy or the conversion writes, whatever the pin's format is.
	const int64_t room = std::max<int64_t>(frame_size, nv12_scale_output_size(resized));
	// Zeroed because the scaler leaves an odd last row or column unwritten. If allocation fails
	// the pointer is null and FillSample falls back to grey.
	placeholder_frame.reset(new (std::nothrow) uint8_t[static_cast<size_t>(room)]());
	placeholder_frame_size = placeholder_frame ? room : 0;
	if (!placeholder_frame)
		return;
	// The stored picture already has the right layout here, so no sampling is needed.
	if (placeholder_width == width && placeholder_height == height &&
	    placeholder_params.conversion == SCALE_TO_NV12) {
		const size_t nv12_size = process_placeholder().nv12.size();
		std::memcpy(placeholder_frame.get(), placeholder_source,
			    std::min(static_cast<size_t>(frame_size), nv12_size));
	} else {
		placeholder_params = resized;
		nv12_scale(placeholder_params, placeholder_frame.get(), placeholder_source);
	}
}
