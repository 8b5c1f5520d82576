// Each question builds its property list and settings afresh and drops them with the query.
#include "wizards/service-type-query.hpp"

#include <QString>

#include <algorithm>

// Answers questions about a streaming service by storing one key in the settings and letting that
// property's modified callback rework the property list. The factories choose the key, the
// constructor runs the callback, and the readers then look up list items or settings it left
// behind. One query owns both handles, and a move passes them on.
ServiceTypeQuery::ServiceTypeQuery(const char *key, const std::string &text, bool flag)
    : props(vuk_get_service_properties("rtmp_common")), settings(vuk_data_create())
{
	if (std::string(key) == "service")
		vuk_data_set_string(settings, key, text.c_str());
	else
		vuk_data_set_bool(settings, key, flag);
	// The key has to be in the settings before this call, since the callback is handed them;
	// without the property, nothing is run.
	if (vuk_property *property = Property(key))
		vuk_property_modified(property, settings);
}

ServiceTypeQuery ServiceTypeQuery::ForService(const std::string &service)
{
	return ServiceTypeQuery("service", service, false);
}

ServiceTypeQuery ServiceTypeQuery::ForServiceList(bool showAll)
{
	return ServiceTypeQuery("show_all", std::string(), showAll);
}

ServiceTypeQuery::ServiceTypeQuery(ServiceTypeQuery &&other) noexcept : props(other.props), settings(other.settings)
{
	// Cleared so that the moved-from query's destructor does not free handles the new query now
	// owns.
	other.props = nullptr;
	other.settings = nullptr;
}

ServiceTypeQuery::~ServiceTypeQuery()
{
	vuk_properties_destroy(props);
	vuk_data_release(settings);
}

vuk_property *ServiceTypeQuery::Property(const char *name) const
{
	return props ? vuk_properties_get(props, name) : nullptr;
}

std::vector<std::string> ServiceTypeQuery::ItemStrings(const char *name) const
{
	std::vector<std::string> items;
	vuk_property *property = Property(name);
	const size_t count = property ? vuk_property_list_item_count(property) : 0;
	for (size_t i = 0; i < count; i++) {
		const char *item = vuk_property_list_item_string(property, i);
		// A null string still takes a place, so index i here matches item i of the property.
		items.emplace_back(item ? item : "");
	}
	return items;
}

std::vector<std::string> ServiceTypeQuery::ServiceNames(bool showAll)
{
	std::vector<std::string> names = ForServiceList(showAll).ItemStrings("service");
	// The common list keeps the property's own order. In the full list, names equal but for case
	// keep their relative order: b, A, a becomes A, a, b.
	if (showAll)
		std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
			return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
		});
	return names;
}

std::vector<ServiceServer> ServiceTypeQuery::Servers() const
{
	std::vector<ServiceServer> servers;
	vuk_property *property = Property("server");
	const size_t count = property ? vuk_property_list_item_count(property) : 0;
	for (size_t i = 0; i < count; i++) {
		const char *name = vuk_property_list_item_name(property, i);
		const char *url = vuk_property_list_item_string(property, i);
		servers.push_back({name ? name : "", url ? url : ""});
	}
	return servers;
}

std::string ServiceTypeQuery::Setting(const char *name) const
{
	const char *value = vuk_data_get_string(settings, name);
	return value ? value : "";
}

bool ServiceTypeQuery::HasSetting(const char *name) const
{
	return vuk_data_has_user_value(settings, name);
}
