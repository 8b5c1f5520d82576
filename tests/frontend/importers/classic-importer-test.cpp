// Legacy collections converted into this program's collections.
#include "importers/classic-importer.hpp"

#include "importers/classic-collection-reader.hpp"
#include "importer-fixture.hpp"

#include <cstdlib>

namespace {

using ClassicImport = ImporterFilesTest;

// The source of one legacy entry whose data block holds the given lines.
std::string classic_source(const std::string &source_class, const std::string &data_lines)
{
	// The data lines are pasted in as they are, so a caller ends each one with a line feed and
	// indents it by ten spaces to sit inside the "data" braces.
	std::string text =
		"scenes : {\n  S : {\n    k : 1\n    sources : {\n      Src : {\n        class : " + source_class +
		"\n        data : {\n" + data_lines + "        }\n      }\n    }\n  }\n}\n";
	// Sources come before scenes in the converted list, so the entry is at index 0 and its scene
	// "S" follows it.
	const Json document = ConvertClassicCollection(ParseClassicCollection(text, "C"));
	// The dump lists keys in alphabetical order, so the expected strings are written in that order
	// too.
	return document["sources"][0].dump();
}

std::string classic_settings(const std::string &source_class, const std::string &data_lines)
{
	std::string error;
	return Json::parse(classic_source(source_class, data_lines), error)["settings"].dump();
}

struct ClassicSettingsCase {
	std::string source_class;
	std::string data;
	std::string settings;
};

// The value is the dump of a single setting, so an expected string carries its own quotes, as
// "right" does, and a number has none.
struct ClassicTextCase {
	std::string data;
	std::string key;
	std::string value;
};

} // namespace

TEST_F(ClassicImport, ConvertsAWholeCollection)
{
	ClassicImporter importer;
	std::string name;
	Json document;
	ASSERT_EQ(importer.Convert(ImporterFixture("classic-show.xconfig"), name, document), ImportOk);
	EXPECT_EQ(name, "classic-show");
	// CompactJson takes the layout and key order out of the comparison, but array order still
	// counts: sources stand before the scene, and item ids run down from 2 to 0 under an
	// id_counter of 3.
	EXPECT_EQ(document.dump(), CompactJson(R"({
		"name": "classic-show",
		"current_scene": "Live",
		"current_program_scene": "Live",
		"sources": [
			{"name": "Webcam", "id": "dshow_input",
			 "settings": {"video_device_id": "HD Camera://?/usb#vid_046d", "resolution": "1280x720"}},
			{"name": "Logo", "id": "image_source", "settings": {"file": "C:/Users/me/logo.png"}},
			{"name": "Title", "id": "text_gdiplus", "settings": {
				"color": -65536, "bk_color": -1, "outline_color": -16776961, "text": "Hello/World",
				"bk_opacity": 50, "vertical": false, "opacity": 100, "outline": true, "outline_opacity": 0,
				"outline_size": 2, "extents": false, "extents_cx": 0, "extents_cy": 0, "read_from_file": false,
				"extents_wrap": false, "file": "", "align": "center",
				"font": {"face": "Arial", "size": 48, "flags": 3, "style": "Bold Italic"}}},
			{"id": "scene", "name": "Live", "settings": {"id_counter": 3, "items": [
				{"name": "Webcam", "id": 2, "crop_top": 0, "crop_bottom": 0, "crop_left": 0, "crop_right": 0,
				 "pos": {"x": 1280, "y": 720}, "bounds": {"x": 640, "y": 360}, "bounds_type": 2, "visible": true},
				{"name": "Logo", "id": 1, "crop_top": 8, "crop_bottom": 16, "crop_left": 4, "crop_right": 12,
				 "pos": {"x": 0, "y": 0}, "bounds": {"x": 300, "y": 200}, "bounds_type": 2, "visible": true},
				{"name": "Title", "id": 0, "crop_top": 0, "crop_bottom": 0, "crop_left": 0, "crop_right": 0,
				 "pos": {"x": 10, "y": 20}, "bounds": {"x": 640, "y": 100}, "bounds_type": 2, "visible": true}
			]}}
		]
	})"));
}

TEST_F(ClassicImport, AGivenNameIsKept)
{
	ClassicImporter importer;
	std::string name = "Show";
	Json document;
	ASSERT_EQ(importer.Convert(ImporterFixture("classic-show.xconfig"), name, document), ImportOk);
	EXPECT_EQ(name, "Show");
	EXPECT_EQ(document["name"].string_value(), "Show");
}

TEST_F(ClassicImport, ClassesBecomeInputTypesWithTheirSettings)
{
	// Several rows pin what absent or odd values give: no monitor becomes 0, a captureMouse of 2
	// is false, and a height of 720.9 is cut to 720. Window strings join title, class and
	// executable with colons. In "a/b: c" the colon therefore turns into #3A and the slash into
	// two backslashes, and the absent executable leaves a trailing colon.
	const ClassicSettingsCase cases[] = {
		{"MonitorCaptureSource", "          monitor : 2\n          captureMouse : 1\n",
		 R"({"capture_cursor":true,"monitor":2})"},
		{"MonitorCaptureSource", "          captureMouse : 2\n", R"({"capture_cursor":false,"monitor":0})"},
		{"BitmapTransitionSource", "          bitmap : C:\\\\a.png\n", R"({"files":[{"value":"C:/a.png"}]})"},
		{"BitmapTransitionSource",
		 "          bitmap : /a.png\n          bitmap : /b.png\n          bitmap : /c.png\n",
		 R"({"files":[{"value":"/a.png"},{"value":"/b.png"},{"value":"/c.png"}]})"},
		{"WindowCaptureSource", "          window : a/b: c\n          windowClass : Cls:X\n",
		 R"({"priority":0,"window":"a\\\\b#3A c:Cls#3AX:"})"},
		{"DeviceCapture", "          resolutionWidth : 1280\n          resolutionHeight : 720.9\n",
		 R"({"resolution":"1280x720","video_device_id":":"})"},
		{"GraphicsCapture",
		 "          useHotkey : 1\n          windowClass : W\n          executable : g.exe\n",
		 R"({"capture_cursor":false,"capture_mode":"hotkey","window":":W:g.exe"})"},
		{"GraphicsCapture", "          captureMouse : 1\n",
		 R"({"capture_cursor":true,"capture_mode":"window","window":"::"})"},
	};
	for (const ClassicSettingsCase &c : cases)
		EXPECT_EQ(classic_settings(c.source_class, c.data), c.settings) << c.source_class << "\n" << c.data;
}

TEST_F(ClassicImport, TextSourcesConvertColoursAlignmentAndFontFlags)
{
	// The negative colours have their lowest and third bytes exchanged: -15584170 is 0xFF123456
	// and becomes 0xFF563412, which is -11127790. Font flags add up from 1 for bold, 2 for italic
	// and 4 for underline, so bold with underline gives 5, while the style text names just "Bold".
	const ClassicTextCase cases[] = {
		{"          align : 2\n", "align", R"("right")"},
		{"          align : 5\n", "align", R"("right")"},
		{"          align : -1\n", "align", R"("right")"},
		{"          align : 0\n", "align", R"("left")"},
		{"          color : -1\n", "color", "-1"},
		{"          color : -65536\n", "color", "-16776961"},
		{"          color : -16776961\n", "color", "-65536"},
		{"          color : -15584170\n", "color", "-11127790"},
		{"          color : 0\n", "color", "-16776960"},
		{"          italic : 1\n", "font", R"({"face":null,"flags":2,"size":0,"style":"Italic"})"},
		{"          bold : 1\n          underline : 1\n", "font",
		 R"({"face":null,"flags":5,"size":0,"style":"Bold"})"},
	};
	for (const ClassicTextCase &c : cases) {
		std::string error;
		const Json settings = Json::parse(classic_settings("TextSource", c.data), error);
		EXPECT_EQ(settings[c.key].dump(), c.value) << c.data;
	}
}

TEST_F(ClassicImport, BrowserSettingsComeFromTheirEmbeddedJson)
{
	// {"Url":"http://a.test","Width":800,"Height":600,"CSS":"body{}"} with a stray "!" that is skipped.
	EXPECT_EQ(
		classic_source("CLRBrowserSource",
			       "          sourceSettings : "
			       "eyJVcmwiOiJodHRwOi8vYS50ZXN0IiwiV2lkdGgiOjgwMCwiSGVpZ2h0Ijo2MDAsIkNT!"
			       "UyI6ImJvZHl7fSJ9\n"),
		R"({"id":"browser_source","name":"Src","settings":{"css":"body{}","height":600,"url":"http://a.test","width":800}})");
	// The whole source is compared here, not just its settings, because the name and id are gone
	// as well.
	EXPECT_EQ(classic_source("CLRBrowserSource", "          sourceSettings : bm90IGpzb24\n"), "{}")
		<< "settings that are no JSON give an empty source";
}

// The "id" key is left out rather than set to null, and the data is dropped while the name stays.
// The text around the entry has no global sources, so the GlobalSource refers to nothing.
TEST_F(ClassicImport, UnknownClassesAndDanglingReferencesHaveNoId)
{
	EXPECT_EQ(classic_source("Mystery", "          a : 1\n"), R"({"name":"Src","settings":{}})");
	EXPECT_EQ(classic_source("GlobalSource", "          a : 1\n"), R"({"name":"Src","settings":{}})");
}

TEST_F(ClassicImport, RepeatedNamesAreNumberedInConversionOrder)
{
	std::string text = "scenes : {\n  S : {\n    k : 1\n    sources : {\n"
			   "      Text : {\n        class : TextSource\n        x : 1\n      }\n"
			   "      Text : {\n        class : TextSource\n        x : 2\n      }\n"
			   "    }\n  }\n  Text : {\n    k : 1\n  }\n}\n";
	const Json document = ConvertClassicCollection(ParseClassicCollection(text, "C"));
	const Json &sources = document["sources"];
	ASSERT_EQ(sources.array_items().size(), 4u);
	EXPECT_EQ(sources[0]["name"].string_value(), "Text");
	EXPECT_EQ(sources[1]["name"].string_value(), "Text1");
	// The first item has x 2, so it is the second entry of the text. Entries are converted from
	// the last to the first, which lets this one keep the plain name "Text" with id 1, while the
	// entry with x 1 becomes "Text1".
	EXPECT_EQ(sources[2]["settings"]["items"][0].dump(),
		  R"({"bounds":{"x":0,"y":0},"bounds_type":2,"crop_bottom":0,"crop_left":0,"crop_right":0,)"
		  R"("crop_top":0,"id":1,"name":"Text","pos":{"x":2,"y":0},"visible":true})");
	EXPECT_EQ(sources[3]["name"].string_value(), "Text") << "scenes keep their names";
}

TEST_F(ClassicImport, ACollectionWithoutScenesHoldsOnlyItsGlobals)
{
	// The global source has no data block, yet its settings still hold an empty file, and both
	// current-scene keys are present as empty strings.
	std::string text = "global sources : {\n  G : {\n    class : BitmapImageSource\n  }\n}\n";
	EXPECT_EQ(ConvertClassicCollection(ParseClassicCollection(text, "C")).dump(),
		  R"({"current_program_scene":"","current_scene":"","name":"C",)"
		  R"("sources":[{"id":"image_source","name":"G","settings":{"file":""}}]})");
}

TEST_F(ClassicImport, RecognisesOnlyACrLfScenesHeader)
{
	ClassicImporter importer;
	// The header has to open the file and end in CR LF. A UTF-8 byte order mark may stand before
	// it, but a space may not.
	EXPECT_TRUE(importer.Recognises(Write("a.xconfig", "scenes : {\r\nrest")));
	EXPECT_TRUE(importer.Recognises(Write("b.xconfig", "\xef\xbb\xbfscenes : {\r\n")));
	EXPECT_FALSE(importer.Recognises(Write("c.xconfig", "scenes : {\n")));
	EXPECT_FALSE(importer.Recognises(Write("d.xconfig", " scenes : {\r\n")));
	EXPECT_FALSE(importer.Recognises(Write("e.xconfig", "")));
	EXPECT_FALSE(importer.Recognises(Folder() + "/absent.xconfig"));
	EXPECT_EQ(importer.CollectionName("/x/My Show.xconfig"), "My Show");
}

TEST_F(ClassicImport, AnUnreadableFileImportsNothing)
{
	ClassicImporter importer;
	std::string name;
	Json document;
	// A failed conversion leaves both outputs as they were: the name stays empty although the path
	// has the base name "empty".
	EXPECT_EQ(importer.Convert(Write("empty.xconfig", ""), name, document), ImportUnreadable);
	EXPECT_EQ(name, "");
	EXPECT_TRUE(document.is_null());
}

TEST_F(ClassicImport, DefaultFilesAreTheLegacyFolderCollections)
{
	// Copied into a string at once, because a later setenv may invalidate the pointer that getenv
	// returned.
	const std::string previous = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
	setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
	ClassicImporter importer;
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{});
	// One of these six files is expected. The others fail for a doubled extension, an extension in
	// capitals, a leading dot, lying one folder deeper (where the folder's own name ends in
	// .xconfig too), and a foreign extension.
	Write("VUK/sceneCollection/Show.xconfig", "");
	Write("VUK/sceneCollection/a.xconfig.xconfig", "");
	Write("VUK/sceneCollection/A.XCONFIG", "");
	Write("VUK/sceneCollection/.hidden.xconfig", "");
	Write("VUK/sceneCollection/sub.xconfig/inner.xconfig", "");
	Write("VUK/sceneCollection/notes.txt", "");
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{Folder() + "/VUK/sceneCollection/Show.xconfig"});
	// The checks above are EXPECTs, which let the test go on after a failure, so the variable is
	// put back either way.
	setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}
