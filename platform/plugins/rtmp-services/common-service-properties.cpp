// Fills the "rtmp_common" properties from the listed platforms: "show_all" refills the service
// list, a chosen "service" fills its servers and puts its links and protocol into the settings.
#include "common-service-properties.hpp"
#include "listed-services.hpp"
#include "support/module-locale.hpp"

namespace {

// Builds the settings form for a listed platform and keeps its lists in step with the catalogue.
// Changing "show_all" rebuilds the platform list; picking a platform rebuilds the server list and
// copies its links and protocol into the settings. Both callbacks find the lists by property key,
// so those keys must match the ones the form is built with.
bool show_all_modified(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	const bool all = vuk_data_get_bool(settings, "show_all");
	vuk_property *list = vuk_properties_get(props, "service");
	vuk_property_list_clear(list);
	for (const listed_service &service : listed_services())
		if (all || service.common)
			vuk_property_list_add_string(list, service.name.c_str(), service.name.c_str());
	return true;
}

bool service_modified(vuk_properties *props, vuk_property *, vuk_data *settings)
{
	vuk_property *servers = vuk_properties_get(props, "server");
	vuk_property_list_clear(servers);
	const listed_service *service = find_listed_service(vuk_data_get_string(settings, "service"));
	// An unknown name leaves the server list empty and the links and protocol as they were.
	if (!service)
		return true;
	for (const listed_server &server : service->servers)
		vuk_property_list_add_string(servers, server.name.c_str(), server.url.c_str());
	// front() relies on the catalogue refusing a platform without documentation.
	vuk_data_set_string(settings, "more_info_link", service->documentation.front().c_str());
	vuk_data_set_string(settings, "stream_key_link", service->stream_key_link.c_str());
	vuk_data_set_string(settings, "protocol", service->protocol.c_str());
	return true;
}

} // namespace

vuk_properties *common_service_properties()
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *show_all = vuk_properties_add_bool(props, "show_all", plugin_text("ShowAll"));
	vuk_property_set_modified_callback(show_all, show_all_modified);
	vuk_property *list = vuk_properties_add_list(props, "service", plugin_text("Service"), VUK_LIST_TYPE_LIST,
						     VUK_LIST_FORMAT_STRING);
	vuk_property_set_modified_callback(list, service_modified);
	vuk_properties_add_list(props, "server", plugin_text("Server"), VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_data *settings = vuk_data_create();
	// Run once by hand to fill the list for the first time; it must come after "service" is added,
	// because the callback looks that property up.
	show_all_modified(props, show_all, settings);
	vuk_data_release(settings);
	return props;
}
