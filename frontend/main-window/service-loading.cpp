// The profile's stream service: loaded from its "service.json", else a default one, and saved back.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"

#include <cstring>

namespace {

// Turns the profile's service file into the window's service object and back. InitService tries
// the file first and falls back to a default service when the path, the data or the creation
// fails. GetService creates the default on demand, and SaveService writes type and settings in the
// form InitService reads.
std::string service_file(const VUKBasic &window)
{
	return (window.GetCurrentProfile().folderPath / "service.json").string();
}

vuk_service *create_default_service()
{
	return vuk_service_create("rtmp_common", "default_service", nullptr, nullptr);
}

} // namespace

bool VUKBasic::InitService()
{
	std::string path;
	try {
		path = service_file(*this);
	} catch (const std::invalid_argument &error) {
		// The path stays empty after this, which leads to the default service below.
		blog(LOG_WARNING, "%s", error.what());
	}
	VUKDataAutoRelease data = path.empty() ? nullptr : vuk_data_create_from_json_file_safe(path.c_str(), "bak");
	if (data) {
		// A file without a type is loaded as "rtmp_common"; a stored type wins over this default.
		vuk_data_set_default_string(data, "type", "rtmp_common");
		VUKDataAutoRelease settings = vuk_data_get_obj(data, "settings");
		VUKDataAutoRelease hotkeys = vuk_data_get_obj(data, "hotkeys");
		vuk_service *loaded =
			vuk_service_create(vuk_data_get_string(data, "type"), "default_service", settings, hotkeys);
		if (loaded) {
			// The member takes its own reference, so the one from the creation is released right
			// after.
			service = loaded;
			vuk_service_release(loaded);
			return true;
		}
	}
	vuk_service *fallback = create_default_service();
	if (!fallback)
		return false;
	service = fallback;
	vuk_service_release(fallback);
	return true;
}

// The caller gets the member's pointer without a reference of its own and must not release it.
vuk_service *VUKBasic::GetService()
{
	if (!service) {
		vuk_service *created = create_default_service();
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
	// Empty JSON is treated like a failed write, so the existing file is not replaced with
	// nothing.
	if (!json || !*json ||
	    !os_quick_write_utf8_file_safe_owner_only(path.c_str(), json, strlen(json), false, "tmp", "bak"))
		blog(LOG_WARNING, "Failed to save service");
}
