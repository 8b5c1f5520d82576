// The global audio sources on the core's output channels: made, switched to another device or
// taken off as the audio settings ask.
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

#include <cstring>
#include <string>

namespace {

// The description itself while free, else "description (2)", "(3)" and so on.
std::string unique_device_source_name(const char *description)
{
	std::string name = description;
	for (int number = 2;; number++) {
		VUKSourceAutoRelease taken = vuk_get_source_by_name(name.c_str());
		if (!taken)
			return name;
		name = std::string(description) + " (" + std::to_string(number) + ")";
	}
}

} // namespace

void VUKBasic::ResetAudioDevice(const char *sourceId, const char *deviceId, const char *deviceDesc, int channel)
{
	const bool disabled = strcmp(deviceId, "disabled") == 0;
	VUKSourceAutoRelease source = vuk_get_output_source(uint32_t(channel));
	if (source) {
		if (disabled) {
			vuk_set_output_source(uint32_t(channel), nullptr);
			return;
		}
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		if (strcmp(vuk_data_get_string(settings, "device_id"), deviceId) != 0) {
			vuk_data_set_string(settings, "device_id", deviceId);
			vuk_source_update(source, settings);
		}
		return;
	}
	if (disabled)
		return;
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", deviceId);
	VUKSourceAutoRelease created =
		vuk_source_create(sourceId, unique_device_source_name(deviceDesc).c_str(), settings, nullptr);
	vuk_set_output_source(uint32_t(channel), created);
}
