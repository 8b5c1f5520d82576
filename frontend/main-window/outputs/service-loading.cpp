// The profile's stream service: loaded from its "service.json", else a default one, and saved back.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-encoder.h"

#include <sys/stat.h>

#include <cstring>
#include <stdexcept>

namespace {

std::string service_file(const VUKBasic &window)
{
	return (window.GetCurrentProfile().folderPath / "service.json").string();
}

bool is_text(const char *text, const char *expected)
{
	return text && strcmp(text, expected) == 0;
}

// A WHIP peer takes Opus audio only, so both output modes' stream audio becomes Opus for this run.
void force_opus_audio(config_t *profile)
{
	if (!is_text(config_get_string(profile, "SimpleOutput", "StreamAudioEncoder"), "opus"))
		config_set_string(profile, "SimpleOutput", "StreamAudioEncoder", "opus");
	const char *advancedEncoder = config_get_string(profile, "AdvOut", "AudioEncoder");
	if (!advancedEncoder || !is_text(vuk_get_encoder_codec(advancedEncoder), "opus"))
		config_set_string(profile, "AdvOut", "AudioEncoder", "ffmpeg_opus");
}

// A file brought in by a profile import keeps the mode it came with: it holds the stream key, so it
// becomes the owner's alone before it is read.
void narrow_to_owner(const std::string &path)
{
	struct stat status = {};
	if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) &&
	    chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
		blog(LOG_WARNING, "Could not make %s the owner's alone", path.c_str());
}

} // namespace

bool VUKBasic::LoadService()
{
	std::string path;
	try {
		path = service_file(*this);
	} catch (const std::invalid_argument &error) {
		blog(LOG_WARNING, "%s", error.what());
		return false;
	}
	narrow_to_owner(path);
	narrow_to_owner(path + ".bak");
	VUKDataAutoRelease data = vuk_data_create_from_json_file_safe(path.c_str(), "bak");
	if (!data)
		return false;
	vuk_data_set_default_string(data, "type", "rtmp_common");
	VUKDataAutoRelease settings = vuk_data_get_obj(data, "settings");
	VUKDataAutoRelease hotkeys = vuk_data_get_obj(data, "hotkeys");
	vuk_service *loaded =
		vuk_service_create(vuk_data_get_string(data, "type"), "default_service", settings, hotkeys);
	if (!loaded)
		return false;
	service = loaded;
	vuk_service_release(loaded);

	if (is_text(vuk_service_get_protocol(service), "WHIP"))
		force_opus_audio(Config());
	return true;
}

bool VUKBasic::InitService()
{
	profile_start("VUKBasic::InitService");
	if (!LoadService()) {
		vuk_service *fallback = vuk_service_create("rtmp_common", "default_service", nullptr, nullptr);
		service = fallback;
		vuk_service_release(fallback);
	}
	profile_end("VUKBasic::InitService");
	return service != nullptr;
}

vuk_service *VUKBasic::GetService()
{
	if (!service) {
		vuk_service *created = vuk_service_create("rtmp_common", nullptr, nullptr, nullptr);
		service = created;
		vuk_service_release(created);
	}
	return service;
}

void VUKBasic::SaveService()
{
	if (!service)
		return;
	const std::string path = service_file(*this);
	VUKDataAutoRelease data = vuk_data_create();
	VUKDataAutoRelease settings = vuk_service_get_settings(service);
	vuk_data_set_string(data, "type", vuk_service_get_type(service));
	vuk_data_set_obj(data, "settings", settings);
	// The file holds the stream key, so no moment of it may be readable by others.
	const char *json = vuk_data_get_json(data);
	if (!json || !*json ||
	    !os_quick_write_utf8_file_safe_owner_only(path.c_str(), json, strlen(json), false, "tmp", "bak"))
		blog(LOG_WARNING, "Failed to save service");
}
