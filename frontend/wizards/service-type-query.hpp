// The service type "rtmp_common" asked about one service: its property list after the "service"
// property's modified callback ran on settings naming that service.
#pragma once

#include "wizards/bandwidth-servers.hpp"

#include "libvuk/vuk.h"

#include <string>
#include <vector>

class ServiceTypeQuery {
      public:
	// With a name, asks about that service; "show_all" asks for the full or the common service list.
	static ServiceTypeQuery ForService(const std::string &service);
	static ServiceTypeQuery ForServiceList(bool showAll);
	~ServiceTypeQuery();
	ServiceTypeQuery(ServiceTypeQuery &&other) noexcept;
	ServiceTypeQuery(const ServiceTypeQuery &) = delete;
	ServiceTypeQuery &operator=(const ServiceTypeQuery &) = delete;
	ServiceTypeQuery &operator=(ServiceTypeQuery &&) = delete;

	// Null when the type is missing or has no such property.
	vuk_property *Property(const char *name) const;
	// The item strings of a list property, in order.
	std::vector<std::string> ItemStrings(const char *name) const;
	// The services the list offers; the full list sorted without regard to case.
	static std::vector<std::string> ServiceNames(bool showAll);
	// The "server" list: display names and addresses.
	std::vector<ServiceServer> Servers() const;
	// A text the callback put into the settings; empty when none.
	std::string Setting(const char *name) const;
	// Whether the callback set a value, not just a default.
	bool HasSetting(const char *name) const;

      private:
	ServiceTypeQuery(const char *key, const std::string &text, bool flag);

	vuk_properties *props = nullptr;
	vuk_data *settings = nullptr;
};
