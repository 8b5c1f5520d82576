// Writes the virtual camera's NV12 frames to a v4l2loopback device, in YUYV or NV12 at the
// output's size and rate, so that programs that open cameras through Video4Linux2 see a webcam.
#pragma once

#include "linux-v4l2/v4l2-system.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct video_data;

// The driver name a v4l2loopback device reports to VIDIOC_QUERYCAP.
inline constexpr const char *loopback_driver_name = "v4l2 loopback";

struct loopback_device {
	std::string path;
	std::string card;
};

enum class loopback_format { yuyv, nv12 };

// The loopback devices among the system's video nodes, in node order.
std::vector<loopback_device> find_loopback_devices(v4l2_system &system);

class loopback_camera {
      public:
	explicit loopback_camera(std::shared_ptr<v4l2_system> system);
	~loopback_camera();
	loopback_camera(const loopback_camera &) = delete;
	loopback_camera &operator=(const loopback_camera &) = delete;

	// Opens the chosen device or, with none chosen, the first loopback device that takes the
	// format (another program's writer keeps a device busy). False with the reason otherwise.
	bool open(const std::string &chosen, uint32_t width, uint32_t height, uint32_t fps_num, uint32_t fps_den,
		  loopback_format format, std::string &reason);
	// One NV12 frame of the opened size; nothing when no device is open.
	void write(const video_data &frame);
	void close();
	bool is_open() const { return fd >= 0; }
	const std::string &path() const { return device_path; }

      private:
	bool set_format(int device, uint32_t fps_num, uint32_t fps_den);

	std::shared_ptr<v4l2_system> system;
	int fd = -1;
	std::string device_path;
	uint32_t width = 0;
	uint32_t height = 0;
	loopback_format format = loopback_format::yuyv;
	std::vector<uint8_t> picture;
	bool write_failed = false;
};
