// The wizard tests' core, catalogue service types and main window.
#include "wizard-fixture.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"

#include <algorithm>

namespace {

// Gives the wizard tests a running core with two service types, backed by a catalogue that tests
// can change, and a main window with a profile config. The callbacks of rtmp_common look services
// up in the catalogue by name whenever they are called, so an edit takes effect without
// registering anything again. SetUp assigns this default list and then starts the core; a test may
// call RestartCore for a clean one. The window goes before the core is shut down, both in a
// restart and in the teardown.
std::vector<CatalogueService> DefaultCatalogue()
{
	std::vector<CatalogueService> services(5);
	services[0].name = "Twitch";
	services[0].servers = {{"Automatic", "auto"},
			       {"US West: Seattle", "rtmp://sea.test"},
			       {"EU: Berlin", "rtmp://ber.test"},
			       {"Asia: Tokyo", "rtmp://tyo.test"}};
	services[0].multitrackName = "Multi Stream";
	services[1].name = "Amazon IVS";
	services[1].servers = {{"Auto", "auto-rtmps"}, {"US East", "rtmps://iad.test"}};
	services[2].name = "YouTube";
	services[2].servers = {{"Primary", "rtmp://a.test/live"}, {"Backup", "rtmp://b.test/live"}};
	services[2].moreInfoLink = "https://info.test/youtube";
	services[2].streamKeyLink = "https://keys.test/youtube";
	services[2].bitrateLimit = 6000;
	services[2].maxFps = 30;
	services[2].resolutions = {{1920, 1080}, {1280, 720}, {854, 480}};
	services[3].name = "Zeta";
	// Entries that are not common appear in the service list just when show_all is set.
	services[3].common = false;
	services[4].name = "dacast";
	services[4].common = false;
	return services;
}

// Returns a pointer into the catalogue, so it must not be kept across a change of the list. An
// unknown name gives null, which the callers check for.
const CatalogueService *Find(const char *name)
{
	// Building a std::string from a null pointer is undefined, so null is turned into an empty
	// name first.
	const std::string wanted = name ? name : "";
	for (const CatalogueService &service : ServiceCatalogue())
		if (service.name == wanted)
			return &service;
	return nullptr;
}

bool ShowAllModified(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const bool all = vuk_data_get_bool(settings, "show_all");
	vuk_property *list = vuk_properties_get(props, "service");
	// The list is rebuilt from scratch; without clearing it, a second call would add the services
	// twice.
	vuk_property_list_clear(list);
	for (const CatalogueService &service : ServiceCatalogue())
		if (all || service.common)
			vuk_property_list_add_string(list, service.name.c_str(), service.name.c_str());
	return true;
}

bool ServiceModified(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	vuk_property *servers = vuk_properties_get(props, "server");
	// Cleared before the lookup, so an unknown service ends with no servers instead of those of
	// the previous one.
	vuk_property_list_clear(servers);
	const CatalogueService *service = Find(vuk_data_get_string(settings, "service"));
	if (!service)
		return true;
	for (const auto &[name, url] : service->servers)
		vuk_property_list_add_string(servers, name.c_str(), url.c_str());
	// The links are passed on through the settings, not as properties of their own.
	vuk_data_set_string(settings, "more_info_link", service->moreInfoLink.c_str());
	vuk_data_set_string(settings, "stream_key_link", service->streamKeyLink.c_str());
	return true;
}

vuk_properties *CommonProperties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *showAll = vuk_properties_add_bool(props, "show_all", "Show all");
	vuk_property_set_modified_callback(showAll, ShowAllModified);
	vuk_property *list =
		vuk_properties_add_list(props, "service", "Service", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_set_modified_callback(list, ServiceModified);
	vuk_properties_add_list(props, "server", "Server", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_data *settings = vuk_data_create();
	// Fills the service list for the first time. It finds the list by name, so this must come
	// after the list is added. The new settings have no show_all, which reads as false, so Zeta
	// and dacast are left out.
	ShowAllModified(props, showAll, settings);
	vuk_data_release(settings);
	return props;
}

// Borrows the service's settings without taking a reference, so destroying an instance deletes the
// struct and releases nothing.
struct CatalogueInstance {
	vuk_data *settings;
};

void *CreateCommon(vuk_data *settings, vuk_service *)
{
	if (const CatalogueService *service = Find(vuk_data_get_string(settings, "service"))) {
		// Written when the service is created, and only if the catalogue has a value, so for other
		// services the key stays unset.
		if (!service->multitrackName.empty())
			vuk_data_set_string(settings, "multitrack_video_name", service->multitrackName.c_str());
		if (!service->multitrackConfigUrl.empty())
			vuk_data_set_string(settings, "multitrack_video_configuration_url",
					    service->multitrackConfigUrl.c_str());
	}
	return new CatalogueInstance{settings};
}

// Goes by the current settings, not by those at creation, so the answers change when the service
// is updated.
const CatalogueService *ServiceOf(void *data)
{
	return Find(vuk_data_get_string(static_cast<CatalogueInstance *>(data)->settings, "service"));
}

void RegisterServiceTypes()
{
	// Starts out zeroed, so callbacks not assigned below are null.
	vuk_service_info common = {};
	common.id = "rtmp_common";
	common.get_name = [](void *) { return "Catalogue"; };
	common.create = CreateCommon;
	common.destroy = [](void *data) { delete static_cast<CatalogueInstance *>(data); };
	common.get_properties = CommonProperties;
	common.get_protocol = [](void *) { return "RTMP"; };
	common.apply_encoder_settings = [](void *data, vuk_data *video, vuk_data *) {
		const CatalogueService *service = ServiceOf(data);
		// Only ever lowers the bitrate: YouTube's limit turns 9000 into 6000 and leaves 3000
		// alone. A limit of 0 means none.
		if (video && service && service->bitrateLimit &&
		    vuk_data_get_int(video, "bitrate") > service->bitrateLimit)
			vuk_data_set_int(video, "bitrate", service->bitrateLimit);
	};
	common.get_max_fps = [](void *data, int *fps) {
		const CatalogueService *service = ServiceOf(data);
		*fps = service ? service->maxFps : 0;
	};
	common.get_supported_resolutions = [](void *data, vuk_service_resolution **list, size_t *count) {
		const CatalogueService *service = ServiceOf(data);
		*count = service ? service->resolutions.size() : 0;
		*list = static_cast<vuk_service_resolution *>(bzalloc(sizeof(vuk_service_resolution) * (*count + 1)));
		// The array has one spare element, which keeps the allocation above zero bytes when the
		// service lists no resolutions.
		for (size_t i = 0; i < *count; i++)
			(*list)[i] = {service->resolutions[i].first, service->resolutions[i].second};
	};
	vuk_register_service(&common);

	vuk_service_info custom = {};
	custom.id = "rtmp_custom";
	custom.get_name = [](void *) { return "Custom"; };
	// The return type is spelled out because a lambda returning CatalogueInstance * would not
	// convert to the callback's function type.
	custom.create = [](vuk_data *settings, vuk_service *) -> void * { return new CatalogueInstance{settings}; };
	custom.destroy = [](void *data) { delete static_cast<CatalogueInstance *>(data); };
	custom.get_protocol = [](void *) { return "RTMP"; };
	vuk_register_service(&custom);
}

} // namespace

// One list for the whole process, returned by reference so that tests can edit it. It is empty
// until SetUp fills it.
std::vector<CatalogueService> &ServiceCatalogue()
{
	static std::vector<CatalogueService> catalogue;
	return catalogue;
}

void WizardTest::SetUp()
{
	MainWindowTest::SetUp();
	ServiceCatalogue() = DefaultCatalogue();
	RestartCore();
}

// Ends the core and starts another, which is how registered encoder types are dropped. The window
// and its profile config are replaced too, so pointers to them become invalid and settings must be
// written again.
void WizardTest::RestartCore()
{
	// Destroyed first, because the window holds objects of the core, such as its service.
	window.reset();
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	RegisterServiceTypes();
	window = std::make_unique<VUKBasic>();
	config_t *profile = nullptr;
	ASSERT_EQ(config_open_string(&profile, ""), 0);
	// The window takes over ownership of the config that was opened here.
	window->profileConfig.reset(profile);
}

void WizardTest::TearDown()
{
	// Same order as in a restart: the window goes while its core is still running.
	window.reset();
	vuk_shutdown();
	MainWindowTest::TearDown();
}

// Saves the service file, makes Test the current profile and adds it to the window's list. Call it
// after any RestartCore, which replaces the window and with it the list, and before MakeWizard,
// which reads the file.
void WizardTest::WriteProfileService(const std::string &json)
{
	const std::filesystem::path folder = studio_config / "basic/profiles/Test";
	WriteFile(folder / "service.json", json);
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window->profiles["Test"] = VUKProfile{"Test", "Test", folder, folder / "basic.ini"};
}

// The wizard keeps working with the window it is given, so it has to be destroyed before the
// window is.
std::unique_ptr<AutoConfig> WizardTest::MakeWizard()
{
	return std::make_unique<AutoConfig>(window.get(), window.get());
}
