// The source-id translation and the resolution of collection-relative paths.
#include "importers/import-finishing.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QDir>

#include <cstring>
#include <map>

namespace {

// Rewrites an imported collection's JSON in two passes. FinishImportedCollection first has the
// sources array rebuilt, with ids found in the foreign id table swapped for local ones, then has
// the whole document walked so that "./" strings become absolute paths under the collection's
// folder. The walk is a mutual recursion between ResolveRelativePaths, which rebuilds containers,
// and resolved_value, which decides on a single value. Changes are made on copied members, and the
// new value is then assigned over the old one.
const std::map<std::string, std::string> &foreign_source_ids()
{
	static const std::map<std::string, std::string> ids = {
		{"text_ft2_source", "text_gdiplus"},
		{"syphon-input", "game_capture"},
		{"coreaudio_input_capture", "wasapi_input_capture"},
		{"coreaudio_output_capture", "wasapi_output_capture"},
		{"pulse_input_capture", "wasapi_input_capture"},
		{"pulse_output_capture", "wasapi_output_capture"},
		{"jack_output_capture", "wasapi_output_capture"},
		{"alsa_input_capture", "wasapi_input_capture"},
		{"av_capture_input", "dshow_input"},
		{"v4l2_input", "dshow_input"},
		{"xcomposite_input", "window_capture"},
	};
	return ids;
}

Json translated_source(const Json &source)
{
	Json::object element = source.object_items();
	Json::object settings = source["settings"].object_items();
	const std::string id = source["id"].string_value();

	const auto foreign = foreign_source_ids().find(id);
	if (foreign != foreign_source_ids().end()) {
		element["id"] = foreign->second;
		// Without a loaded type there is no newer version to name; the loader then goes by "id",
		// never by the other platform's version the file may carry.
		if (const char *versioned = vuk_get_latest_input_type_id(foreign->second.c_str()))
			element["versioned_id"] = versioned;
		else
			element.erase("versioned_id");
	}
	// The old id is tested, not the one just written. capture_cursor is set only when show_cursor
	// is present and not null, so otherwise a capture_cursor already in the settings survives.
	if (id == "monitor_capture" || id == "xshm_input") {
		const Json &show_cursor = source["settings"]["show_cursor"];
		if (!show_cursor.is_null())
			settings["capture_cursor"] = show_cursor.bool_value();
		element["id"] = "monitor_capture";
	}
	element["settings"] = std::move(settings);
	if (!element.count("id"))
		element["id"] = nullptr;
	return Json(std::move(element));
}

// The limit of the buffers that absolute forms are made in.
constexpr size_t relative_path_limit = 512;

// An empty result stands for failure: either the platform gave no path or the path is 512 bytes or
// longer, while 511 bytes still pass. The platform's buffer is copied before bfree releases it.
std::string absolute_form(const std::string &path)
{
	char *absolute = os_get_abs_path_ptr(path.c_str());
	if (!absolute)
		return {};
	std::string result = absolute;
	bfree(absolute);
	return result.size() < relative_path_limit ? result : std::string();
}

bool is_relative_to_collection(const Json &value)
{
	const std::string &text = value.string_value();
	return value.is_string() && text.size() >= 2 && text.compare(0, 2, "./") == 0;
}

Json resolved_value(const Json &value, const std::string &folder)
{
	if (is_relative_to_collection(value))
		return ResolveRelativePath(value.string_value(), folder);
	if (value.is_array() || value.is_object()) {
		Json copy = value;
		ResolveRelativePaths(copy, folder);
		return copy;
	}
	return value;
}

} // namespace

// Other members of the document are carried over as they are. "sources" is written in any case, so
// a document that lacks it ends up with an empty array.
void TranslateForeignSourceIds(Json &document)
{
	Json::object members = document.object_items();
	Json::array sources;
	for (const Json &source : document["sources"].array_items())
		sources.push_back(translated_source(source));
	members["sources"] = std::move(sources);
	document = Json(std::move(members));
}

// Only member values and array items are resolved, never keys. A plain string passed in directly
// stays as it is, because strings are handled one level up, in resolved_value.
void ResolveRelativePaths(Json &value, const std::string &folder)
{
	if (value.is_object()) {
		Json::object members;
		for (const auto &[key, member] : value.object_items())
			members.emplace(key, resolved_value(member, folder));
		value = Json(std::move(members));
	} else if (value.is_array()) {
		Json::array items;
		for (const Json &item : value.array_items())
			items.push_back(resolved_value(item, folder));
		value = Json(std::move(items));
	}
}

std::string ResolveRelativePath(const std::string &value, const std::string &folder)
{
	const std::string absolute_folder = absolute_form(folder);
	// The leading "." of the value stands for the folder itself.
	const std::string candidate = absolute_form(folder + "/" + value);
	// The candidate must lie inside the folder, and the '/' check stops a sibling with the same
	// beginning. For folder "/a/b", n is 4: "/a/b/img.png" has '/' at index 4 and is returned,
	// while "/a/bc/img.png" has 'c' there, so the value comes back unchanged.
	const size_t n = absolute_folder.size();
	if (!candidate.empty() && n > 0 && candidate.size() > n && candidate.compare(0, n, absolute_folder) == 0 &&
	    candidate[n] == '/')
		return candidate;
	return value;
}

std::string ContainingFolder(const std::string &path)
{
	// cleanPath works on the text alone, so ".." cancels the file name without a look at the disk:
	// "/s/c.json/.." becomes "/s".
	return QDir::cleanPath(QString::fromStdString(path + "/..")).toStdString();
}

void FinishImportedCollection(Json &document, const std::string &path)
{
	TranslateForeignSourceIds(document);
	ResolveRelativePaths(document, ContainingFolder(path));
}
