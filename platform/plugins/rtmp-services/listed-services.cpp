// Holds the platforms of "services.json" from the module's data folder.
#include "listed-services.hpp"
#include "support/module-locale.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

namespace {

// Keeps the parsed catalogue for the module's lifetime and looks platforms up by exact name.
// Pointers and references handed out point into this vector, so they end when it is reloaded or
// cleared.
std::vector<listed_service> loaded;

} // namespace

void load_listed_services()
{
	char *path = vuk_find_module_file(vuk_current_module(), "services.json");
	char *text = path ? os_quick_read_utf8_file(path) : nullptr;
	if (text)
		loaded = parse_service_catalogue(text, path);
	else
		blog(LOG_ERROR, "rtmp-services: 'services.json' could not be read; no streaming services are listed");
	// The parser was given its own string copies of both, so they can go now.
	bfree(text);
	bfree(path);
}

void free_listed_services()
{
	loaded.clear();
}

const std::vector<listed_service> &listed_services()
{
	return loaded;
}

const listed_service *find_listed_service(const std::string &name)
{
	for (const listed_service &service : loaded)
		if (service.name == name)
			return &service;
	return nullptr;
}
