// Reads and writes the virtual camera's webcam device in the user configuration, and turns it into
// the output's settings.
#include "dialogs/vcam-config-loopback.hpp"

namespace {

// Carries the webcam device choice between the user configuration, a plain struct and the output's
// settings. Loading begins with the struct's defaults and replaces what the configuration
// supplies, while saving writes both values and then the file itself. A null configuration loads
// as defaults and saves nothing.
constexpr const char *section = "VirtualCam";

} // namespace

VCamLoopbackSettings LoadVCamLoopbackSettings(config_t *config)
{
	VCamLoopbackSettings settings;
	if (!config)
		return settings;
	if (const char *device = config_get_string(config, section, "LoopbackDevice"))
		settings.device = device;
	const char *format = config_get_string(config, section, "LoopbackFormat");
	// Only the exact text "NV12" is taken over; a missing or different value, even "nv12", leaves
	// the default "YUYV".
	if (format && std::string(format) == "NV12")
		settings.format = "NV12";
	return settings;
}

void SaveVCamLoopbackSettings(config_t *config, const VCamLoopbackSettings &settings)
{
	if (!config)
		return;
	config_set_string(config, section, "LoopbackDevice", settings.device.c_str());
	config_set_string(config, section, "LoopbackFormat", settings.format.c_str());
	config_save_safe(config, "tmp", nullptr);
}

vuk_data *VCamLoopbackOutputSettings(const VCamLoopbackSettings &settings)
{
	vuk_data *data = vuk_data_create();
	vuk_data_set_string(data, "device", settings.device.c_str());
	vuk_data_set_string(data, "format", settings.format.c_str());
	return data;
}
