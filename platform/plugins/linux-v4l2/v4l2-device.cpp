// Asking a video device what it offers and streaming its frames: the formats the program can show
// (packed and planar YUV, BGRX), discrete sizes (a stepwise range gives the common sizes within it)
// and their rates; four memory-mapped buffers, each frame handed on with the device's time.
#include "v4l2-device.hpp"

#include "libvuk/util/base.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace {

// Both listing and streaming work by asking the driver and keeping its answer. v4l2_stream::open
// opens the node, then start checks the capability, picks a format from v4l2_list_formats, sets
// format and rate, maps and queues the buffers and turns streaming on, in that order. next_frame
// takes one filled buffer, lends it to the sink and queues it again. The stream's destructor
// undoes whatever start got done, so a start that fails halfway has no cleanup of its own.
constexpr uint32_t buffer_count = 4;

// Sizes offered from a device that gives a range rather than a list.
constexpr v4l2_offered_size common_sizes[] = {{320, 240, {}},  {640, 360, {}},   {640, 480, {}},   {800, 600, {}},
					      {1280, 720, {}}, {1920, 1080, {}}, {2560, 1440, {}}, {3840, 2160, {}}};

// An open device node, closed when it goes.
class open_node {
      public:
	// A failed open leaves fd negative; users test get() first, and the destructor then closes
	// nothing.
	open_node(v4l2_system &system, const std::string &path) : system(system), fd(system.open(path)) {}
	~open_node()
	{
		if (fd >= 0)
			system.close(fd);
	}
	open_node(const open_node &) = delete;
	open_node &operator=(const open_node &) = delete;
	int get() const { return fd; }
	// The caller takes over the closing; the -1 keeps the destructor from closing the same
	// descriptor again.
	int release()
	{
		const int result = fd;
		fd = -1;
		return result;
	}

      private:
	v4l2_system &system;
	int fd;
};

// The kernel's text fields are fixed arrays: strnlen ends at the first zero byte or at the field's
// size, so a full field without a terminator is not read past.
std::string text_of(const uint8_t *bytes, size_t size)
{
	return std::string(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), size));
}

bool is_capture_device(v4l2_system &system, int fd, std::string &name)
{
	v4l2_capability capability = {};
	if (system.ioctl(fd, VIDIOC_QUERYCAP, &capability) < 0)
		return false;
	// capabilities covers the whole physical device, device_caps only the opened node. A camera's
	// metadata node can show video capture in the first, so the node's own set is used where the
	// driver gives one.
	const uint32_t caps =
		capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
	name = text_of(capability.card, sizeof(capability.card));
	return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::vector<v4l2_frame_rate> list_rates(v4l2_system &system, int fd, uint32_t fourcc, uint32_t width, uint32_t height)
{
	std::vector<v4l2_frame_rate> rates;
	// Discrete intervals come one to an index until the call fails; a range is told whole at index
	// 0, so that branch leaves the loop.
	for (uint32_t index = 0;; index++) {
		v4l2_frmivalenum interval = {};
		interval.index = index;
		interval.pixel_format = fourcc;
		interval.width = width;
		interval.height = height;
		if (system.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0)
			break;
		// An interval is seconds a frame; a rate is its inverse.
		if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
			// A zero numerator would become a rate with denominator 0. An interval of 1/30 becomes
			// 30/1, and 1001/30000 becomes 30000/1001.
			if (interval.discrete.numerator)
				rates.push_back({interval.discrete.denominator, interval.discrete.numerator});
		} else {
			for (const v4l2_frame_rate rate : {v4l2_frame_rate{60, 1}, v4l2_frame_rate{30, 1},
							   v4l2_frame_rate{25, 1}, v4l2_frame_rate{15, 1}}) {
				// These are the left sides of the comparison, in 64 bits because a product of two
				// 32-bit values can overflow 32. For a range of 1/30 to 1/5, the rate 60 fails (60
				// ≤ 30 is false) and 25 passes (25 ≤ 30 and 25 ≥ 5).
				const uint64_t seconds_min = uint64_t(interval.stepwise.min.numerator) * rate.numerator;
				const uint64_t seconds_max = uint64_t(interval.stepwise.max.numerator) * rate.numerator;
				// min ≤ 1/rate ≤ max, cross-multiplied.
				if (seconds_min <= uint64_t(interval.stepwise.min.denominator) * rate.denominator &&
				    seconds_max >= uint64_t(interval.stepwise.max.denominator) * rate.denominator)
					rates.push_back(rate);
			}
			break;
		}
	}
	return rates;
}

std::vector<v4l2_offered_size> list_sizes(v4l2_system &system, int fd, uint32_t fourcc)
{
	std::vector<v4l2_offered_size> sizes;
	for (uint32_t index = 0;; index++) {
		v4l2_frmsizeenum size = {};
		size.index = index;
		size.pixel_format = fourcc;
		if (system.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
			break;
		if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
			sizes.push_back({size.discrete.width, size.discrete.height, {}});
			continue;
		}
		// Only the range's bounds are compared. From 160x120 to 1280x720 the first five entries
		// pass, and 1920x1080 and larger do not.
		for (const v4l2_offered_size &common : common_sizes)
			if (common.width >= size.stepwise.min_width && common.width <= size.stepwise.max_width &&
			    common.height >= size.stepwise.min_height && common.height <= size.stepwise.max_height)
				sizes.push_back(common);
		break;
	}
	// The rates are asked for after the loop, so listed sizes and common ones get them the same
	// way.
	for (v4l2_offered_size &size : sizes)
		size.rates = list_rates(system, fd, fourcc, size.width, size.height);
	return sizes;
}

} // namespace

// The NONE answer is also the filter: v4l2_list_formats leaves such formats out and start refuses
// them.
video_format v4l2_video_format(uint32_t fourcc)
{
	switch (fourcc) {
	case V4L2_PIX_FMT_YUYV:
		return VIDEO_FORMAT_YUY2;
	case V4L2_PIX_FMT_YVYU:
		return VIDEO_FORMAT_YVYU;
	case V4L2_PIX_FMT_UYVY:
		return VIDEO_FORMAT_UYVY;
	case V4L2_PIX_FMT_NV12:
		return VIDEO_FORMAT_NV12;
	case V4L2_PIX_FMT_YUV420:
		return VIDEO_FORMAT_I420;
	// Both codes lay out blue, green, red and a fourth byte in memory, so one format serves them.
	case V4L2_PIX_FMT_XBGR32:
	case V4L2_PIX_FMT_BGR32:
		return VIDEO_FORMAT_BGRX;
	default:
		return VIDEO_FORMAT_NONE;
	}
}

std::vector<v4l2_device_info> v4l2_list_devices(v4l2_system &system)
{
	std::vector<v4l2_device_info> devices;
	for (const std::string &path : system.device_paths()) {
		open_node node(system, path);
		std::string name;
		// Nodes that do not open are passed over; a device without a name is listed under its
		// path.
		if (node.get() >= 0 && is_capture_device(system, node.get(), name))
			devices.push_back({path, name.empty() ? path : name});
	}
	return devices;
}

std::vector<v4l2_offered_format> v4l2_list_formats(v4l2_system &system, const std::string &path)
{
	std::vector<v4l2_offered_format> formats;
	open_node node(system, path);
	if (node.get() < 0)
		return formats;
	for (uint32_t index = 0;; index++) {
		v4l2_fmtdesc description = {};
		description.index = index;
		description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		if (system.ioctl(node.get(), VIDIOC_ENUM_FMT, &description) < 0)
			break;
		// An unusable format, such as a compressed one, may stand before usable ones, so the
		// listing goes on.
		if (v4l2_video_format(description.pixelformat) == VIDEO_FORMAT_NONE)
			continue;
		formats.push_back({description.pixelformat,
				   text_of(description.description, sizeof(description.description)),
				   list_sizes(system, node.get(), description.pixelformat)});
	}
	return formats;
}

std::unique_ptr<v4l2_stream> v4l2_stream::open(std::shared_ptr<v4l2_system> system, const v4l2_request &request)
{
	open_node node(*system, request.path);
	if (node.get() < 0)
		return nullptr;
	// The stream owns the descriptor from here: if start fails, dropping the stream unmaps and
	// closes.
	std::unique_ptr<v4l2_stream> stream(new v4l2_stream(system, node.release()));
	if (!stream->start(request))
		return nullptr;
	return stream;
}

bool v4l2_stream::start(const v4l2_request &request)
{
	std::string name;
	if (!is_capture_device(*system, fd, name)) {
		blog(LOG_WARNING, "v4l2_input: '%s' is not a video capture device", request.path.c_str());
		errno = ENODEV;
		return false;
	}
	// This opens the node a second time, beside fd, for as long as the listing takes.
	const std::vector<v4l2_offered_format> formats = v4l2_list_formats(*system, request.path);
	const v4l2_offered_format *chosen = nullptr;
	// The first match in the driver's order wins, and a fourcc of 0 matches any. A requested
	// format that is not offered fails the start instead of being replaced.
	for (const v4l2_offered_format &format : formats)
		if (!chosen && (!request.fourcc || format.fourcc == request.fourcc))
			chosen = &format;
	if (!chosen) {
		blog(LOG_WARNING, "v4l2_input: '%s' offers no format the program can show", request.path.c_str());
		errno = EINVAL;
		return false;
	}
	::v4l2_format format = {};
	format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
	format.fmt.pix.pixelformat = chosen->fourcc;
	// Width and height fall back separately: to the format's first size, then to 640 or 480 if the
	// driver lists none.
	format.fmt.pix.width = request.width ? request.width : chosen->sizes.empty() ? 640 : chosen->sizes[0].width;
	format.fmt.pix.height = request.height ? request.height : chosen->sizes.empty() ? 480 : chosen->sizes[0].height;
	format.fmt.pix.field = V4L2_FIELD_ANY;
	if (system->ioctl(fd, VIDIOC_S_FMT, &format) < 0) {
		blog(LOG_WARNING, "v4l2_input: '%s' refused its format: %s", request.path.c_str(), strerror(errno));
		return false;
	}
	// The driver may have changed the request to what it can do: what it says holds.
	chosen_fourcc = format.fmt.pix.pixelformat;
	frame_width = format.fmt.pix.width;
	frame_height = format.fmt.pix.height;
	// Rows may be padded, so the driver's row length is kept rather than worked out from the
	// width.
	linesize = format.fmt.pix.bytesperline;
	// The driver may have put another pixel format in place of the chosen one, so it is tested
	// again.
	if (v4l2_video_format(chosen_fourcc) == VIDEO_FORMAT_NONE || !frame_width || !frame_height) {
		errno = EINVAL;
		return false;
	}
	if (request.rate.numerator && request.rate.denominator) {
		v4l2_streamparm parameters = {};
		parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		// The device takes an interval, so the rate is turned over: 30/1 goes in as 1/30.
		parameters.parm.capture.timeperframe = {request.rate.denominator, request.rate.numerator};
		// A rate the device will not take leaves its own; frames still come.
		system->ioctl(fd, VIDIOC_S_PARM, &parameters);
	}

	v4l2_requestbuffers buffers_request = {};
	buffers_request.count = buffer_count;
	buffers_request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
	buffers_request.memory = V4L2_MEMORY_MMAP;
	// The driver writes back how many buffers it really gave, and the loop below maps that many.
	if (system->ioctl(fd, VIDIOC_REQBUFS, &buffers_request) < 0 || !buffers_request.count) {
		blog(LOG_WARNING, "v4l2_input: '%s' gave no buffers: %s", request.path.c_str(), strerror(errno));
		return false;
	}
	for (uint32_t index = 0; index < buffers_request.count; index++) {
		v4l2_buffer buffer = {};
		buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		buffer.memory = V4L2_MEMORY_MMAP;
		buffer.index = index;
		if (system->ioctl(fd, VIDIOC_QUERYBUF, &buffer) < 0)
			return false;
		void *address = system->mmap(buffer.length, fd, off_t(buffer.m.offset));
		if (!address)
			return false;
		// Recorded before it is queued, so the destructor unmaps it even when queueing fails.
		buffers.push_back({address, buffer.length});
		// The driver fills only queued buffers, so all are handed over before streaming starts.
		if (system->ioctl(fd, VIDIOC_QBUF, &buffer) < 0)
			return false;
	}
	int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
	if (system->ioctl(fd, VIDIOC_STREAMON, &type) < 0) {
		blog(LOG_WARNING, "v4l2_input: '%s' would not start: %s", request.path.c_str(), strerror(errno));
		return false;
	}
	// Set only once streaming has begun; it tells the destructor that a STREAMOFF is due.
	streaming = true;
	return true;
}

// The order matters: the driver stops filling the buffers before they are unmapped, and the
// descriptor stays open until the STREAMOFF is done.
v4l2_stream::~v4l2_stream()
{
	if (streaming) {
		int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		system->ioctl(fd, VIDIOC_STREAMOFF, &type);
	}
	for (const mapped_buffer &buffer : buffers)
		system->munmap(buffer.address, buffer.length);
	system->close(fd);
}

v4l2_stream::result v4l2_stream::next_frame(int timeout_ms, const std::function<void(const v4l2_frame &)> &sink)
{
	const int ready = system->wait_readable(fd, timeout_ms);
	if (ready == 0)
		return result::timeout;
	if (ready < 0)
		return result::failed;
	v4l2_buffer buffer = {};
	buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
	buffer.memory = V4L2_MEMORY_MMAP;
	// EAGAIN means that no buffer was ready after all; it counts as a timeout, so the caller does
	// not take the device for lost.
	if (system->ioctl(fd, VIDIOC_DQBUF, &buffer) < 0)
		return errno == EAGAIN ? result::timeout : result::failed;
	// The driver's index serves directly because start pushed the buffers in index order.
	if (buffer.index >= buffers.size())
		return result::failed;
	const mapped_buffer &mapped = buffers[buffer.index];
	// Capped at the mapping's length, so the sink is never told of bytes beyond it.
	const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
	// Widened before multiplying: 2 s and 500000 µs give 2500000000 ns.
	const uint64_t timestamp =
		uint64_t(buffer.timestamp.tv_sec) * 1000000000ULL + uint64_t(buffer.timestamp.tv_usec) * 1000ULL;
	sink({static_cast<const uint8_t *>(mapped.address), used, frame_width, frame_height, linesize,
	      v4l2_video_format(chosen_fourcc), timestamp});
	// Queued only after the sink returns, because the driver may then overwrite the memory: a sink
	// must not keep the pointer. A failure here is reported although the frame was delivered.
	return system->ioctl(fd, VIDIOC_QBUF, &buffer) < 0 ? result::failed : result::frame;
}
