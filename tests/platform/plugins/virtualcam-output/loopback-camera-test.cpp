// The virtual camera's loopback writer over a fake device layer: found by driver name, the first
// free device chosen, the output format and rate set, frames written whole as YUYV or NV12, and a
// clear reason when no device can be used.
#include "platform/plugins/virtualcam-output/loopback-camera.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/video-io.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Exercises loopback_camera and find_loopback_devices against an in-memory device layer, so no
// real video device is needed. A test fills a map of device nodes, hands the fake to the camera as
// a shared pointer and keeps its own reference, through which it reads back what the camera asked
// for. The fake keeps the last format and rate, the bytes of each successful write and the
// descriptors still open. Failures are set per node (busy, another answered width) or for all
// writes (write_error), and a refused open must then give its reason and leave no descriptor
// behind.
struct fake_node {
	std::string driver;
	std::string card;
	bool busy = false;           // another program writes to it
	uint32_t answered_width = 0; // a size the driver answers instead of the one asked, 0: as asked
};

class fake_loopback_system final : public v4l2_system {
      public:
	std::map<std::string, fake_node> nodes;
	// Descriptor to path, for files not closed yet. An empty map after a call shows that the
	// camera leaked no descriptor.
	std::map<int, std::string> open_files;
	v4l2_format format = {};
	v4l2_streamparm rate = {};
	std::vector<std::vector<uint8_t>> written;
	// An errno value that makes each later write() fail; 0 lets writes through.
	int write_error = 0;

	std::vector<std::string> device_paths() override
	{
		std::vector<std::string> paths;
		// std::map iterates in key order, so /dev/video4 comes before /dev/video5. The tests on
		// the first free device and on the last refusal depend on that order.
		for (const auto &[path, node] : nodes)
			paths.push_back(path);
		return paths;
	}
	int open(const std::string &path) override
	{
		if (!nodes.count(path)) {
			errno = ENOENT;
			return -1;
		}
		const int fd = next_fd++;
		open_files[fd] = path;
		return fd;
	}
	void close(int fd) override { open_files.erase(fd); }
	int ioctl(int fd, unsigned long request, void *arg) override
	{
		// Both at() calls throw for a descriptor that is not open, so an ioctl on a closed file
		// cannot pass unnoticed.
		const fake_node &node = nodes.at(open_files.at(fd));
		switch (request) {
		case VIDIOC_QUERYCAP: {
			auto *caps = static_cast<v4l2_capability *>(arg);
			std::snprintf(reinterpret_cast<char *>(caps->driver), sizeof(caps->driver), "%s",
				      node.driver.c_str());
			std::snprintf(reinterpret_cast<char *>(caps->card), sizeof(caps->card), "%s",
				      node.card.c_str());
			return 0;
		}
		case VIDIOC_S_FMT:
			// A busy node still opens and answers VIDIOC_QUERYCAP. Only the format request fails,
			// so the camera learns that a device is taken by trying to set the format.
			if (node.busy) {
				errno = EBUSY;
				return -1;
			}
			// Copied before the answered width is put in, so tests see the request and not the
			// driver's answer.
			format = *static_cast<v4l2_format *>(arg);
			if (node.answered_width)
				static_cast<v4l2_format *>(arg)->fmt.pix.width = node.answered_width;
			return 0;
		case VIDIOC_S_PARM:
			rate = *static_cast<v4l2_streamparm *>(arg);
			return 0;
		default:
			errno = ENOTTY;
			return -1;
		}
	}
	void *mmap(size_t, int, off_t) override { return nullptr; }
	void munmap(void *, size_t) override {}
	int wait_readable(int, int) override { return -1; }
	ssize_t write(int, const void *data, size_t size) override
	{
		if (write_error) {
			errno = write_error;
			return -1;
		}
		const auto *bytes = static_cast<const uint8_t *>(data);
		// One entry per call, so a frame split over two writes would show up as two entries.
		written.emplace_back(bytes, bytes + size);
		return ssize_t(size);
	}

      private:
	int next_fd = 10;
};

// One node with another driver, one busy loopback and one free loopback: reaching /dev/video5
// takes both the driver check and moving on after a refused format.
std::shared_ptr<fake_loopback_system> machine_with_cameras()
{
	auto system = std::make_shared<fake_loopback_system>();
	system->nodes["/dev/video0"] = {"uvcvideo", "Integrated Camera"};
	system->nodes["/dev/video4"] = {loopback_driver_name, "Dummy video device (0x0000)", true};
	system->nodes["/dev/video5"] = {loopback_driver_name, "VUK Cam"};
	return system;
}

// A 4x2 NV12 frame with padded rows: luma 10..17, one chroma row (U, V) = (100, 200), (101, 201).
struct nv12_frame {
	// Each row is 8 bytes long but only 4 are picture. A 0xee in a written frame would mean that
	// rows were copied by their stride and not by their width.
	uint8_t luma[2][8] = {{10, 11, 12, 13, 0xee, 0xee, 0xee, 0xee}, {14, 15, 16, 17, 0xee, 0xee, 0xee, 0xee}};
	uint8_t chroma[1][8] = {{100, 200, 101, 201, 0xee, 0xee, 0xee, 0xee}};
	// The frame points into this object, which therefore has to outlive the write() that uses it.
	video_data frame() { return {{luma[0], chroma[0]}, {8, 8}, 0}; }
};

TEST(LoopbackCamera, FindsLoopbackDevicesByTheirDriverName)
{
	auto system = machine_with_cameras();
	const auto devices = find_loopback_devices(*system);
	ASSERT_EQ(devices.size(), 2u);
	EXPECT_EQ(devices[0].path, "/dev/video4");
	EXPECT_EQ(devices[0].card, "Dummy video device (0x0000)");
	EXPECT_EQ(devices[1].path, "/dev/video5");
	EXPECT_EQ(devices[1].card, "VUK Cam");
	EXPECT_TRUE(system->open_files.empty());
}

TEST(LoopbackCamera, OpensTheFirstFreeDeviceAtTheOutputsSizeAndRate)
{
	auto system = machine_with_cameras();
	loopback_camera camera(system);
	std::string reason;
	// The empty path asks for an automatic choice. /dev/video0 fails the driver check and
	// /dev/video4 refuses the format with EBUSY, which leaves /dev/video5.
	ASSERT_TRUE(camera.open("", 4, 2, 30, 1, loopback_format::yuyv, reason)) << reason;
	EXPECT_EQ(camera.path(), "/dev/video5");
	EXPECT_EQ(system->format.type, uint32_t(V4L2_BUF_TYPE_VIDEO_OUTPUT));
	EXPECT_EQ(system->format.fmt.pix.width, 4u);
	EXPECT_EQ(system->format.fmt.pix.height, 2u);
	EXPECT_EQ(system->format.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));
	// YUYV takes 2 bytes a pixel: 4 pixels make 8 bytes a row, and 2 rows make 16.
	EXPECT_EQ(system->format.fmt.pix.bytesperline, 8u);
	EXPECT_EQ(system->format.fmt.pix.sizeimage, 16u);
	// V4L2 takes the time per frame, the inverse of the rate, so 30/1 frames a second becomes 1/30
	// of a second.
	EXPECT_EQ(system->rate.parm.output.timeperframe.numerator, 1u);
	EXPECT_EQ(system->rate.parm.output.timeperframe.denominator, 30u);
	EXPECT_EQ(system->open_files.size(), 1u);
	camera.close();
	EXPECT_TRUE(system->open_files.empty());
}

TEST(LoopbackCamera, WritesEachFrameWholeAsYuyvOrNv12)
{
	struct format_case {
		loopback_format format;
		uint32_t pixel_format;
		std::vector<uint8_t> bytes;
	};
	// Both cases hold the same picture. YUYV interleaves Y, U, Y, V and uses the single chroma row
	// for both luma rows, so 100 and 200 stand beside 10, 11 and again beside 14, 15. NV12 keeps 8
	// luma bytes followed by 4 chroma bytes, 12 in all.
	const format_case cases[] = {
		{loopback_format::yuyv,
		 V4L2_PIX_FMT_YUYV,
		 {10, 100, 11, 200, 12, 101, 13, 201, 14, 100, 15, 200, 16, 101, 17, 201}},
		{loopback_format::nv12, V4L2_PIX_FMT_NV12, {10, 11, 12, 13, 14, 15, 16, 17, 100, 200, 101, 201}},
	};
	for (const format_case &c : cases) {
		SCOPED_TRACE(c.pixel_format);
		auto system = machine_with_cameras();
		loopback_camera camera(system);
		std::string reason;
		ASSERT_TRUE(camera.open("/dev/video5", 4, 2, 60000, 1001, c.format, reason)) << reason;
		EXPECT_EQ(system->format.fmt.pix.pixelformat, c.pixel_format);
		EXPECT_EQ(system->format.fmt.pix.sizeimage, c.bytes.size());
		EXPECT_EQ(system->rate.parm.output.timeperframe.numerator, 1001u);
		nv12_frame picture;
		camera.write(picture.frame());
		ASSERT_EQ(system->written.size(), 1u);
		EXPECT_EQ(system->written[0], c.bytes);
	}
}

TEST(LoopbackCamera, GivesTheReasonWhenNoDeviceCanBeUsed)
{
	struct refusal_case {
		const char *label;
		std::map<std::string, fake_node> nodes;
		const char *chosen;
		const char *reason;
	};
	// The error text follows errno: ENOENT from the fake's open(), EBUSY from its format request.
	// In the size case the request itself succeeds but answers width 640 for 4, so the camera has
	// to notice the difference and report "Invalid argument" itself. With all devices refused, the
	// reason quotes the last one tried.
	const refusal_case cases[] = {
		{"no loopback",
		 {{"/dev/video0", {"uvcvideo", "Integrated Camera"}}},
		 "",
		 "no v4l2loopback device exists"},
		{"chosen is no loopback",
		 {{"/dev/video0", {"uvcvideo", "Integrated Camera"}}},
		 "/dev/video0",
		 "/dev/video0 is not a v4l2loopback device"},
		{"chosen is gone", {}, "/dev/video9", "/dev/video9 cannot be opened: No such file or directory"},
		{"chosen is busy",
		 {{"/dev/video4", {loopback_driver_name, "Cam", true}}},
		 "/dev/video4",
		 "/dev/video4 does not take the picture format: Device or resource busy"},
		{"other size answered",
		 {{"/dev/video4", {loopback_driver_name, "Cam", false, 640}}},
		 "/dev/video4",
		 "/dev/video4 does not take the picture format: Invalid argument"},
		{"every one busy",
		 {{"/dev/video4", {loopback_driver_name, "A", true}},
		  {"/dev/video5", {loopback_driver_name, "B", true}}},
		 "",
		 "every v4l2loopback device is busy or refuses the picture format (last: /dev/video5 does not take the "
		 "picture format: Device or resource busy)"},
	};
	for (const refusal_case &c : cases) {
		SCOPED_TRACE(c.label);
		auto system = std::make_shared<fake_loopback_system>();
		system->nodes = c.nodes;
		loopback_camera camera(system);
		std::string reason;
		EXPECT_FALSE(camera.open(c.chosen, 4, 2, 30, 1, loopback_format::yuyv, reason));
		EXPECT_EQ(reason, c.reason);
		EXPECT_FALSE(camera.is_open());
		EXPECT_TRUE(system->open_files.empty());
		// Writing after a refused open must do nothing, so callers need not check is_open() first.
		nv12_frame picture;
		camera.write(picture.frame());
		EXPECT_TRUE(system->written.empty());
	}
}

TEST(LoopbackCamera, LogsAFailedWriteOncePerStart)
{
	auto system = machine_with_cameras();
	loopback_camera camera(system);
	std::string reason;
	ASSERT_TRUE(camera.open("", 4, 2, 30, 1, loopback_format::nv12, reason));
	system->write_error = ENOSPC;
	// Capture starts after the open, so the expected list holds just the one warning that the
	// three failed writes may leave.
	log_capture log;
	nv12_frame picture;
	for (int i = 0; i < 3; i++)
		camera.write(picture.frame());
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"Virtual camera: writing to /dev/video5 failed: No space left on device"});
}

} // namespace
