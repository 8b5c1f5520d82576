// A module's optional "manifest.json": its display name, version, id, descriptions and links.
#include "core/vuk-core-internal.hpp"
#include "vuk-modules-internal.hpp"

#include "util/bmem.h"
#include "util/platform.h"

namespace {

// Turns a module's JSON manifest into a heap record and frees that record again. Text values are
// copied out, so the parsed JSON can be released before the record is returned. With no JSON
// object to read from, a text field becomes an allocated empty string.
char *text_of(vuk_data *data, const char *key)
{
	return bstrdup(data ? vuk_data_get_string(data, key) : "");
}

} // namespace

vuk_module_manifest *read_module_manifest(const char *data_path)
{
	std::string path = data_path ? data_path : "";
	// A folder "/m/data" gives "/m/data/manifest.json"; an empty folder gets no slash, which would
	// otherwise point at the root.
	if (!path.empty() && path.back() != '/')
		path += '/';
	path += "manifest.json";
	if (!os_file_exists(path.c_str()))
		return nullptr;

	char *text = os_quick_read_utf8_file(path.c_str());
	// A file that exists but can't be read or parsed still yields a record, with empty texts and
	// false flags.
	vuk_data *data = text ? vuk_data_create_from_json(text) : nullptr;
	bfree(text);
	vuk_data *urls = data ? vuk_data_get_obj(data, "urls") : nullptr;

	vuk_module_manifest *manifest = static_cast<vuk_module_manifest *>(bzalloc(sizeof(vuk_module_manifest)));
	manifest->display_name = text_of(data, "display_name");
	manifest->version = text_of(data, "version");
	manifest->id = text_of(data, "id");
	manifest->os_arch = text_of(data, "os_arch");
	manifest->description = text_of(data, "description");
	manifest->long_description = text_of(data, "long_description");
	manifest->has_icon = data && vuk_data_get_bool(data, "has_icon");
	manifest->has_banner = data && vuk_data_get_bool(data, "has_banner");
	manifest->repository_url = text_of(urls, "repository");
	manifest->support_url = text_of(urls, "support");
	manifest->website_url = text_of(urls, "website");
	manifest->name = text_of(data, "name");
	vuk_data_release(urls);
	vuk_data_release(data);
	return manifest;
}

void free_module_manifest(vuk_module_manifest *manifest)
{
	if (!manifest)
		return;
	// A string field added to the struct must be listed here too, or it leaks.
	char *texts[] = {manifest->display_name,
			 manifest->version,
			 manifest->id,
			 manifest->os_arch,
			 manifest->description,
			 manifest->long_description,
			 manifest->repository_url,
			 manifest->support_url,
			 manifest->website_url,
			 manifest->name};
	for (char *text : texts)
		bfree(text);
	bfree(manifest);
}
