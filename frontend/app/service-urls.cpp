// Service addresses from global.ini, checked before anything is sent or opened.
#include "app/service-urls.hpp"

#include "app/remote-request.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"

// Joins base and path first and checks the joined result, so a refused address looks the same to
// callers as an unset one. The path brings its own slash: a base ending in "/api//" with "/v1"
// gives "/api/v1".
std::string ServiceURL(const char *key, const char *path)
{
	config_t *config = App() ? App()->GetAppConfig() : nullptr;
	const char *base = config ? config_get_string(config, "General", key) : nullptr;
	if (!base || !*base)
		return {};
	std::string url = base;
	while (!url.empty() && url.back() == '/')
		url.pop_back();
	url += path;
	if (!IsAllowedServiceUrl(url)) {
		blog(LOG_WARNING, "Service address '%s' of %s is neither https nor loopback", base, key);
		return {};
	}
	return url;
}
