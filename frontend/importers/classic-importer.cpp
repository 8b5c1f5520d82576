// Legacy collections: finding, recognising and converting them into this program's collections.
#include "importers/classic-importer.hpp"

#include "importers/classic-collection-reader.hpp"
#include "importers/import-finishing.hpp"
#include "importers/importer-text.hpp"
#include "libvuk/util/platform.h"

#include <QByteArray>

#include <cstdint>

namespace {

bool classic_flag(const Json &value)
{
	// Only exactly 1 means on; any other number is off.
	return value.int_value() == 1;
}

// The legacy value holds alpha, red, green, blue from the high byte down; this swaps red and blue.
int classic_color(const Json &value)
{
	const auto wrap = [](int64_t number) { return static_cast<int32_t>(static_cast<uint32_t>(number)); };
	// For an opaque colour the added 2^24 carries the alpha byte away, leaving red * 65536 + green
	// * 256 + blue. The sum is made in 64 bits and then cut to 32, so it cannot overflow a signed
	// int.
	const int32_t x = wrap(static_cast<int64_t>(value.int_value()) + 16777216);
	// The difference blue - red times 65535 moves each of the two into the other's byte, and the
	// last term restores the alpha. Opaque red, -65536, gives x = 16711680, then -255 * 65535 +
	// 16711680 - 16777216 = -16776961, which is 0xFF0000FF.
	return wrap((static_cast<int64_t>(x % 256) - x / 65536) * 65535 + x - 16777216);
}

Json::object classic_text_settings(const Json &data)
{
	const bool bold = classic_flag(data["bold"]);
	const bool italic = classic_flag(data["italic"]);
	const bool underline = classic_flag(data["underline"]);
	// Underline has no part in the style name; it reaches the font only through the flags below,
	// where bold and underlined gives 1 + 4 = 5.
	const char *style = bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
	const int align = data["align"].int_value();
	return {
		{"color", classic_color(data["color"])},
		{"bk_color", classic_color(data["backgroundColor"])},
		{"outline_color", classic_color(data["outlineColor"])},
		{"text", data["text"]},
		{"bk_opacity", data["backgroundOpacity"].int_value()},
		{"vertical", classic_flag(data["vertical"])},
		{"opacity", data["textOpacity"].int_value()},
		{"outline", classic_flag(data["useOutline"])},
		{"outline_opacity", data["outlineOpacity"].int_value()},
		{"outline_size", data["outlineSize"].int_value()},
		{"extents", classic_flag(data["useTextExtents"])},
		{"extents_cx", data["extentWidth"].int_value()},
		{"extents_cy", data["extentHeight"].int_value()},
		{"read_from_file", classic_flag(data["mode"])},
		{"extents_wrap", classic_flag(data["wrap"])},
		{"file", data["file"].string_value()},
		{"align", align == 0   ? "left"
			  : align == 1 ? "center"
				       : "right"},
		{"font", Json::object{{"face", data["font"]},
				      {"size", data["fontSize"].int_value()},
				      {"flags", (bold ? 1 : 0) + (italic ? 2 : 0) + (underline ? 4 : 0)},
				      {"style", style}}},
	};
}

Json classic_slideshow_files(const Json &bitmap)
{
	// The reader makes an array of a key that occurs several times but leaves a single one a plain
	// string. Wrapping the single one gives both cases the same list of "value" objects.
	if (bitmap.is_array())
		return bitmap;
	return Json::array{Json::object{{"value", bitmap}}};
}

std::string classic_window_text(const Json &data)
{
	// The reader has turned pairs of backslashes into slashes, so they are turned back here.
	// Colons are encoded because the result uses them as separators: the title "a: b" with class
	// "C" gives "a#3A b:C:", its third field empty.
	const std::string title = ReplaceAll(ReplaceAll(data["window"].string_value(), "/", "\\\\"), ":", "#3A");
	const std::string window_class = ReplaceAll(data["windowClass"].string_value(), ":", "#3A");
	return title + ":" + window_class + ":";
}

// False when the embedded settings are no JSON.
bool classic_browser_settings(const Json &data, Json::object &settings)
{
	// The browser's settings are a JSON text in base64 inside one string value. The settings
	// object is touched only after the parse has succeeded.
	const QByteArray decoded =
		QByteArray::fromBase64(QByteArray::fromStdString(data["sourceSettings"].string_value()));
	std::string error;
	const Json browser = Json::parse(decoded.toStdString(), error);
	if (!error.empty())
		return false;
	settings["css"] = browser["CSS"];
	settings["height"] = browser["Height"].int_value();
	settings["width"] = browser["Width"].int_value();
	settings["url"] = browser["Url"];
	return true;
}

// The input type of a legacy class with its settings; false for a class outside the table.
bool convert_classic_class(const std::string &source_class, const Json &data, std::string &id, Json::object &settings)
{
	if (source_class == "TextSource") {
		id = "text_gdiplus";
		settings = classic_text_settings(data);
	} else if (source_class == "MonitorCaptureSource") {
		id = "monitor_capture";
		settings["monitor"] = data["monitor"].int_value();
		settings["capture_cursor"] = classic_flag(data["captureMouse"]);
	} else if (source_class == "BitmapImageSource") {
		id = "image_source";
		settings["file"] = data["path"].string_value();
	} else if (source_class == "BitmapTransitionSource") {
		id = "slideshow";
		settings["files"] = classic_slideshow_files(data["bitmap"]);
	} else if (source_class == "WindowCaptureSource") {
		id = "window_capture";
		settings["window"] = classic_window_text(data);
		settings["priority"] = 0;
	} else if (source_class == "CLRBrowserSource") {
		// Only the id is set here; ConvertClassicSource fills in the settings afterwards, because
		// decoding them can fail and that must be told apart from an unknown class.
		id = "browser_source";
	} else if (source_class == "DeviceCapture") {
		id = "dshow_input";
		settings["video_device_id"] = data["deviceName"].string_value() + ":" + data["deviceID"].string_value();
		settings["resolution"] = std::to_string(data["resolutionWidth"].int_value()) + "x" +
					 std::to_string(data["resolutionHeight"].int_value());
	} else if (source_class == "GraphicsCapture") {
		id = "game_capture";
		settings["capture_mode"] = classic_flag(data["useHotkey"]) ? "hotkey" : "window";
		// The same three fields as for a window capture, but with the title left empty and the
		// class and executable filled in.
		settings["window"] = ":" + data["windowClass"].string_value() + ":" + data["executable"].string_value();
		settings["capture_cursor"] = classic_flag(data["captureMouse"]);
	} else {
		// Both outputs are left as they were, so the caller keeps the source with empty settings
		// and no "id".
		return false;
	}
	return true;
}

} // namespace

bool ClassicSourceNameTaken(const Json::array &sources, const std::string &name)
{
	// The list also holds the scenes converted so far, so a source name is compared with theirs as
	// well.
	for (const Json &source : sources)
		if (source["name"].string_value() == name)
			return true;
	return false;
}

Json::object ConvertClassicSource(const Json &entry, const Json::array &sources)
{
	const std::string source_class = entry["class"].string_value();
	const std::string name = entry["name"].string_value();
	const Json &data = entry["data"];

	// The first entry of that name is taken. When there is none, the reference goes on as an
	// ordinary source, and its class is outside the table.
	if (source_class == "GlobalSource")
		for (const Json &source : sources)
			if (source["name"].string_value() == name) {
				Json::object reference = source.object_items();
				// The mark tells ConvertClassicCollection that the source is already in the list
				// and must not be added again.
				reference["preexist"] = true;
				return reference;
			}

	// The number is always appended to the original name: with "Cam" and "Cam1" taken the result
	// is "Cam2", not "Cam11".
	std::string unique_name = name;
	for (int number = 1; ClassicSourceNameTaken(sources, unique_name); number++)
		unique_name = name + std::to_string(number);

	Json::object source{{"name", unique_name}};
	std::string id;
	Json::object settings;
	if (convert_classic_class(source_class, data, id, settings)) {
		// The empty object has neither a name nor "preexist"; MakeClassicSceneItem copes with the
		// missing name.
		if (source_class == "CLRBrowserSource" && !classic_browser_settings(data, settings))
			return {};
		source["id"] = id;
	}
	source["settings"] = std::move(settings);
	return source;
}

Json::object MakeClassicSceneItem(const Json &entry, const Json::object &source)
{
	// The name comes from the converted source, not the legacy entry, because it may have been
	// numbered to make it unique and the item has to refer to the final one.
	const auto name = source.find("name");
	return {
		{"name", name != source.end() ? name->second : Json()},
		{"crop_top", entry["crop.top"].int_value()},
		{"crop_bottom", entry["crop.bottom"].int_value()},
		{"crop_left", entry["crop.left"].int_value()},
		{"crop_right", entry["crop.right"].int_value()},
		{"pos", Json::object{{"x", entry["x"].int_value()}, {"y", entry["y"].int_value()}}},
		{"bounds", Json::object{{"x", entry["cx"].int_value()}, {"y", entry["cy"].int_value()}}},
		{"bounds_type", 2},
		{"visible", true},
	};
}

Json ConvertClassicCollection(const Json &root)
{
	Json::array sources;
	// Globals go first because the scenes' references look them up by name in this list.
	if (!root["globals"].is_null())
		for (const Json &global : root["globals"].array_items())
			sources.push_back(ConvertClassicSource(global, sources));

	std::string current;
	for (const Json &scene : root["scenes"].array_items()) {
		// The first scene with a non-empty name becomes the current one; without any the name
		// stays empty.
		if (current.empty())
			current = scene["name"].string_value();
		const Json::array &legacy_sources = scene["sources"].array_items();
		// A signed count lets the loop below run down past 0 and end, also for a scene without
		// sources.
		const int count = static_cast<int>(legacy_sources.size());
		Json::array items;
		// The legacy list runs from the top of the scene down; items run from the bottom up.
		for (int k = count - 1; k >= 0; k--) {
			// Each new source joins the list before the next is converted; the search for a free
			// name depends on that.
			const Json::object source = ConvertClassicSource(legacy_sources[k], sources);
			Json::object item = MakeClassicSceneItem(legacy_sources[k], source);
			// The id is the legacy position, so three sources get 2, 1 and 0 in item order, and
			// the counter of 3 stored below is the first unused id.
			item["id"] = k;
			items.push_back(std::move(item));
			if (!source.count("preexist"))
				sources.push_back(source);
		}
		sources.push_back(Json::object{
			{"id", "scene"},
			{"name", scene["name"]},
			{"settings", Json::object{{"items", std::move(items)}, {"id_counter", count}}},
		});
	}
	return Json::object{
		{"current_scene", current},
		{"current_program_scene", current},
		{"sources", std::move(sources)},
		{"name", root["name"]},
	};
}

std::string ClassicImporter::ProgramId()
{
	return "VUKClassic";
}

bool ClassicImporter::Recognises(const std::string &path)
{
	const std::optional<std::string> text = ReadImportFile(path);
	// The twelve bytes include the carriage return and line feed, so a file with bare line feeds
	// is not recognised. A shorter text merely compares unequal.
	return text && text->compare(0, 12, "scenes : {\r\n") == 0;
}

std::string ClassicImporter::CollectionName(const std::string &path)
{
	return GetFileBaseName(path);
}

int ClassicImporter::Convert(const std::string &path, std::string &name, Json &document)
{
	std::optional<std::string> text = ReadImportFile(path);
	// On this path neither the name nor the document has been changed.
	if (!text)
		return ImportUnreadable;
	// A name given by the caller is kept; an empty one is filled in from the path and goes back
	// through the reference.
	if (name.empty())
		name = GetFileBaseName(path);
	// Parsing consumes the text, which is why it is held in a local that is not needed afterwards.
	document = ConvertClassicCollection(ParseClassicCollection(*text, name));
	FinishImportedCollection(document, path);
	return ImportOk;
}

std::vector<std::string> ClassicImporter::DefaultFiles()
{
	char folder[512];
	if (os_get_config_path(folder, sizeof(folder), "VUK/sceneCollection/") < 0)
		return {};
	return ListImportFolder(folder, [](const std::string &name) {
		// The length check guards the subtraction: for seven characters it would wrap to npos,
		// which is also what find returns without a match, and the file would be accepted. As find
		// gives the first occurrence, "a.xconfig.xconfig" is left out.
		return name.size() > 7 && name.find(".xconfig") == name.size() - 8;
	});
}
