// XSplit presentations converted into this program's collections.
#include "importers/xsplit-importer.hpp"

#include "importer-fixture.hpp"

#include <cstdlib>

namespace {

// Wraps a few placements in a configuration, converts it and hands back the document, so a test
// states just the part of a presentation it is about. In the resulting sources array the scenes
// come first and the sources their items use follow, which is why tests reach scenes and sources
// by index.
class XSplitImport : public ImporterFilesTest {
      protected:
	Json Converted(const std::string &placements)
	{
		XSplitImporter importer;
		std::string name = "C";
		Json document;
		// EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
		// function that returns one. After a failure the caller still gets the document as it
		// stands.
		EXPECT_EQ(importer.Convert(Write("p.bpres", "<configuration>" + placements + "</configuration>"), name,
					   document),
			  ImportOk);
		return document;
	}
	// Covers scenes and sources together in document order. An entry without a name gives an empty
	// string and keeps its position.
	std::vector<std::string> Names(const Json &document)
	{
		std::vector<std::string> names;
		for (const Json &entry : document["sources"].array_items())
			names.push_back(entry["name"].string_value());
		return names;
	}
};

} // namespace

TEST_F(XSplitImport, ConvertsAWholePresentationOnTheDefaultCanvas)
{
	XSplitImporter importer;
	std::string name;
	Json document;
	ASSERT_EQ(importer.Convert(ImporterFixture("Placements.bpres"), name, document), ImportOk);
	// Unlike the studio importer, this one writes its fallback name back into the argument when it
	// is empty.
	EXPECT_EQ(name, "XSplit Import");
	const std::string item = R"("bounds_type": 2)";
	// Positions and sizes are pixels on a canvas of 1920 by 1080, so an x of 480 is a quarter of
	// the width and a y of 540 half the height. The first scene has an empty name, which makes
	// Live the current one.
	EXPECT_EQ(document.dump(), CompactJson(R"({
		"name": "XSplit Import",
		"current_scene": "Live",
		"current_program_scene": "Live",
		"sources": [
			{"id": "scene", "name": "", "src_id": "{P1}", "settings": {"id_counter": 2, "items": [
				{"name": "Camera", "visible": true, )" +
					       item + R"(, "pos": {"x": 480, "y": 540},
				 "bounds": {"x": 960, "y": 540}},
				{"name": "Logo", "visible": false, )" +
					       item + R"(, "pos": {"x": 0, "y": 0},
				 "bounds": {"x": 240, "y": 270}}]}},
			{"id": "scene", "name": "Live", "src_id": "{P2}", "settings": {"id_counter": 4, "items": [
				{"name": "Camera", "visible": true, )" +
					       item + R"(, "pos": {"x": 0, "y": 0},
				 "bounds": {"x": 1920, "y": 1080}},
				{"name": "Camera 0", "visible": false, )" +
					       item + R"(, "pos": {"x": 0, "y": 0},
				 "bounds": {"x": 960, "y": 540}},
				{"name": "Logo", "visible": true, )" +
					       item + R"(, "pos": {"x": 960, "y": 540},
				 "bounds": {"x": 960, "y": 540}},
				{"name": "", "visible": true, )" +
					       item + R"(, "pos": {"x": 0, "y": 0},
				 "bounds": {"x": 1920, "y": 1080}}]}},
			{"name": "Camera", "src_id": "{S1}", "volume": 0.75, "id": "dshow_input", "settings": {}},
			{"name": "Logo", "src_id": "{S2}", "volume": 1, "id": "image_source", "settings": {"file": "C:/Media/logo.png"}},
			{"name": "Camera 0", "src_id": "{S3}", "volume": 0, "id": "ffmpeg_source",
			 "settings": {"local_file": "D:/clips/intro.mp4", "is_local_file": true}}
		]
	})"));
}

TEST_F(XSplitImport, RecognisesAConfigurationRootAfterAnyDeclaration)
{
	XSplitImporter importer;
	// The root must open the very first line, or the line right after an XML declaration. A blank
	// line between, a leading space or a capital letter is enough to refuse it, and so is a root
	// opened and closed without a line break. Converted writes such one-line files, and they
	// convert all the same: Convert does not ask for recognition first.
	const std::pair<std::string, bool> cases[] = {
		{"<?xml version=\"1.0\"?>\n<configuration version=\"2\">\n</configuration>\n", true},
		{"<?xml version=\"1.0\"?>\r\n<configuration>\r\n", true},
		{"<configuration>\n", true},
		{"<?xml version=\"1.0\"?>\n\n<configuration>\n", false},
		{"<Configuration>\n", false},
		{" <configuration>\n", false},
		{"<configuration></configuration>", false},
		{"", false},
	};
	for (const auto &[text, recognised] : cases)
		EXPECT_EQ(importer.Recognises(Write("r.bpres", text)), recognised) << text;
	EXPECT_FALSE(importer.Recognises(Folder() + "/absent.bpres"));
	// The path does not exist, so the name is fixed and no file is needed for it.
	EXPECT_EQ(importer.CollectionName("/any/path.xml"), "XSplit Import");
}

TEST_F(XSplitImport, ItemsOfOneSourceShareItAcrossScenes)
{
	// Both scenes use source s. The first item creates it as "Cam"; the second finds it by its id,
	// so "Other" is ignored. The last item's id is that of placement A, so it shows that scene and
	// creates no source.
	const Json document =
		Converted(R"(<placement name="A" id="a"><item srcid="s" cname="Cam" type="4"/></placement>)"
			  R"(<placement name="B" id="b"><item srcid="s" cname="Other" type="4"/>)"
			  R"(<item srcid="a" cname="X" type="4"/></placement>)");
	EXPECT_EQ(Names(document), (std::vector<std::string>{"A", "B", "Cam"}));
	EXPECT_EQ(document["sources"][1]["settings"]["items"][0]["name"].string_value(), "Cam");
	EXPECT_EQ(document["sources"][1]["settings"]["items"][1]["name"].string_value(), "A") << "a scene in a scene";
}

TEST_F(XSplitImport, RepeatedNamesCountFromZero)
{
	// Scene names count as taken too. The scene holds "Camera", so the three items become Camera
	// 0, Camera 1 and Camera 2. The third has its name in another attribute, which is also used
	// for the last item because its cname is empty.
	const Json document = Converted(R"(<placement name="Camera" id="p"><item srcid="1" cname="Camera"/>)"
					R"(<item srcid="2" cname="Camera"/><item srcid="3" name="Camera"/>)"
					R"(<item srcid="4" cname="" name="Mic"/></placement>)");
	EXPECT_EQ(Names(document), (std::vector<std::string>{"Camera", "Camera 0", "Camera 1", "Camera 2", "Mic"}));
	EXPECT_EQ(document["sources"][1].dump(),
		  R"({"id":null,"name":"Camera 0","settings":{},"src_id":"1","volume":0})")
		<< "an unknown kind has no type";
}

TEST_F(XSplitImport, ItemsWithoutSourceIdShowTheFirstEntryWithoutOne)
{
	// The lookup also runs with an empty id. Scene A has no id either, so it matches both items,
	// and no source is made for X or Y.
	const Json document = Converted(R"(<placement name="A"><item cname="X"/><item cname="Y"/></placement>)");
	EXPECT_EQ(Names(document), (std::vector<std::string>{"A"}));
	EXPECT_EQ(document["sources"][0]["settings"]["items"][1]["name"].string_value(), "A");
}

TEST_F(XSplitImport, OnlyAVisibleOfOneShows)
{
	// The value is compared with 1, so the word true hides an item just as a missing attribute
	// does.
	const Json document = Converted(R"(<placement name="A" id="p"><item srcid="1" visible="1"/>)"
					R"(<item srcid="2" visible="true"/><item srcid="3"/></placement>)");
	const Json &items = document["sources"][0]["settings"]["items"];
	EXPECT_TRUE(items[0]["visible"].bool_value());
	EXPECT_FALSE(items[1]["visible"].bool_value());
	EXPECT_FALSE(items[2]["visible"].bool_value());
}

TEST_F(XSplitImport, EdgesOutsideTheCanvasGiveOutsidePlacements)
{
	const Json document = Converted(R"(<placement name="A" id="p"><item srcid="1" pos_left="0.75" )"
					R"(pos_top="-0.5" pos_right="0.25" pos_bottom="1.5"/></placement>)");
	const Json &item = document["sources"][0]["settings"]["items"][0];
	// Edges are scaled without clamping or swapping: x is 0.75 * 1920 = 1440 and y is -0.5 * 1080
	// = -540. The width is (0.25 - 0.75) * 1920 = -960, and the height is (1.5 + 0.5) * 1080 =
	// 2160.
	EXPECT_EQ(item["pos"].dump(), R"({"x":1440,"y":-540})");
	EXPECT_EQ(item["bounds"].dump(), R"({"x":-960,"y":2160})");
}

TEST_F(XSplitImport, TheFirstNamedPlacementIsCurrent)
{
	// A placement with an empty name is passed over when the current scene is picked.
	EXPECT_EQ(Converted(R"(<placement name="" id="1"/><placement name="Live" id="2"/>)")["current_scene"]
			  .string_value(),
		  "Live");
	EXPECT_EQ(Converted(R"(<placement name="A" id="1"/><placement name="B" id="2"/>)").dump(),
		  R"({"current_program_scene":"A","current_scene":"A","name":"C","sources":[)"
		  R"({"id":"scene","name":"A","settings":{"id_counter":0,"items":[]},"src_id":"1"},)"
		  R"({"id":"scene","name":"B","settings":{"id_counter":0,"items":[]},"src_id":"2"}]})");
}

TEST_F(XSplitImport, BrokenXmlGivesAnEmptyCollection)
{
	XSplitImporter importer;
	std::string name = "Show";
	Json document;
	// The reader keeps what it parsed before the error: a cut-off file must not import those scenes.
	const std::string whole_placement =
		R"(<placement name="Live" id="1"><item srcid="a" cname="Cam"/></placement>)";
	// The last text holds a complete configuration followed by an opened second one. That counts
	// as broken as well, so its finished scene is dropped too.
	const std::string broken[] = {
		"<configuration><placement",
		"<configuration>",
		"</configuration>",
		"<configuration>" + whole_placement,
		"<configuration>" + whole_placement + R"(<placement name="Next")",
		"<configuration>" + whole_placement + "</configuration><configuration>",
	};
	for (const std::string &text : broken) {
		// Reset so that a result left from the previous text cannot pass for this one.
		document = Json();
		ASSERT_EQ(importer.Convert(Write("b.bpres", text), name, document), ImportOk) << text;
		EXPECT_EQ(document.dump(),
			  R"({"current_program_scene":"","current_scene":"","name":"Show","sources":[]})")
			<< text;
	}
	document = Json();
	// An empty file is an error and not an empty collection, and the document stays null. The
	// reset above is needed because the loop left a converted document behind.
	EXPECT_EQ(importer.Convert(Write("e.bpres", ""), name, document), ImportUnreadable);
	EXPECT_TRUE(document.is_null());
}

TEST_F(XSplitImport, DefaultFilesAreThePresentationOfTheProgramDataFolder)
{
	// Copied into a string at once, because setenv may invalidate the pointer getenv returned. A
	// variable that was unset comes back empty, which the XDG rules treat as unset.
	const std::string previous = getenv("XDG_CONFIG_DIRS") ? getenv("XDG_CONFIG_DIRS") : "";
	setenv("XDG_CONFIG_DIRS", (Folder() + ":/etc/xdg").c_str(), 1);
	XSplitImporter importer;
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{});
	const std::string presentations = "SplitMediaLabs/XSplit/Presentation2.0/";
	Write(presentations + "placements.bpres", "");
	Write(presentations + "Other.bpres", "");
	// The file name is matched exactly, case included, so neither of these two counts.
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{});
	Write(presentations + "Placements.bpres", "");
	// The same importer finds the file once it exists, so the folder is searched on each call. The
	// file is empty and is offered even so: its content is not examined here.
	EXPECT_EQ(importer.DefaultFiles(),
		  std::vector<std::string>{Folder() + "/" + presentations + "Placements.bpres"});
	setenv("XDG_CONFIG_DIRS", previous.c_str(), 1);
}
