// "virtualcam_output": raw video converted to NV12 at the video's own size, each frame written to
// the shared-memory queue that the virtual camera filter reads while the output runs and, where one
// exists, to a v4l2loopback device that other programs open as a webcam.
#include "loopback-camera.hpp"
#include "video-queue-writer.hpp"
#include "virtualcam-output.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

struct virtualcam_output {
	explicit virtualcam_output(vuk_output *owner) : output(owner) {}

	vuk_output *output;
	// The core may still deliver a frame while it disconnects after a stop.
	std::mutex mutex;
	VideoQueueWriter queue;
	loopback_camera webcam{kernel_v4l2_system()};
	// "device": a loopback device's path, empty for the first free one; "format": "YUYV" or "NV12".
	std::string device;
	loopback_format format = loopback_format::yuyv;
};

void virtualcam_update(void *data, vuk_data *settings)
{
	auto *camera = static_cast<virtualcam_output *>(data);
	std::lock_guard lock(camera->mutex);
	camera->device = vuk_data_get_string(settings, "device");
	camera->format = std::strcmp(vuk_data_get_string(settings, "format"), "NV12") == 0 ? loopback_format::nv12
											   : loopback_format::yuyv;
}

void *virtualcam_create(vuk_data *settings, vuk_output *output)
{
	auto *camera = new virtualcam_output(output);
	virtualcam_update(camera, settings);
	return camera;
}

void virtualcam_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "device", "");
	vuk_data_set_default_string(settings, "format", "YUYV");
}

// The loopback devices to choose from, or how to get one when there is none.
vuk_properties *virtualcam_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *devices = vuk_properties_add_list(props, "device", plugin_text("LoopbackDevice"),
							VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(devices, plugin_text("LoopbackDevice.FirstFree"), "");
	const std::vector<loopback_device> found = find_loopback_devices(*kernel_v4l2_system());
	for (const loopback_device &device : found)
		vuk_property_list_add_string(devices, (device.card + " (" + device.path + ")").c_str(),
					     device.path.c_str());
	vuk_property *formats = vuk_properties_add_list(props, "format", plugin_text("LoopbackFormat"),
							VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(formats, "YUYV", "YUYV");
	vuk_property_list_add_string(formats, "NV12", "NV12");
	if (found.empty()) {
		vuk_property *missing =
			vuk_properties_add_text(props, "no_loopback", plugin_text("NoLoopbackDevice"), VUK_TEXT_INFO);
		vuk_property_text_set_info_type(missing, VUK_TEXT_INFO_WARNING);
	}
	return props;
}

void virtualcam_destroy(void *data)
{
	delete static_cast<virtualcam_output *>(data);
}

bool virtualcam_start(void *data)
{
	auto *camera = static_cast<virtualcam_output *>(data);
	video_t *video = vuk_output_video(camera->output);
	if (!video)
		return false;
	const video_output_info *info = video_output_get_info(video);
	video_scale_request conversion = {};
	conversion.format = VIDEO_FORMAT_NV12;
	conversion.width = info->width;
	conversion.height = info->height;
	conversion.range = info->range;
	conversion.colorspace = info->colorspace;
	vuk_output_set_video_conversion(camera->output, &conversion);
	if (!vuk_output_can_begin_data_capture(camera->output, 0))
		return false;
	const uint64_t interval = info->fps_num ? 10000000ull * info->fps_den / info->fps_num : 0;
	{
		std::lock_guard lock(camera->mutex);
		if (!camera->queue.Open(info->width, info->height, interval))
			return false;
		// The queue alone is a working camera for the filter: a missing webcam device is logged.
		std::string reason;
		if (camera->webcam.open(camera->device, info->width, info->height, info->fps_num, info->fps_den,
					camera->format, reason))
			blog(LOG_INFO, "Virtual camera writes to %s as a webcam (%s, %ux%u)",
			     camera->webcam.path().c_str(), camera->format == loopback_format::yuyv ? "YUYV" : "NV12",
			     info->width, info->height);
		else
			blog(LOG_INFO, "Virtual camera: other programs get no webcam: %s", reason.c_str());
	}
	if (!vuk_output_begin_data_capture(camera->output, 0)) {
		std::lock_guard lock(camera->mutex);
		camera->queue.Close();
		camera->webcam.close();
		return false;
	}
	blog(LOG_INFO, "Virtual camera started (%ux%u)", info->width, info->height);
	return true;
}

void virtualcam_stop(void *data, uint64_t)
{
	auto *camera = static_cast<virtualcam_output *>(data);
	{
		std::lock_guard lock(camera->mutex);
		camera->queue.Close();
		camera->webcam.close();
	}
	vuk_output_end_data_capture(camera->output);
	blog(LOG_INFO, "Virtual camera stopped");
}

void virtualcam_raw_video(void *data, video_data *frame)
{
	auto *camera = static_cast<virtualcam_output *>(data);
	std::lock_guard lock(camera->mutex);
	camera->queue.Write(*frame);
	camera->webcam.write(*frame);
}

} // namespace

void register_virtualcam_output()
{
	vuk_output_info info = {};
	info.id = "virtualcam_output";
	info.flags = VUK_OUTPUT_VIDEO;
	info.get_name = [](void *) { return plugin_text("VirtualCamOutput"); };
	info.create = virtualcam_create;
	info.destroy = virtualcam_destroy;
	info.start = virtualcam_start;
	info.stop = virtualcam_stop;
	info.raw_video = virtualcam_raw_video;
	info.update = virtualcam_update;
	info.get_defaults = virtualcam_defaults;
	info.get_properties = virtualcam_properties;
	vuk_register_output(&info);
}
