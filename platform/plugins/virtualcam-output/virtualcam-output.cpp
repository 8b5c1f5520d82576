// "virtualcam_output": raw video converted to NV12 at the video's own size, each frame written to
// the shared-memory queue that the virtual camera filter reads while the output runs.
#include "video-queue-writer.hpp"
#include "virtualcam-output.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

#include <mutex>

namespace {

struct virtualcam_output {
	vuk_output *output;
	// The core may still deliver a frame while it disconnects after a stop.
	std::mutex mutex;
	VideoQueueWriter queue;
};

void *virtualcam_create(vuk_data *, vuk_output *output)
{
	return new virtualcam_output{output, {}, {}};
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
	}
	if (!vuk_output_begin_data_capture(camera->output, 0)) {
		std::lock_guard lock(camera->mutex);
		camera->queue.Close();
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
	}
	vuk_output_end_data_capture(camera->output);
	blog(LOG_INFO, "Virtual camera stopped");
}

void virtualcam_raw_video(void *data, video_data *frame)
{
	auto *camera = static_cast<virtualcam_output *>(data);
	std::lock_guard lock(camera->mutex);
	camera->queue.Write(*frame);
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
	vuk_register_output(&info);
}
