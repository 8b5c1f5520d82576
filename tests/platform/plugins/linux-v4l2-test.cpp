// The video-device code over a fake device below its device calls: a camera node with two formats
// beside a metadata node; enumeration, the format, size and rate chosen, frames with the device's
// times, and a device that goes away and comes back; and the loaded source's properties on this
// machine's own devices, which say so when there is none.
#include "plugins-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-properties.h"
#include "platform/plugins/linux-v4l2/v4l2-capture.hpp"
#include "platform/plugins/linux-v4l2/v4l2-device.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr char camera_path[] = "/dev/video0";
constexpr char metadata_path[] = "/dev/video1";
// QUERYBUF hands out index * 4096 as the offset and mmap divides it back, so buffer 2 travels as
// 8192. The offset is only a token: each buffer has its own vector, so frames larger than 4096
// bytes do not overlap.
constexpr off_t buffer_spacing = 4096;

struct fake_mode {
	uint32_t fourcc;
	const char *description;
	std::vector<std::pair<uint32_t, uint32_t>> sizes;
	// Frames per second as a fraction, {15, 1} being 15 fps; VIDIOC_ENUM_FRAMEINTERVALS turns it
	// over.
	std::vector<v4l2_frame_rate> rates;
};

// One camera: YUYV at two sizes and two rates, NV12 at one; frames come when the test pushes them.
class fake_v4l2 final : public v4l2_system {
      public:
	// The order matters: the enumeration test expects YUYV first, and VIDIOC_S_FMT falls back to
	// the first mode and to a mode's first size.
	const std::vector<fake_mode> modes = {
		{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{640, 480}, {320, 240}}, {{30, 1}, {15, 1}}},
		{V4L2_PIX_FMT_NV12, "Y/UV 4:2:0", {{1280, 720}}, {{30, 1}}},
	};

	// Takes nanoseconds. The time waits in pending until a VIDIOC_DQBUF pairs it with a queued
	// buffer, and the notify ends a wait_readable in progress.
	void push_frame(uint64_t timestamp)
	{
		std::lock_guard lock(mutex);
		pending.push_back(timestamp);
		changed.notify_all();
	}
	// Drops frames not yet dequeued, so a test must see its frame arrive before it unplugs. Open
	// descriptors stay in open_nodes until closed, but camera calls on them now fail with ENODEV.
	void unplug()
	{
		std::lock_guard lock(mutex);
		plugged = false;
		pending.clear();
		changed.notify_all();
	}
	// Needs no notify, because wait_readable returns at once while the camera is unplugged instead
	// of sleeping until it is back.
	void replug()
	{
		std::lock_guard lock(mutex);
		plugged = true;
	}

	// Guards the mutable state below, which a capture and the test use at the same time. The tests
	// that read set_format and open_nodes without it have no v4l2_capture alive.
	std::mutex mutex;
	std::condition_variable changed;
	bool plugged = true;
	std::deque<uint64_t> pending;
	::v4l2_format set_format = {};
	// Seconds per frame as VIDIOC_S_PARM last gave it; it stays 0/0 when no rate was set.
	v4l2_fract set_time_per_frame = {};
	std::map<int, std::string> open_nodes;
	// Numbers are never reused, so a call on a closed descriptor fails with EBADF instead of
	// reaching a newer node.
	int next_fd = 10;
	// The memory that mmap hands out. VIDIOC_REQBUFS replaces it, which makes earlier mapped
	// pointers invalid.
	std::vector<std::vector<uint8_t>> buffers;
	std::deque<uint32_t> queued;

	std::vector<std::string> device_paths() override
	{
		std::lock_guard lock(mutex);
		// The metadata node outlives the camera, so an empty camera list has to come from looking
		// at capabilities, not from a lack of paths.
		if (!plugged)
			return {metadata_path};
		return {camera_path, metadata_path};
	}

	int open(const std::string &path) override
	{
		std::lock_guard lock(mutex);
		if (path == metadata_path || (path == camera_path && plugged)) {
			open_nodes[next_fd] = path;
			return next_fd++;
		}
		errno = ENOENT;
		return -1;
	}

	void close(int fd) override
	{
		std::lock_guard lock(mutex);
		open_nodes.erase(fd);
	}

	int ioctl(int fd, unsigned long request, void *arg) override
	{
		std::lock_guard lock(mutex);
		if (!open_nodes.count(fd))
			return fail(EBADF);
		// Only the camera's descriptors die with it; the metadata node goes on answering.
		if (open_nodes[fd] == camera_path && !plugged)
			return fail(ENODEV);
		if (request == VIDIOC_QUERYCAP) {
			auto *capability = static_cast<v4l2_capability *>(arg);
			*capability = {};
			const bool camera = open_nodes[fd] == camera_path;
			strcpy(reinterpret_cast<char *>(capability->card), camera ? "Fake Camera" : "Fake Metadata");
			capability->device_caps =
				camera ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING : V4L2_CAP_META_CAPTURE;
			// V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in and describes
			// this node.
			capability->capabilities = capability->device_caps | V4L2_CAP_DEVICE_CAPS;
			return 0;
		}
		if (request == VIDIOC_ENUM_FMT) {
			auto *description = static_cast<v4l2_fmtdesc *>(arg);
			// EINVAL past the last index is how V4L2 ends an enumeration, so a caller counts up
			// from 0 until it fails.
			if (description->index >= modes.size())
				return fail(EINVAL);
			description->pixelformat = modes[description->index].fourcc;
			strcpy(reinterpret_cast<char *>(description->description),
			       modes[description->index].description);
			return 0;
		}
		if (request == VIDIOC_ENUM_FRAMESIZES) {
			auto *size = static_cast<v4l2_frmsizeenum *>(arg);
			const fake_mode *mode = find(size->pixel_format);
			if (!mode || size->index >= mode->sizes.size())
				return fail(EINVAL);
			size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
			size->discrete = {mode->sizes[size->index].first, mode->sizes[size->index].second};
			return 0;
		}
		if (request == VIDIOC_ENUM_FRAMEINTERVALS) {
			auto *interval = static_cast<v4l2_frmivalenum *>(arg);
			const fake_mode *mode = find(interval->pixel_format);
			if (!mode || interval->index >= mode->rates.size())
				return fail(EINVAL);
			interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
			const v4l2_frame_rate rate = mode->rates[interval->index];
			// V4L2 speaks of intervals, not rates: 15/1 frames per second goes out as 1/15 of a
			// second.
			interval->discrete = {rate.denominator, rate.numerator};
			return 0;
		}
		if (request == VIDIOC_S_FMT) {
			auto *format = static_cast<::v4l2_format *>(arg);
			const fake_mode *mode = find(format->fmt.pix.pixelformat);
			// Like a real driver, this adjusts a request it cannot meet and still succeeds, so the
			// caller must read back what it was given.
			if (!mode)
				mode = &modes[0];
			// Sizes it does not have become its first.
			auto size = std::find(mode->sizes.begin(), mode->sizes.end(),
					      std::make_pair(format->fmt.pix.width, format->fmt.pix.height));
			if (size == mode->sizes.end())
				size = mode->sizes.begin();
			format->fmt.pix.pixelformat = mode->fourcc;
			format->fmt.pix.width = size->first;
			format->fmt.pix.height = size->second;
			// YUYV takes two bytes a pixel: 640x480 has lines of 1280 bytes and an image of
			// 614400. NV12 has one byte of luma a pixel plus half as much chroma: 1280x720 has
			// lines of 1280 and an image of 1382400.
			const bool packed = mode->fourcc == V4L2_PIX_FMT_YUYV;
			format->fmt.pix.bytesperline = packed ? size->first * 2 : size->first;
			format->fmt.pix.sizeimage =
				packed ? size->first * size->second * 2 : size->first * size->second * 3 / 2;
			set_format = *format;
			return 0;
		}
		if (request == VIDIOC_S_PARM) {
			set_time_per_frame = static_cast<v4l2_streamparm *>(arg)->parm.capture.timeperframe;
			return 0;
		}
		if (request == VIDIOC_REQBUFS) {
			auto *buffers_request = static_cast<v4l2_requestbuffers *>(arg);
			// Grants the full count asked for and sizes each buffer by the last VIDIOC_S_FMT,
			// which must therefore come first; without it the buffers would be empty.
			buffers.assign(buffers_request->count, std::vector<uint8_t>(set_format.fmt.pix.sizeimage));
			queued.clear();
			return 0;
		}
		// The cast comes before the request is known, but the pointer is followed only in the
		// three buffer requests below. The stream requests pass something else.
		auto *buffer = static_cast<v4l2_buffer *>(arg);
		if (request == VIDIOC_QUERYBUF) {
			if (buffer->index >= buffers.size())
				return fail(EINVAL);
			buffer->length = uint32_t(buffers[buffer->index].size());
			buffer->m.offset = uint32_t(buffer->index * buffer_spacing);
			return 0;
		}
		if (request == VIDIOC_QBUF) {
			queued.push_back(buffer->index);
			return 0;
		}
		if (request == VIDIOC_DQBUF) {
			// A frame needs both a pushed time and a free buffer. If no buffer is queued the time
			// stays pending and goes out with a later call.
			if (pending.empty() || queued.empty())
				return fail(EAGAIN);
			buffer->index = queued.front();
			queued.pop_front();
			const uint64_t timestamp = pending.front();
			pending.pop_front();
			buffer->bytesused = uint32_t(buffers[buffer->index].size());
			// Splits nanoseconds into seconds and microseconds: 5033333000 becomes 5 s and 33333
			// us. Anything below a microsecond is lost, so tests push whole microseconds.
			buffer->timestamp.tv_sec = time_t(timestamp / 1000000000);
			buffer->timestamp.tv_usec = suseconds_t(timestamp % 1000000000 / 1000);
			return 0;
		}
		if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF)
			return 0;
		return fail(ENOTTY);
	}

	void *mmap(size_t length, int, off_t offset) override
	{
		std::lock_guard lock(mutex);
		const size_t index = size_t(offset / buffer_spacing);
		return index < buffers.size() && length <= buffers[index].size() ? buffers[index].data() : nullptr;
	}
	// Nothing to release: the memory belongs to buffers.
	void munmap(void *, size_t) override {}
	// A capture device is never written to.
	ssize_t write(int, const void *, size_t) override
	{
		errno = EINVAL;
		return -1;
	}

	// Gives 1 when a frame is pending, 0 when the time runs out and -1 when the camera is gone.
	// The wait lets go of the mutex, so push_frame and unplug can get in meanwhile.
	int wait_readable(int, int timeout_ms) override
	{
		std::unique_lock lock(mutex);
		changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
				 [this] { return !plugged || !pending.empty(); });
		if (!plugged)
			return -1;
		return pending.empty() ? 0 : 1;
	}

      private:
	static int fail(int error)
	{
		errno = error;
		return -1;
	}
	// Gives null for a format the camera lacks. The pointer stays good as long as the fake does,
	// since modes never changes.
	const fake_mode *find(uint32_t fourcc) const
	{
		for (const fake_mode &mode : modes)
			if (mode.fourcc == fourcc)
				return &mode;
		return nullptr;
	}
};

// The frames a capture hands on, as (timestamp, size, format).
struct received_frames {
	std::mutex mutex;
	std::vector<v4l2_frame> frames;
	// The function returned keeps a pointer to this object, so it must outlive the capture; the
	// tests declare it first for that reason.
	v4l2_capture::frame_sink sink()
	{
		return [this](const v4l2_frame &frame) {
			std::lock_guard lock(mutex);
			frames.push_back(frame);
		};
	}
	size_t count()
	{
		std::lock_guard lock(mutex);
		return frames.size();
	}
	uint64_t last_timestamp()
	{
		std::lock_guard lock(mutex);
		return frames.empty() ? 0 : frames.back().timestamp;
	}
};

// Compares whole lines, so any change to the wording of a message fails the tests that wait for
// it.
bool logged(const log_capture &log, int level, const std::string &text)
{
	const std::vector<std::string> lines = log.texts(level);
	return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(linux_v4l2, ListsTheCameraWithItsFormatsSizesAndRates)
{
	fake_v4l2 system;
	const std::vector<v4l2_device_info> devices = v4l2_list_devices(system);
	ASSERT_EQ(devices.size(), 1u) << "the metadata node is no camera";
	EXPECT_EQ(devices[0].path, camera_path);
	EXPECT_EQ(devices[0].name, "Fake Camera");

	const std::vector<v4l2_offered_format> formats = v4l2_list_formats(system, camera_path);
	ASSERT_EQ(formats.size(), 2u);
	EXPECT_EQ(formats[0].fourcc, uint32_t(V4L2_PIX_FMT_YUYV));
	EXPECT_EQ(formats[0].description, "YUYV 4:2:2");
	ASSERT_EQ(formats[0].sizes.size(), 2u);
	EXPECT_EQ(formats[0].sizes[1].width, 320u);
	EXPECT_EQ(formats[0].sizes[1].height, 240u);
	EXPECT_EQ(formats[0].sizes[0].rates, (std::vector<v4l2_frame_rate>{{30, 1}, {15, 1}}));
	EXPECT_EQ(formats[1].fourcc, uint32_t(V4L2_PIX_FMT_NV12));
	EXPECT_EQ(v4l2_video_format(formats[1].fourcc), VIDEO_FORMAT_NV12);
	EXPECT_TRUE(system.open_nodes.empty()) << "every node opened is closed again";
	// Opening a path the fake does not know fails with ENOENT, which must come out as an empty
	// list.
	EXPECT_TRUE(v4l2_list_formats(system, "/dev/video7").empty());
}

TEST(linux_v4l2, OpensTheFormatSizeAndRateAskedForOrTheDevicesFirst)
{
	auto system = std::make_shared<fake_v4l2>();
	struct choice_case {
		v4l2_request request;
		uint32_t fourcc, width, height;
		v4l2_fract time_per_frame;
	};
	// Zeros and an empty rate stand for "not asked for". The last column is the interval the
	// driver should have received, so 15 fps is expected as 1/15 and no rate as 0/0.
	const choice_case cases[] = {
		{{camera_path, 0, 0, 0, {}}, V4L2_PIX_FMT_YUYV, 640, 480, {0, 0}},
		{{camera_path, V4L2_PIX_FMT_YUYV, 320, 240, {15, 1}}, V4L2_PIX_FMT_YUYV, 320, 240, {1, 15}},
		{{camera_path, V4L2_PIX_FMT_NV12, 1280, 720, {30, 1}}, V4L2_PIX_FMT_NV12, 1280, 720, {1, 30}},
		// A size the format lacks is the driver's to change; the stream follows what it says.
		{{camera_path, V4L2_PIX_FMT_NV12, 320, 240, {}}, V4L2_PIX_FMT_NV12, 1280, 720, {0, 0}},
	};
	for (const choice_case &c : cases) {
		SCOPED_TRACE(std::to_string(c.request.fourcc) + " " + std::to_string(c.request.width));
		// Cleared each round, or the last case, which asks for no rate, would still see the 1/30
		// of the case before it.
		system->set_time_per_frame = {};
		std::unique_ptr<v4l2_stream> stream = v4l2_stream::open(system, c.request);
		ASSERT_NE(stream, nullptr);
		EXPECT_EQ(system->set_format.fmt.pix.pixelformat, c.fourcc);
		EXPECT_EQ(stream->fourcc(), c.fourcc);
		EXPECT_EQ(stream->width(), c.width);
		EXPECT_EQ(stream->height(), c.height);
		EXPECT_EQ(system->set_time_per_frame.numerator, c.time_per_frame.numerator);
		EXPECT_EQ(system->set_time_per_frame.denominator, c.time_per_frame.denominator);
	}
	// Each stream went out of scope at the end of its round, so its descriptor must be closed by
	// now.
	EXPECT_TRUE(system->open_nodes.empty());
	EXPECT_EQ(v4l2_stream::open(system, {metadata_path, 0, 0, 0, {}}), nullptr);
}

TEST(linux_v4l2, HandsOnFramesWithTheDevicesTimestamps)
{
	auto system = std::make_shared<fake_v4l2>();
	received_frames received;
	v4l2_capture capture(system, {camera_path, V4L2_PIX_FMT_NV12, 1280, 720, {30, 1}}, received.sink());
	ASSERT_TRUE(vuk_test::wait_until([&] { return capture.streaming(); }));
	const uint64_t times[] = {5000000000ULL, 5033333000ULL, 5066666000ULL};
	for (uint64_t time : times)
		system->push_frame(time);
	ASSERT_TRUE(vuk_test::wait_until([&] { return received.count() == 3; }));
	// The capture is still running here. Being declared after it, the lock is also released before
	// the capture is destroyed.
	std::lock_guard lock(received.mutex);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(received.frames[i].timestamp, times[i]);
		EXPECT_EQ(received.frames[i].format, VIDEO_FORMAT_NV12);
		EXPECT_EQ(received.frames[i].width, 1280u);
		EXPECT_EQ(received.frames[i].linesize, 1280u);
		EXPECT_EQ(received.frames[i].size, size_t(1280) * 720 * 3 / 2);
	}
}

TEST(linux_v4l2, AnUnpluggedDeviceStopsItsFramesAndResumesWhenItComesBack)
{
	auto system = std::make_shared<fake_v4l2>();
	log_capture log;
	received_frames received;
	v4l2_capture capture(system, {camera_path, 0, 0, 0, {}}, received.sink(), std::chrono::milliseconds(10));
	ASSERT_TRUE(vuk_test::wait_until([&] { return capture.streaming(); }));
	system->push_frame(1000000000ULL);
	ASSERT_TRUE(vuk_test::wait_until([&] { return received.count() == 1; }));

	system->unplug();
	ASSERT_TRUE(vuk_test::wait_until([&] {
		return logged(log, LOG_WARNING, "v4l2_input: '/dev/video0' stopped giving frames (unplugged?)");
	}));
	// The warning and the change of state are waited for separately, so the test does not depend
	// on which comes first.
	EXPECT_TRUE(vuk_test::wait_until([&] { return !capture.streaming(); }));
	EXPECT_TRUE(v4l2_list_devices(*system).empty());

	system->replug();
	ASSERT_TRUE(vuk_test::wait_until([&] { return logged(log, LOG_INFO, "v4l2_input: '/dev/video0' is back"); }));
	// Wait for the stream itself, as the message alone does not show that frames can flow again.
	ASSERT_TRUE(vuk_test::wait_until([&] { return capture.streaming(); }));
	system->push_frame(2000000000ULL);
	ASSERT_TRUE(vuk_test::wait_until([&] { return received.count() == 2; }));
	EXPECT_EQ(received.last_timestamp(), 2000000000ULL);
	// The failed opens while it was away are not logged one by one.
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
				[](const std::string &line) { return line.find("cannot open") != std::string::npos; }),
		  0);
}

class linux_v4l2_module : public plugin_test::plugin_core {};

TEST_F(linux_v4l2_module, ThePropertiesWarnWhenNoDeviceIsFound)
{
	vuk_properties *props = vuk_get_source_properties("v4l2_input");
	ASSERT_NE(props, nullptr);
	vuk_property *devices = vuk_properties_get(props, "device_id");
	ASSERT_NE(devices, nullptr);
	// The outcome depends on the machine: with a camera present the warning must be absent,
	// without one it must be there with its exact text.
	if (vuk_property_list_item_count(devices) > 0) {
		EXPECT_EQ(vuk_properties_get(props, "no_devices"), nullptr) << "a camera is plugged in here";
	} else {
		plugin_test::expect_warning_text(
			props, "no_devices",
			"No video capture device was found. Connect one and open these properties again.");
	}
	vuk_properties_destroy(props);
}

} // namespace
