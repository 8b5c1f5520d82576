// The stream outputs' tests' core: outputs with a custom service each.
#include "streaming-core.hpp"

namespace plugin_test {

void streaming_core::TearDown()
{
	// The outputs go first: a service outlives the outputs that send through it.
	recording_core::TearDown();
	for (vuk_service *service : services)
		vuk_service_release(service);
}

vuk_output *streaming_core::stream_output(const char *id, vuk_data *settings, const std::string &server,
					  const char *key)
{
	vuk_data *service_settings = vuk_data_create();
	vuk_data_set_string(service_settings, "server", server.c_str());
	vuk_data_set_string(service_settings, "key", key);
	vuk_service *service = vuk_service_create("rtmp_custom", "test service", service_settings, nullptr);
	vuk_data_release(service_settings);
	services.push_back(service);
	vuk_output *out = output(id, settings, video_encoder(), {audio_encoder("ffmpeg_aac", 0)});
	vuk_output_set_service(out, service);
	return out;
}

} // namespace plugin_test
