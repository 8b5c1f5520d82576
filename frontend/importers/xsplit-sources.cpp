// XSplit item kinds: media, devices, images, screens and windows, games, and the web-page plug-ins.
#include "importers/xsplit-sources.hpp"

#include "importers/importer-text.hpp"

#include <QDomDocument>
#include <QDomNamedNodeMap>

#include <cstdint>

namespace {

// Maps one XSplit item to a source type and its settings. ConvertXSplitSource picks a converter by
// the item's type number, and that converter writes "id" into the entry and fills the settings.
// Much of the data sits inside a single attribute as nested text: embedded XML, JSON behind a
// plug-in prefix, or lists with "|" and "*" as separators. The text and slideshow converters
// return empty settings when that text does not parse, while the id is kept.
std::string xsplit_attribute(const QDomElement &element, const char *name)
{
	return element.attribute(QString::fromLatin1(name)).toStdString();
}

// The document element of an embedded XML text; a text that does not parse gives a null element.
QDomElement embedded_element(const std::string &text)
{
	QDomDocument document;
	document.setContent(QString::fromStdString(text));
	return document.documentElement();
}

// A search backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool has_prefix(const std::string &text, const char *prefix)
{
	return text.rfind(prefix, 0) == 0;
}

void convert_audio_item(const QDomElement &item, Json::object &entry, Json::object &settings)
{
	const std::string device = xsplit_attribute(item, "itemaudio");
	// Without an audio device the item is taken as a video device, and no settings are filled.
	if (device.empty()) {
		entry["id"] = "dshow_input";
		return;
	}
	entry["id"] = "wasapi_input_capture";
	// Without "\wave:" the index counts as -1, so the text from its sixth character on is taken.
	const size_t marker = device.find("\\wave:");
	// The marker is six characters long, so "Mic\wave:{AB}" leaves "{AB}", and the id becomes
	// "{0.0.1.00000000}.{ab}" after lowering.
	const size_t start = marker == std::string::npos ? 5 : marker + 6;
	// The length check covers texts that end at or before start, since substr throws for a
	// position beyond the end.
	const std::string id = "{0.0.1.00000000}." + (start < device.size() ? device.substr(start) : std::string());
	settings["device_id"] = QString::fromStdString(id).toLower().toStdString();
}

void convert_screen_item(const QDomElement &item, Json::object &entry, Json::object &settings)
{
	const QDomElement capture = embedded_element(xsplit_attribute(item, "item"));
	// A non-empty "desktop" attribute marks a whole screen; anything else is treated as a window.
	if (!xsplit_attribute(capture, "desktop").empty()) {
		entry["id"] = "monitor_capture";
		settings["capture_cursor"] = item.attribute("ScrCapShowMouse").toInt() == 1;
		return;
	}
	entry["id"] = "window_capture";
	std::string window_class = xsplit_attribute(capture, "class");
	// Keeps the middle field of the window text filled when the class is unknown.
	if (window_class.empty())
		window_class = "class";
	const std::string module = xsplit_attribute(capture, "module");
	const size_t backslash = module.rfind('\\');
	// Joined as title, class and program file. The module is cut to its file name, so
	// "C:\Apps\x.exe" becomes "x.exe".
	settings["window"] = xsplit_attribute(capture, "window") + ":" + window_class + ":" +
			     (backslash == std::string::npos ? module : module.substr(backslash + 1));
	settings["priority"] = 2;
}

void convert_game_item(const QDomElement &item, Json::object &entry, Json::object &settings)
{
	std::string text = xsplit_attribute(item, "item");
	// The attribute's XML is still escaped after the outer document was read, so the tags and
	// quotes must be restored before it can be parsed.
	text = ReplaceAll(ReplaceAll(ReplaceAll(text, "&lt;", "<"), "&gt;", ">"), "&quot;", "\"");
	entry["id"] = "game_capture";
	// Title and class stay empty, so only the program file name is given to match by.
	settings["window"] = "::" + xsplit_attribute(embedded_element(text), "imagename");
	settings["capture_mode"] = "window";
}

void convert_web_item(const QDomElement &item, Json::object &entry, Json::object &settings)
{
	const std::string text = xsplit_attribute(item, "item");
	// The prefixes are tried in turn. A text that fits none leaves the entry without an id and the
	// settings empty.
	if (has_prefix(text, "html:plugin:imageslideshowplg*")) {
		entry["id"] = "slideshow";
		settings = ConvertSlideshowSettings(text);
	} else if (has_prefix(text, "html:plugin:titleplg")) {
		entry["id"] = "text_gdiplus";
		settings = ConvertTextSettings(text);
	} else if (has_prefix(text, "http")) {
		entry["id"] = "browser_source";
		// The address ends at the first "*"; without one the whole text is used. The test for
		// "http" also admits "https".
		settings["url"] = text.substr(0, text.find('*'));
	}
}

int outline_size(const std::string &outline)
{
	if (outline == "thin")
		return 10;
	if (outline == "thinner")
		return 5;
	if (outline == "thick")
		return 20;
	if (outline == "thicker")
		return 40;
	// Zero doubles as "no outline": ConvertTextSettings switches the outline off for it.
	return 0;
}

} // namespace

// Reads the digits from left to right after an optional "#". "A" is 65 and 65 - 55 = 10, so "#1F"
// gives 1 * 16 + 15 = 31. An empty text gives 0.
int HexToColor(const std::string &text)
{
	uint32_t value = 0;
	for (size_t i = !text.empty() && text[0] == '#' ? 1 : 0; i < text.size(); i++) {
		const auto c = static_cast<unsigned char>(text[i]);
		value = value * 16 + (c >= '0' && c <= '9' ? c - '0' : c - 55u);
	}
	// Eight digits fill all 32 bits, so "#FFFFFFFF" comes out as -1.
	return static_cast<int32_t>(value);
}

// "a.mp4*0|b.mp4" gives the two values "a.mp4" and "b.mp4": "|" separates entries and what follows
// "*" is dropped. An empty text would give one empty entry, so the caller checks for that first.
Json::array SplitPlaylist(const std::string &text)
{
	Json::array playlist;
	size_t start = 0;
	while (true) {
		const size_t bar = text.find('|', start);
		const std::string entry =
			text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
		playlist.push_back(Json::object{{"value", entry.substr(0, entry.find('*'))}});
		if (bar == std::string::npos)
			return playlist;
		start = bar + 1;
	}
}

void ConvertMediaItem(const QDomElement &item, Json::object &entry, Json::object &settings)
{
	const std::string playlist = xsplit_attribute(item, "FilePlaylist");
	const std::string media = xsplit_attribute(item, "item");
	const size_t scheme_end = media.find("://");
	// A playlist takes precedence over the "item" attribute. Without one, a "://" in the text
	// tells a stream from a local file.
	if (!playlist.empty()) {
		entry["id"] = "vlc_source";
		settings["playlist"] = SplitPlaylist(playlist);
		if (xsplit_attribute(item, "OpWhenFinished") == "2")
			settings["loop"] = true;
	} else if (scheme_end == std::string::npos) {
		entry["id"] = "ffmpeg_source";
		settings["local_file"] = ReplaceAll(media, "\\", "/");
		settings["is_local_file"] = true;
	} else if (media.compare(0, scheme_end, "smlndi") == 0) {
		entry["id"] = "ndi_source";
	} else {
		entry["id"] = "ffmpeg_source";
		// The stream address is cut at the first backslash, if there is one.
		settings["input"] = media.substr(0, media.find('\\'));
		settings["is_local_file"] = false;
	}
}

Json::object ConvertTextSettings(const std::string &text)
{
	const size_t marker = text.find("*{");
	// One past the marker's "*" is the opening brace, so the text starts as a JSON object. Without
	// the marker the whole text is tried. Backslashes are replaced before parsing, where they
	// would count as escapes.
	const std::string style = ReplaceAll(text.substr(marker == std::string::npos ? 0 : marker + 1), "\\", "/");
	std::string error;
	const Json j = Json::parse(style, error);
	if (!error.empty())
		return {};
	const int outline = outline_size(j["outline"].string_value());
	return {
		{"text", j["text"]},
		{"font", Json::object{{"face", j["fontStyle"]}, {"size", 200}}},
		{"outline", outline != 0},
		{"outline_size", outline},
		{"outline_color", HexToColor(j["outlineColor"].string_value())},
		{"color", HexToColor(j["color"].string_value())},
		{"align", j["textAlign"]},
		{"valign", ReplaceAll(j["vertAlign"].string_value(), "middle", "center")},
		{"alpha", j["opacity"]},
	};
}

Json::object ConvertSlideshowSettings(const std::string &text)
{
	const size_t marker = text.find("images\":[");
	if (marker == std::string::npos)
		return {};
	// The marker is nine characters long and ends in "[", so adding 8 keeps the bracket and the
	// list parses as an array. Doubled backslashes, the escaped form in JSON, become single
	// slashes.
	const std::string list = ReplaceAll(text.substr(marker + 8), "\\\\", "/");
	// The first "]" is taken as the end of the list.
	const size_t close = list.find(']');
	if (close == std::string::npos)
		return {};
	std::string error;
	const Json images = Json::parse(list.substr(0, close + 1), error);
	if (!error.empty())
		return {};
	Json::array files;
	for (const Json &image : images.array_items())
		files.push_back(Json::object{{"value", image.string_value()}});

	std::string options = list.substr(close + 1);
	if (options.empty())
		return {};
	// What follows the list starts with the comma before the next member. Overwriting it with a
	// brace turns ,"delay":5} into the object {"delay":5}.
	options[0] = '{';
	const Json r = Json::parse(options, error);
	if (!error.empty())
		return {};
	return {
		{"randomize", r["random"]},
		{"slide_time", r["delay"].number_value() * 1000 + 700},
		{"files", std::move(files)},
	};
}

void ConvertXSplitSource(int type, const QDomElement &item, Json::object &entry, Json::object &settings)
{
	switch (type) {
	case 1:
		ConvertMediaItem(item, entry, settings);
		break;
	case 2:
		convert_audio_item(item, entry, settings);
		break;
	case 4:
		entry["id"] = "image_source";
		settings["file"] = ReplaceAll(xsplit_attribute(item, "item"), "\\", "/");
		break;
	case 5:
		convert_screen_item(item, entry, settings);
		break;
	case 7:
		convert_game_item(item, entry, settings);
		break;
	case 8:
		convert_web_item(item, entry, settings);
		break;
	default:
		// The caller still adds the source to its list, with its name but without an id.
		break;
	}
}
