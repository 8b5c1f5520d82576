// The recording core with stream outputs: each sends the test pattern and tone, encoded, to a
// custom service's server.
#pragma once

#include "platform/plugins/recording-fixture.hpp"

#include <string>
#include <vector>

namespace plugin_test {

class streaming_core : public recording_core {
      protected:
	void TearDown() override;

	// An output of the type with H.264 and AAC encoders and a "rtmp_custom" service of its own.
	vuk_output *stream_output(const char *id, vuk_data *settings, const std::string &server, const char *key);

	std::vector<vuk_service *> services;
};

} // namespace plugin_test
