// Streamlabs collections: sources, scenes with their items, filters, audio state, hotkeys and
// transitions, converted member by member.
#include "importers/sl-importer.hpp"

#include "importers/import-finishing.hpp"
#include "importers/importer-text.hpp"
#include "importers/sl-hotkeys.hpp"
#include "libvuk/util/platform.h"

#include <cmath>
#include <limits>

namespace {

// Reads a Streamlabs scene collection and builds a new document from it. Convert parses the file,
// checks its root node, settles the collection name, lets ConvertStreamlabsCollection build the
// document and then finishes ids and paths. Sources are converted before scenes into one shared
// array, because scene items find their source through the "sl_id" kept on each entry, and new
// names are made unique against the same array. Recognises and CollectionName parse their files
// anew on each call.
Json parse_streamlabs_file(const std::string &path, bool &parsed)
{
	parsed = false;
	const std::optional<std::string> text = ReadImportFile(path);
	if (!text)
		return Json();
	std::string error;
	Json root = Json::parse(*text, error);
	// An empty error text is the sign of success. The flag also stays false when the file could
	// not be read, so callers must test it before using the root.
	parsed = error.empty();
	return root;
}

bool is_streamlabs_root(const Json &root)
{
	return root["nodeType"].string_value() == "RootNode";
}

// Mic, then Mic(1), Mic(2): sources and scenes share one name space.
std::string unique_streamlabs_name(const Json::array &converted, const std::string &candidate)
{
	if (!HasSourceNamed(converted, candidate))
		return candidate;
	std::string name;
	for (int number = 1;; number++) {
		name = candidate + "(" + std::to_string(number) + ")";
		if (!HasSourceNamed(converted, name))
			return name;
	}
}

Json streamlabs_filters(const Json &owner)
{
	Json::array filters;
	for (const Json &filter : owner["filters"]["items"].array_items()) {
		Json::object copy = filter.object_items();
		// The filter is copied whole and only gains an "id" taken from its "type"; the other
		// members pass through.
		copy["id"] = filter["type"].string_value();
		filters.push_back(std::move(copy));
	}
	return filters;
}

// Offsets past the 32-bit range of nanoseconds are held at its ends.
int streamlabs_sync(const Json &source)
{
	const Json &offset = source["syncOffset"];
	// Computed as a double, since the product can pass the int range. One second and 500
	// nanoseconds give 1000000500; three seconds give 3000000000, which is above 2147483647 and is
	// held there.
	const double sync = offset["sec"].number_value() * 1e9 + offset["nsec"].number_value();
	// NaN fails both range comparisons below and would reach the cast, whose result is undefined
	// for it.
	if (std::isnan(sync))
		return 0;
	if (sync <= std::numeric_limits<int>::min())
		return std::numeric_limits<int>::min();
	if (sync >= std::numeric_limits<int>::max())
		return std::numeric_limits<int>::max();
	return static_cast<int>(sync);
}

Json::object streamlabs_hotkeys(const Json &owner)
{
	Json::object hotkeys;
	TranslateHotkeys(hotkeys, owner["hotkeys"]["items"], "");
	return hotkeys;
}

std::string streamlabs_folder_of(const std::string &path)
{
	// The separator is kept so that a file name can be appended directly. A path without one gives
	// an empty folder text, which leaves the appended name relative.
	const size_t separator = path.find_last_of("/\\");
	return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

} // namespace

bool HasSourceNamed(const Json::array &converted, const std::string &name)
{
	for (const Json &source : converted)
		if (source["name"].string_value() == name)
			return true;
	return false;
}

std::string SourceNameForId(const Json &root, const Json::array &converted, const std::string &id)
{
	for (const Json &source : converted)
		if (source["sl_id"].string_value() == id)
			return source["name"].string_value();
	// A scene can contain another scene that comes later in the file and is not converted yet. Its
	// name is then worked out against the names taken so far: with a source "Game" already
	// converted, a later scene "Game" is referred to as "Game(1)".
	for (const Json &scene : root["scenes"]["items"].array_items())
		if (scene["id"].string_value() == id)
			return unique_streamlabs_name(converted, scene["name"].string_value());
	return {};
}

// Changes the settings and the type in place. A subtype other than the three handled here leaves
// the type as it was, but the Streamlabs members are still blanked at the end.
void TranslateScreenCapture(Json::object &settings, std::string &type)
{
	const auto list_member = settings.find("capture_source_list");
	const std::string list = list_member != settings.end() ? list_member->second.string_value() : std::string();
	const size_t colon = list.find(':');
	// Without a colon the count is npos and the whole text becomes the subtype, so a plain "game"
	// and a "game:" with more behind it are treated alike.
	const std::string subtype = list.substr(0, colon);

	if (subtype == "game") {
		type = "game_capture";
	} else if (subtype == "monitor") {
		type = "monitor_capture";
		// The text from the colon on names the display; a bare "monitor" names none.
		settings["monitor"] = colon != std::string::npos ? list.substr(colon) : std::string();
	} else if (subtype == "window") {
		type = "window_capture";
		// The value has to be copied to "cursor" before capture_cursor is set to null below.
		const auto cursor = settings.find("capture_cursor");
		settings["cursor"] = cursor != settings.end() ? cursor->second : Json();
		const auto line = settings.find("capture_window_line");
		settings["window"] = line != settings.end() ? line->second.string_value() : std::string();
		settings["capture_cursor"] = nullptr;
	}
	// The members are set to null, not removed, so they are present afterwards even if they were
	// missing before. This comes last because the window case still reads capture_window_line.
	for (const char *key : {"auto_capture_rules_path", "auto_placeholder_image", "auto_placeholder_message",
				"capture_source_list", "capture_window_line"})
		settings[key] = nullptr;
}

void ConvertSceneItems(const Json &root, const Json::array &converted, Json::object &scene, const Json &items)
{
	// Starts from the hotkeys the scene already has, so the items' hotkeys are added to them. The
	// caller must therefore have set the scene's own hotkeys first.
	Json::object hotkeys = scene["hotkeys"].object_items();
	Json::array list;
	// Numbers the items from 0 and ends as the next free id: three items get 0, 1 and 2, and
	// id_counter is stored as 3.
	int counter = 0;
	for (const Json &item : items.array_items()) {
		const std::string source_name = SourceNameForId(root, converted, item["sourceId"].string_value());
		TranslateHotkeys(hotkeys, item["hotkeys"]["items"], source_name);
		const Json &crop = item["crop"];
		list.push_back(Json::object{
			{"name", source_name},
			{"id", counter},
			{"pos", Json::object{{"x", item["x"]}, {"y", item["y"]}}},
			{"scale", Json::object{{"x", item["scaleX"]}, {"y", item["scaleY"]}}},
			{"rot", item["rotation"]},
			{"visible", item["visible"]},
			{"crop_top", crop["top"]},
			{"crop_bottom", crop["bottom"]},
			{"crop_left", crop["left"]},
			{"crop_right", crop["right"]},
		});
		counter++;
	}
	scene["hotkeys"] = std::move(hotkeys);
	scene["settings"] = Json::object{{"items", std::move(list)}, {"id_counter", counter}};
}

void ConvertStreamlabsCollection(const Json &root, const std::string &collection_name, Json &document)
{
	const std::string &default_transition = root["transitions"]["defaultTransitionId"].string_value();
	Json::array converted;
	Json::array transitions;
	std::string current_scene;
	std::string current_transition;

	for (const Json &source : root["sources"]["items"].array_items()) {
		Json::object hotkeys = streamlabs_hotkeys(source);
		Json filters = streamlabs_filters(source);
		const int sync = streamlabs_sync(source);
		std::string name = unique_streamlabs_name(converted, source["name"].string_value());
		std::string type = source["type"].string_value();
		Json::object settings = source["settings"].object_items();
		// The type may be replaced here, so this has to happen before the entry is built from it.
		if (type == "screen_capture")
			TranslateScreenCapture(settings, type);
		converted.push_back(Json::object{
			{"id", type},
			{"sl_id", source["id"].string_value()},
			{"name", std::move(name)},
			{"settings", std::move(settings)},
			{"filters", std::move(filters)},
			{"hotkeys", std::move(hotkeys)},
			{"sync", sync},
			{"volume", source["volume"].number_value()},
			{"muted", source["muted"].bool_value()},
			{"monitoring_type", source["monitoringType"].int_value()},
		});
	}

	for (const Json &scene : root["scenes"]["items"].array_items()) {
		Json::object hotkeys = streamlabs_hotkeys(scene);
		Json filters = streamlabs_filters(scene);
		std::string name = unique_streamlabs_name(converted, scene["name"].string_value());
		// The first scene with a name becomes the current one. The copy is taken here because the
		// name is moved into the scene right after.
		if (current_scene.empty())
			current_scene = name;
		Json::object scene_source{
			{"id", "scene"},
			{"sl_id", scene["id"].string_value()},
			{"name", std::move(name)},
			{"filters", std::move(filters)},
			{"hotkeys", std::move(hotkeys)},
			{"volume", 1.0},
			{"private_settings", Json::object{}},
		};
		// The scene is appended only after its items are converted, so the lookup sees all sources
		// and the earlier scenes; the rest are found through the root.
		ConvertSceneItems(root, converted, scene_source, scene["sceneItems"]["items"]);
		converted.push_back(std::move(scene_source));
	}

	for (const Json &transition : root["transitions"]["transitions"].array_items()) {
		transitions.push_back(Json::object{
			{"id", transition["type"]},
			{"settings", transition["settings"]},
			{"name", transition["name"].string_value()},
			{"duration", transition["duration"].int_value()},
		});
		// The converted transitions don't keep their ids, so the default one is translated to its
		// name here. Without a match the current transition stays empty.
		if (transition["id"].string_value() == default_transition)
			current_transition = transition["name"].string_value();
	}

	// The document is first touched here and replaced as a whole, so nothing it held before
	// remains.
	document = Json::object{
		{"sources", std::move(converted)},
		{"transitions", std::move(transitions)},
		{"current_scene", current_scene},
		{"current_program_scene", current_scene},
		{"current_transition", current_transition},
		{"name", collection_name.empty() ? std::string("Streamlabs Import") : collection_name},
	};
}

std::string SLImporter::ProgramId()
{
	return "Streamlabs";
}

bool SLImporter::Recognises(const std::string &path)
{
	bool parsed = false;
	const Json root = parse_streamlabs_file(path, parsed);
	return parsed && is_streamlabs_root(root);
}

// The base name of the file is the id to look up in the manifest beside it: "/s/ab.json" searches
// "/s/manifest.json" for "ab". A missing manifest or id gives the placeholder name, while a
// manifest that can't be parsed gives an empty one, which ConvertStreamlabsCollection turns into
// "Streamlabs Import".
std::string SLImporter::CollectionName(const std::string &path)
{
	const std::string id = GetFileBaseName(path);
	const std::string manifest_path = streamlabs_folder_of(path) + "manifest.json";
	if (!os_file_exists(manifest_path.c_str()))
		return "Unknown Streamlabs Import";
	bool parsed = false;
	const Json manifest = parse_streamlabs_file(manifest_path, parsed);
	if (!parsed)
		return {};
	for (const Json &collection : manifest["collections"].array_items())
		if (collection["id"].string_value() == id)
			return collection["name"].string_value();
	return "Unknown Streamlabs Import";
}

int SLImporter::Convert(const std::string &path, std::string &name, Json &document)
{
	bool parsed = false;
	const Json root = parse_streamlabs_file(path, parsed);
	// Unreadable files, broken JSON and a different root node share one result, returned before
	// the document is changed.
	if (!parsed || !is_streamlabs_root(root))
		return ImportBadContent;
	const std::string collection_name = name.empty() ? CollectionName(path) : name;
	ConvertStreamlabsCollection(root, collection_name, document);
	// Has to follow the conversion, as it works on the "sources" just built, and it takes the
	// folder for "./" strings from the imported file's path.
	FinishImportedCollection(document, path);
	return ImportOk;
}

std::vector<std::string> SLImporter::DefaultFiles()
{
	char folder[512];
	// The trailing slash is needed because ListImportFolder appends names directly. A negative
	// result means there is no usable path, and the list is then empty.
	if (os_get_config_path(folder, sizeof(folder), "slvuk-client/SceneCollections/") < 0)
		return {};
	return ListImportFolder(folder, [](const std::string &name) {
		// The manifest only lists collections, so it is left out. The size test comes before the
		// comparison to keep size() - 5 from wrapping around on short names.
		return name != "manifest.json" && name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0;
	});
}
