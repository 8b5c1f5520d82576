// One record stream from the sound server, delivering interleaved 48 kHz stereo float blocks.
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

class pulse_capture {
      public:
	// Null when no server answers (a server is never started for us) or the device has no stream.
	static std::unique_ptr<pulse_capture> open(const std::string &device, bool monitor, pulse_capture_sink sink);
	virtual ~pulse_capture() = default;
};

// The server's devices as (name, description): sinks for output capture, sources otherwise;
// none without a server.
std::optional<std::vector<std::pair<std::string, std::string>>> pulse_list_devices(bool output);
