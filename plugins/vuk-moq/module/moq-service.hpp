// The object behind the service type "moq_service": the relay URL and the broadcast path.
#pragma once

#include "libvuk/vuk-service.h"

#include <string>

namespace vuk_moq {

// Keeps the two settings of one service instance behind static functions that match plain C
// callbacks. Functions taking data expect the object made by create, while get_name gets type data
// instead. Strings returned from the object point into its members, so they last until the next
// update or destroy.
class MoqService {
      public:
	static const char *get_name(void *type_data);
	static void *create(vuk_data *settings, vuk_service *service);
	static void destroy(void *data);
	static void update(void *data, vuk_data *settings);
	static vuk_properties *get_properties(void *data);
	static const char *get_protocol(void *data);
	static const char *get_url(void *data);
	static const char *get_output_type(void *data);
	static void apply_encoder_settings(void *data, vuk_data *video_settings, vuk_data *audio_settings);
	static const char **get_supported_video_codecs(void *data);
	static const char **get_supported_audio_codecs(void *data);
	static bool can_try_to_connect(void *data);
	static const char *get_connect_info(void *data, uint32_t type);

      private:
	// Empty until set; can_try_to_connect refuses to start while it is empty.
	std::string server_;
	std::string key_;
};

} // namespace vuk_moq
