// Finds v4l2loopback devices by their driver name, sets the output format on one, and writes each
// frame whole with write(2), the way the loopback driver takes frames from a producer.
#include "loopback-camera.hpp"

#include "libvuk/media-io/video-io.h"
#include "libvuk/util/base.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace {

bool is_loopback(v4l2_system &system, int fd, std::string *card)
{
	v4l2_capability caps = {};
	if (system.ioctl(fd, VIDIOC_QUERYCAP, &caps) < 0)
		return false;
	const std::string driver(reinterpret_cast<const char *>(caps.driver),
				 strnlen(reinterpret_cast<const char *>(caps.driver), sizeof(caps.driver)));
	if (driver != loopback_driver_name)
		return false;
	if (card)
		*card = std::string(reinterpret_cast<const char *>(caps.card),
				    strnlen(reinterpret_cast<const char *>(caps.card), sizeof(caps.card)));
	return true;
}

size_t picture_size(uint32_t width, uint32_t height, loopback_format format)
{
	return format == loopback_format::yuyv ? size_t(width) * height * 2 : size_t(width) * height * 3 / 2;
}

// Packs an NV12 frame as YUYV: each pair of pixels shares the chroma of its 2x2 block.
void nv12_to_yuyv(const video_data &frame, uint32_t width, uint32_t height, uint8_t *out)
{
	for (uint32_t y = 0; y < height; y++) {
		const uint8_t *luma = frame.data[0] + size_t(y) * frame.linesize[0];
		const uint8_t *chroma = frame.data[1] + size_t(y / 2) * frame.linesize[1];
		uint8_t *row = out + size_t(y) * width * 2;
		for (uint32_t x = 0; x + 1 < width; x += 2) {
			row[x * 2 + 0] = luma[x];
			row[x * 2 + 1] = chroma[x];
			row[x * 2 + 2] = luma[x + 1];
			row[x * 2 + 3] = chroma[x + 1];
		}
	}
}

// Copies an NV12 frame's planes without their row padding.
void nv12_tight(const video_data &frame, uint32_t width, uint32_t height, uint8_t *out)
{
	for (uint32_t y = 0; y < height; y++)
		std::memcpy(out + size_t(y) * width, frame.data[0] + size_t(y) * frame.linesize[0], width);
	uint8_t *chroma = out + size_t(width) * height;
	for (uint32_t y = 0; y < height / 2; y++)
		std::memcpy(chroma + size_t(y) * width, frame.data[1] + size_t(y) * frame.linesize[1], width);
}

} // namespace

std::vector<loopback_device> find_loopback_devices(v4l2_system &system)
{
	std::vector<loopback_device> devices;
	for (const std::string &path : system.device_paths()) {
		const int fd = system.open(path);
		if (fd < 0)
			continue;
		std::string card;
		if (is_loopback(system, fd, &card))
			devices.push_back({path, card});
		system.close(fd);
	}
	return devices;
}

loopback_camera::loopback_camera(std::shared_ptr<v4l2_system> system) : system(std::move(system)) {}

loopback_camera::~loopback_camera()
{
	close();
}

bool loopback_camera::set_format(int device, uint32_t fps_num, uint32_t fps_den)
{
	v4l2_format wanted = {};
	wanted.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
	wanted.fmt.pix.width = width;
	wanted.fmt.pix.height = height;
	wanted.fmt.pix.pixelformat = format == loopback_format::yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_NV12;
	wanted.fmt.pix.field = V4L2_FIELD_NONE;
	wanted.fmt.pix.bytesperline = format == loopback_format::yuyv ? width * 2 : width;
	wanted.fmt.pix.sizeimage = uint32_t(picture_size(width, height, format));
	wanted.fmt.pix.colorspace = V4L2_COLORSPACE_REC709;
	if (system->ioctl(device, VIDIOC_S_FMT, &wanted) < 0)
		return false;
	// The driver may answer another size or format it would rather have: refuse it, since the
	// frames written are of the size asked.
	if (wanted.fmt.pix.width != width || wanted.fmt.pix.height != height ||
	    wanted.fmt.pix.pixelformat != (format == loopback_format::yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_NV12)) {
		errno = EINVAL;
		return false;
	}
	// The rate is what readers are told; a driver that keeps its own is no reason to refuse.
	v4l2_streamparm rate = {};
	rate.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
	rate.parm.output.timeperframe.numerator = fps_den;
	rate.parm.output.timeperframe.denominator = fps_num;
	system->ioctl(device, VIDIOC_S_PARM, &rate);
	return true;
}

bool loopback_camera::open(const std::string &chosen, uint32_t frame_width, uint32_t frame_height, uint32_t fps_num,
			   uint32_t fps_den, loopback_format frame_format, std::string &reason)
{
	close();
	width = frame_width;
	height = frame_height;
	format = frame_format;
	std::vector<std::string> candidates;
	if (!chosen.empty())
		candidates.push_back(chosen);
	else
		for (const loopback_device &device : find_loopback_devices(*system))
			candidates.push_back(device.path);
	if (candidates.empty()) {
		reason = "no v4l2loopback device exists";
		return false;
	}
	for (const std::string &path : candidates) {
		const int device = system->open(path);
		if (device < 0) {
			reason = path + " cannot be opened: " + std::strerror(errno);
			continue;
		}
		if (!is_loopback(*system, device, nullptr)) {
			reason = path + " is not a v4l2loopback device";
			system->close(device);
			continue;
		}
		if (!set_format(device, fps_num, fps_den)) {
			reason = path + " does not take the picture format: " + std::strerror(errno);
			system->close(device);
			continue;
		}
		fd = device;
		device_path = path;
		picture.assign(picture_size(width, height, format), 0);
		write_failed = false;
		return true;
	}
	if (candidates.size() > 1)
		reason = "every v4l2loopback device is busy or refuses the picture format (last: " + reason + ")";
	return false;
}

void loopback_camera::write(const video_data &frame)
{
	if (fd < 0)
		return;
	if (format == loopback_format::yuyv)
		nv12_to_yuyv(frame, width, height, picture.data());
	else
		nv12_tight(frame, width, height, picture.data());
	if (system->write(fd, picture.data(), picture.size()) < 0 && !write_failed) {
		// Once per start: a device that stops taking frames would otherwise log at the frame rate.
		write_failed = true;
		blog(LOG_WARNING, "Virtual camera: writing to %s failed: %s", device_path.c_str(),
		     std::strerror(errno));
	}
}

void loopback_camera::close()
{
	if (fd >= 0)
		system->close(fd);
	fd = -1;
	device_path.clear();
}
