// One record stream from the sound server, delivering interleaved 48 kHz stereo float blocks, and
// the server's capture devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pulse_capture_block {
	const float *samples;
	uint32_t frames;
	uint64_t timestamp;
};

using pulse_capture_sink = std::function<void(const pulse_capture_block &block)>;
// Called once, on the server's thread, when the server or the device goes away under the stream.
using pulse_capture_lost = std::function<void()>;

class pulse_capture {
      public:
	// Null when no server answers (a server is never started for us; `server_answers` says which)
	// or the device has no stream. An output capture's device is a sink's monitor; a sink's own
	// name stands for its monitor.
	static std::unique_ptr<pulse_capture> open(const std::string &device, bool monitor, pulse_capture_sink sink,
						   pulse_capture_lost lost, bool &server_answers);
	virtual ~pulse_capture() = default;
};

struct pulse_device {
	std::string name;
	std::string description;
};

// The server's capture devices by name and description: the sinks' monitors for output capture,
// every source (monitors included) for input capture; none without a server.
std::optional<std::vector<pulse_device>> pulse_list_devices(bool output);
