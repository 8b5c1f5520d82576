// "v4l2_input": the device of "device_id" streamed in the "pixelformat" (fourcc), "resolution"
// (width << 16 | height) and "framerate" (numerator << 32 | denominator) chosen, 0 meaning the
// device's first; "active" and the "activate" procedure start and stop it.
#include "v4l2-source.hpp"
#include "v4l2-capture.hpp"
#include "support/module-locale.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/util/proc.h"
#include "libvuk/vuk-source-frame.h"
#include "libvuk/vuk.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Turns settings into a running capture and its frames into the source's output. Create, update
// and the activate procedure settle the request and the active flag under the context's mutex and
// call restart, which replaces the v4l2_capture. That capture's thread calls output_frame, which
// works out the planes and passes the frame on without taking the mutex. The property callbacks
// ask the device afresh each time. All of them reach devices through this pointer, so
// register_v4l2_source sets it before it registers the source.
std::shared_ptr<v4l2_system> device_system;

struct v4l2_source {
	vuk_source *source = nullptr;
	std::mutex mutex;
	v4l2_request request;
	bool active = true;
	// Owns the capture thread; null while inactive or without a device.
	std::unique_ptr<v4l2_capture> capture;
};

v4l2_request request_of(vuk_data *settings)
{
	v4l2_request request;
	request.path = vuk_data_get_string(settings, "device_id");
	request.fourcc = uint32_t(vuk_data_get_int(settings, "pixelformat"));
	// Sixteen bits for each side: 1280x720 is stored as 83886800, from which the shift gives 1280
	// and the mask 720.
	const uint64_t resolution = uint64_t(vuk_data_get_int(settings, "resolution"));
	request.width = uint32_t(resolution >> 16) & 0xffff;
	request.height = uint32_t(resolution & 0xffff);
	// The rate 30/1 is stored as 128849018881, with 30 in the upper half and 1 in the lower. A
	// stored 0 gives 0/0, which leaves the device's rate alone.
	const uint64_t rate = uint64_t(vuk_data_get_int(settings, "framerate"));
	request.rate = {uint32_t(rate >> 32), uint32_t(rate & 0xffffffff)};
	return request;
}

void output_frame(vuk_source *source, const v4l2_frame &frame)
{
	vuk_source_frame out = {};
	out.width = frame.width;
	out.height = frame.height;
	out.format = frame.format;
	out.timestamp = frame.timestamp;
	// The output frame's planes are non-const pointers; nothing in this function writes through
	// them.
	uint8_t *data = const_cast<uint8_t *>(frame.data);
	const size_t luma = size_t(frame.linesize) * frame.height;
	// The planes of the frame's one buffer, by the format's layout.
	out.data[0] = data;
	out.linesize[0] = frame.linesize;
	// For the packed formats the first plane is the whole picture, so this is already the full
	// size.
	size_t needed = luma;
	if (frame.format == VIDEO_FORMAT_NV12) {
		out.data[1] = data + luma;
		out.linesize[1] = frame.linesize;
		// The interleaved chroma has half as many rows of the same length: 640x480 with a linesize
		// of 640 needs 307200 + 153600 = 460800 bytes.
		needed = luma + luma / 2;
	} else if (frame.format == VIDEO_FORMAT_I420) {
		out.data[1] = data + luma;
		out.linesize[1] = frame.linesize / 2;
		// Each chroma plane has half the row length and half the rows, a quarter of the luma. With
		// 307200 bytes of luma the second plane starts at 307200 and the third at 384000.
		out.data[2] = out.data[1] + luma / 4;
		out.linesize[2] = frame.linesize / 2;
		needed = luma + luma / 2;
	}
	// A short buffer (a frame cut off by the driver) is dropped rather than read past.
	if (frame.size < needed)
		return;
	// BGRX is already RGB and needs no YUV conversion, so its colour fields stay zero.
	if (frame.format != VIDEO_FORMAT_BGRX)
		video_format_get_parameters_for_format(VIDEO_CS_DEFAULT, VIDEO_RANGE_PARTIAL, frame.format,
						       out.color_matrix, out.color_range_min, out.color_range_max);
	// The planes point into the device's mapped buffer, which next_frame queues again once this
	// returns.
	vuk_source_output_video(source, &out);
}

// Called with the mutex held: the capture runs exactly while active with a device chosen.
void restart(v4l2_source *context)
{
	// Destroying the old capture joins its thread, so none of its frames can arrive after this
	// line, and the device is closed before a new capture opens it.
	context->capture.reset();
	if (!context->active || context->request.path.empty()) {
		vuk_source_output_video(context->source, nullptr);
		return;
	}
	// The sink copies the source pointer and leaves the context alone. If it took the context's
	// mutex, the join above, made with that mutex held, could wait forever.
	vuk_source *source = context->source;
	context->capture = std::make_unique<v4l2_capture>(
		device_system, context->request, [source](const v4l2_frame &frame) { output_frame(source, frame); });
}

void v4l2_update(void *data, vuk_data *settings)
{
	auto *context = static_cast<v4l2_source *>(data);
	const v4l2_request request = request_of(settings);
	const bool active = vuk_data_get_bool(settings, "active");
	std::lock_guard lock(context->mutex);
	// An update that changes nothing here leaves the stream running without a break. Without a
	// capture, restart runs in any case.
	if (context->capture && request == context->request && active == context->active)
		return;
	context->request = request;
	context->active = active;
	restart(context);
}

void v4l2_activate(void *data, calldata *params)
{
	auto *context = static_cast<v4l2_source *>(data);
	const bool active = calldata_bool(params, "active");
	// The setting is written as well, so that a later v4l2_update reads the same state and does
	// not undo this call.
	vuk_data *settings = vuk_source_get_settings(context->source);
	vuk_data_set_bool(settings, "active", active);
	vuk_data_release(settings);
	std::lock_guard lock(context->mutex);
	if (active == context->active)
		return;
	context->active = active;
	restart(context);
}

void *v4l2_create(vuk_data *settings, vuk_source *source)
{
	auto *context = new v4l2_source;
	context->source = source;
	proc_handler_add(vuk_source_get_proc_handler(source), "void activate(in bool active)", v4l2_activate, context);
	context->request = request_of(settings);
	context->active = vuk_data_get_bool(settings, "active");
	std::lock_guard lock(context->mutex);
	restart(context);
	return context;
}

void v4l2_destroy(void *data)
{
	auto *context = static_cast<v4l2_source *>(data);
	// Joins the capture thread, so it sends nothing to the source once this function has returned.
	context->capture.reset();
	delete context;
}

void v4l2_defaults(vuk_data *settings)
{
	// The default is the first capture device in path order, so asking for defaults opens each
	// node in turn.
	const std::vector<v4l2_device_info> devices = v4l2_list_devices(*device_system);
	vuk_data_set_default_string(settings, "device_id", devices.empty() ? "" : devices[0].path.c_str());
	vuk_data_set_default_int(settings, "pixelformat", 0);
	vuk_data_set_default_int(settings, "resolution", 0);
	vuk_data_set_default_int(settings, "framerate", 0);
	vuk_data_set_default_bool(settings, "active", true);
}

std::string rate_text(const v4l2_frame_rate &rate)
{
	// 30/1 reads "30" and 30000/1001 reads "29.97". list_rates gives no zero denominators, so the
	// division holds.
	if (rate.denominator == 1)
		return std::to_string(rate.numerator);
	char text[32];
	snprintf(text, sizeof(text), "%.2f", double(rate.numerator) / double(rate.denominator));
	return text;
}

// Fills the format, size and rate lists for the device and choices of the settings.
bool fill_device_lists(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const v4l2_request request = request_of(settings);
	vuk_property *formats = vuk_properties_get(props, "pixelformat");
	vuk_property *sizes = vuk_properties_get(props, "resolution");
	vuk_property *rates = vuk_properties_get(props, "framerate");
	vuk_property_list_clear(formats);
	vuk_property_list_clear(sizes);
	vuk_property_list_clear(rates);
	vuk_property_list_add_int(formats, plugin_text("Default"), 0);
	vuk_property_list_add_int(sizes, plugin_text("Default"), 0);
	vuk_property_list_add_int(rates, plugin_text("Default"), 0);
	for (const v4l2_offered_format &format : v4l2_list_formats(*device_system, request.path)) {
		vuk_property_list_add_int(formats, format.description.c_str(), format.fourcc);
		// Each list hangs on the choice before it: sizes appear only for the chosen format, and
		// rates only for the chosen size. With the format on Default, the other two lists hold
		// just Default.
		if (format.fourcc != request.fourcc)
			continue;
		for (const v4l2_offered_size &size : format.sizes) {
			const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
			// The same packing that request_of takes apart; the two must change together.
			vuk_property_list_add_int(sizes, name.c_str(), (long long)(size.width) << 16 | size.height);
			if (size.width != request.width || size.height != request.height)
				continue;
			// The numerator is widened first, because shifting a 32-bit value by 32 is undefined.
			for (const v4l2_frame_rate &rate : size.rates)
				vuk_property_list_add_int(rates, rate_text(rate).c_str(),
							  (long long)(rate.numerator) << 32 | rate.denominator);
		}
	}
	return true;
}

vuk_properties *v4l2_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *devices = vuk_properties_add_list(props, "device_id", plugin_text("Device"), VUK_LIST_TYPE_LIST,
							VUK_LIST_FORMAT_STRING);
	const std::vector<v4l2_device_info> found = v4l2_list_devices(*device_system);
	for (const v4l2_device_info &device : found)
		vuk_property_list_add_string(devices, device.name.c_str(), device.path.c_str());
	// An empty list alone reads as a fault of the window, not as a machine without a camera.
	if (found.empty()) {
		vuk_property *none =
			vuk_properties_add_text(props, "no_devices", plugin_text("NoDevices"), VUK_TEXT_INFO);
		vuk_property_text_set_info_type(none, VUK_TEXT_INFO_WARNING);
	}
	vuk_property *formats = vuk_properties_add_list(props, "pixelformat", plugin_text("VideoFormat"),
							VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	vuk_property *sizes = vuk_properties_add_list(props, "resolution", plugin_text("Resolution"),
						      VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	vuk_properties_add_list(props, "framerate", plugin_text("FrameRate"), VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	// A change of device, format or size rebuilds all three dependent lists. The rate has no
	// callback, since no other list depends on it.
	vuk_property_set_modified_callback(devices, fill_device_lists);
	vuk_property_set_modified_callback(formats, fill_device_lists);
	vuk_property_set_modified_callback(sizes, fill_device_lists);
	return props;
}

} // namespace

void register_v4l2_source(std::shared_ptr<v4l2_system> system)
{
	device_system = std::move(system);
	vuk_source_info info = {};
	info.id = "v4l2_input";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO | VUK_SOURCE_DO_NOT_DUPLICATE;
	info.get_name = [](void *) { return plugin_text("VideoCaptureDevice"); };
	info.create = v4l2_create;
	info.destroy = v4l2_destroy;
	info.update = v4l2_update;
	info.get_defaults = v4l2_defaults;
	info.get_properties = v4l2_properties;
	vuk_register_source(&info);
}
