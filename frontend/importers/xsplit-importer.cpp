// XSplit presentations: scenes, shared sources, names and the placement of items in canvas pixels.
#include "importers/xsplit-importer.hpp"

#include "importers/import-finishing.hpp"
#include "importers/importer-text.hpp"
#include "importers/xsplit-sources.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-video.h"

#include <QDomDocument>

#include <cstring>
#include <vector>

namespace {

// Turns a presentation's XML into a collection document. Convert parses the text, and
// ConvertPlacements builds one working list that holds the scenes first and the sources after
// them. ConvertItems adds to that list as it meets new items, and looks earlier entries up by
// "src_id", so a source shared by several scenes is created once. Item positions are fractions
// that are scaled to the canvas size. The name is added last, before the common finishing step.
struct CanvasSize {
	double width;
	double height;
};

// Without video yet, the default canvas stands in.
CanvasSize xsplit_canvas_size()
{
	vuk_video_info video = {};
	if (!vuk_get_video_info(&video))
		return {1920.0, 1080.0};
	return {static_cast<double>(video.base_width), static_cast<double>(video.base_height)};
}

std::string xsplit_item_attribute(const QDomElement &element, const char *name)
{
	return element.attribute(QString::fromLatin1(name)).toStdString();
}

// A missing attribute or one that is not a number gives 0.
double xsplit_number(const QDomElement &element, const char *name)
{
	return element.attribute(QString::fromLatin1(name)).toDouble();
}

// The bare name is tried first and the counter starts at 0, so a second "Camera" becomes "Camera
// 0" and a third "Camera 1".
std::string unique_xsplit_name(const std::string &name, const Json::array &list)
{
	if (!NameInUse(name, list))
		return name;
	for (int counter = 0;; counter++) {
		std::string candidate = name + " " + std::to_string(counter);
		if (!NameInUse(candidate, list))
			return candidate;
	}
}

// The four edges are fractions of the canvas. On a 1920 wide canvas, pos_left 0.25 and pos_right
// 0.75 give x = 480 and a bounds width of 0.5 * 1920 = 960.
Json::object xsplit_scene_item(const QDomElement &item, const std::string &name, const CanvasSize &canvas)
{
	const double left = xsplit_number(item, "pos_left");
	const double top = xsplit_number(item, "pos_top");
	const double right = xsplit_number(item, "pos_right");
	const double bottom = xsplit_number(item, "pos_bottom");
	return {
		{"name", name},
		{"visible", xsplit_item_attribute(item, "visible") == "1"},
		{"bounds_type", 2},
		{"pos", Json::object{{"x", left * canvas.width}, {"y", top * canvas.height}}},
		{"bounds", Json::object{{"x", (right - left) * canvas.width}, {"y", (bottom - top) * canvas.height}}},
	};
}

} // namespace

Json FindBySrcId(const std::string &id, const Json::array &list)
{
	for (const Json &entry : list)
		if (entry["src_id"].string_value() == id)
			return entry;
	return Json();
}

bool NameInUse(const std::string &name, const Json::array &list)
{
	for (const Json &entry : list)
		if (entry["name"].string_value() == name)
			return true;
	return false;
}

// Each sibling yields one scene item, but a source only when its "srcid" is not in the list yet.
// The list is shared by all scenes, so the result depends on the calls made before.
void ConvertItems(QDomNode node, Json::array &items, Json::array &list)
{
	const CanvasSize canvas = xsplit_canvas_size();
	for (; !node.isNull(); node = node.nextSibling()) {
		const QDomElement item = node.toElement();
		const std::string source_id = xsplit_item_attribute(item, "srcid");
		const int type = item.attribute("type").toInt();

		std::string name;
		const Json shown = FindBySrcId(source_id, list);
		// The source exists already, from this scene or an earlier one; only its name is needed to
		// refer to it.
		if (!shown.is_null()) {
			name = shown["name"].string_value();
		} else if (type == 11) {
			// The "item" attribute holds the id of another scene. It is found even if that scene
			// comes later, because ConvertPlacements lists all scenes before converting items.
			name = FindBySrcId(xsplit_item_attribute(item, "item"), list)["name"].string_value();
		} else {
			// "cname" wins over "name" when it is not empty.
			std::string own_name = xsplit_item_attribute(item, "cname");
			if (own_name.empty())
				own_name = xsplit_item_attribute(item, "name");
			name = unique_xsplit_name(own_name, list);
			Json::object source{
				{"name", name}, {"src_id", source_id}, {"volume", xsplit_number(item, "volume")}};
			Json::object settings;
			ConvertXSplitSource(type, item, source, settings);
			source["settings"] = std::move(settings);
			// Appended at the end, so the indices of the scenes at the front stay as they are.
			list.push_back(std::move(source));
		}
		items.push_back(xsplit_scene_item(item, name, canvas));
	}
}

// Works in two passes: the first lists all placements as scenes, the second fills in their items.
// Entry i of the list and entry i of placements belong together, which holds because sources are
// only added behind the scenes.
Json::object ConvertPlacements(const QDomNode &root)
{
	Json::array list;
	std::vector<QDomNode> placements;
	std::string current_scene;
	for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
		if (child.nodeName() != "placement")
			continue;
		const QDomElement placement = child.toElement();
		const std::string name = xsplit_item_attribute(placement, "name");
		// The first placement with a non-empty name becomes the current scene.
		if (current_scene.empty())
			current_scene = name;
		list.push_back(Json::object{
			{"id", "scene"}, {"name", name}, {"src_id", xsplit_item_attribute(placement, "id")}});
		placements.push_back(child);
	}
	for (size_t i = 0; i < placements.size(); i++) {
		Json::array items;
		ConvertItems(placements[i].firstChild(), items, list);
		// Taken after ConvertItems, by index and as a copy: the appends may have moved the list's
		// storage, so a reference from before would dangle.
		Json::object scene = list[i].object_items();
		// Counted before the items are moved into the settings, which would leave the array
		// without its content.
		const int count = static_cast<int>(items.size());
		scene["settings"] = Json::object{{"items", std::move(items)}, {"id_counter", count}};
		list[i] = std::move(scene);
	}
	return {
		{"sources", std::move(list)},
		{"current_scene", current_scene},
		{"current_program_scene", current_scene},
	};
}

std::string XSplitImporter::ProgramId()
{
	return "XSplitBroadcaster";
}

bool XSplitImporter::Recognises(const std::string &path)
{
	std::optional<std::string> text = ReadImportFile(path);
	if (!text)
		return false;
	// Skips XML declaration lines and judges by the first other line. An empty line ends the
	// search with a refusal.
	for (std::string line = TakeFirstLine(*text); !line.empty(); line = TakeFirstLine(*text))
		if (line.compare(0, 5, "<?xml") != 0)
			return line.compare(0, 14, "<configuration") == 0;
	return false;
}

std::string XSplitImporter::CollectionName(const std::string &)
{
	return "XSplit Import";
}

int XSplitImporter::Convert(const std::string &path, std::string &name, Json &document)
{
	// Written through the reference, so the caller sees the default name too.
	if (name.empty())
		name = "XSplit Import";
	const std::optional<std::string> text = ReadImportFile(path);
	if (!text)
		return ImportUnreadable;
	// A text that does not parse counts as a null root, which holds no placements: the reader
	// keeps the tree it built up to the error, and a cut-off file must not import half its scenes.
	QDomDocument presentation;
	const bool wellFormed =
		presentation.setContent(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
	// With a null root the loop over placements does not run, so the result has no scenes or
	// sources, yet still counts as ImportOk.
	Json::object collection = ConvertPlacements(wellFormed ? presentation.documentElement() : QDomElement());
	collection["name"] = name;
	document = Json(std::move(collection));
	FinishImportedCollection(document, path);
	return ImportOk;
}

std::vector<std::string> XSplitImporter::DefaultFiles()
{
	char folder[512];
	if (os_get_program_data_path(folder, sizeof(folder), "SplitMediaLabs/XSplit/Presentation2.0/") < 0)
		return {};
	std::vector<std::string> files;
	os_dir_t *dir = os_opendir(folder);
	if (!dir)
		return files;
	while (const os_dirent *entry = os_readdir(dir))
		if (!entry->directory && strcmp(entry->d_name, "Placements.bpres") == 0) {
			// The folder path ends in a slash, so the name can be appended directly.
			files.push_back(std::string(folder) + entry->d_name);
			// Leaves only the loop, so the directory is still closed below. One match is enough,
			// as a folder holds a name once.
			break;
		}
	os_closedir(dir);
	return files;
}
