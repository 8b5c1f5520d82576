// The webcam device that the virtual camera also writes to, a setting of this machine kept in the
// user configuration: the device's path (empty for the first free one) and its picture format.
#pragma once

#include "libvuk/util/config-file.h"
#include "libvuk/vuk-data.h"

#include <string>

struct VCamLoopbackSettings {
	std::string device;
	std::string format = "YUYV";

	bool operator==(const VCamLoopbackSettings &) const = default;
};

VCamLoopbackSettings LoadVCamLoopbackSettings(config_t *config);
void SaveVCamLoopbackSettings(config_t *config, const VCamLoopbackSettings &settings);
// The "device" and "format" settings of the "virtualcam_output" output; the caller releases them.
vuk_data *VCamLoopbackOutputSettings(const VCamLoopbackSettings &settings);
