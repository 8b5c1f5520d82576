// Streamlabs collections converted into this program's collections.
#include "importers/sl-importer.hpp"

#include "importer-fixture.hpp"

#include <cstdlib>

namespace {

class SLImport : public ImporterFilesTest {
      protected:
	// The document of a Streamlabs collection text, imported as "C".
	std::string Converted(const std::string &collection)
	{
		SLImporter importer;
		// A name given here goes into the document. With an empty one, the importer would look for
		// a manifest beside the file.
		std::string name = "C";
		Json document;
		// If the conversion fails, the test goes on with whatever the document holds, and the
		// collection's text is shown in the message.
		EXPECT_EQ(importer.Convert(Write("c.json", collection), name, document), ImportOk) << collection;
		return document.dump();
	}
	Json ConvertedJson(const std::string &collection)
	{
		std::string error;
		return Json::parse(Converted(collection), error);
	}
};

} // namespace

TEST_F(SLImport, ConvertsAWholeCollection)
{
	SLImporter importer;
	std::string name;
	Json document;
	ASSERT_EQ(importer.Convert(ImporterFixture("streamlabs/abc.json"), name, document), ImportOk);
	EXPECT_EQ(name, "") << "the name argument is never written";
	// The document is called "Main", the manifest's name for this file, although the name argument
	// stays empty. Numbered names are used throughout: the scene "Mic" became "Mic(2)", and so did
	// both current-scene keys. The raw string needs its J delimiter, because a name such as
	// "Mic(2)" contains the characters that would end a plain one.
	EXPECT_EQ(document.dump(), CompactJson(WithFolder(R"J({
		"name": "Main",
		"current_scene": "Mic(2)",
		"current_program_scene": "Mic(2)",
		"current_transition": "Fade",
		"transitions": [
			{"id": "cut_transition", "settings": {}, "name": "Cut", "duration": 0},
			{"id": "fade_transition", "settings": {"color": 0}, "name": "Fade", "duration": 300}
		],
		"sources": [
			{"id": "wasapi_input_capture", "sl_id": "source_1", "name": "Mic", "settings": {"device_id": "default"},
			 "filters": [{"type": "noise_suppress_filter", "name": "Noise", "settings": {"method": "speex"},
				      "id": "noise_suppress_filter"}],
			 "hotkeys": {"libvuk.mute": [{"key": "VUK_KEY_M", "control": true, "shift": false, "alt": false,
						     "command": false}]},
			 "sync": 1250000000, "volume": 0.5, "muted": true, "monitoring_type": 1},
			{"id": "game_capture", "sl_id": "source_2", "name": "Game",
			 "settings": {"capture_source_list": null, "capture_window_line": null, "auto_capture_rules_path": null,
				      "auto_placeholder_image": null, "auto_placeholder_message": null},
			 "filters": [], "hotkeys": {}, "sync": 0, "volume": 0, "muted": false, "monitoring_type": 0},
			{"id": "image_source", "sl_id": "source_3", "name": "Mic(1)",
			 "settings": {"file": "@FOLDER@/streamlabs/media/logo.png"},
			 "filters": [], "hotkeys": {}, "sync": 0, "volume": 0, "muted": false, "monitoring_type": 0},
			{"id": "scene", "sl_id": "scene_1", "name": "Mic(2)", "filters": [], "volume": 1, "private_settings": {},
			 "hotkeys": {
				"VUKBasic.SelectScene": [{"key": "VUK_KEY_F1", "control": false, "shift": false, "alt": true,
							  "command": false}],
				"libvuk.show_scene_item.Game": [{"key": "VUK_KEY_1", "control": null, "shift": null, "alt": null,
								 "command": null}]},
			 "settings": {"id_counter": 2, "items": [
				{"name": "Game", "id": 0, "pos": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}, "rot": 0,
				 "visible": true, "crop_top": 0, "crop_bottom": 0, "crop_left": 0, "crop_right": 0},
				{"name": "BRB", "id": 1, "pos": {"x": 100.5, "y": -20}, "scale": {"x": 0.5, "y": 0.5}, "rot": 90,
				 "visible": false, "crop_top": 1, "crop_bottom": 2, "crop_left": 3, "crop_right": 4}]}},
			{"id": "scene", "sl_id": "scene_2", "name": "BRB", "filters": [], "hotkeys": {}, "volume": 1,
			 "private_settings": {}, "settings": {"items": [], "id_counter": 0}}
		]
	})J",
							  ImporterFixturesFolder())));
}

TEST_F(SLImport, OnlyARootNodeIsRecognisedOrConverted)
{
	SLImporter importer;
	// A file counts when its text parses strictly, without comments, and its root has the node
	// type "RootNode". Convert repeats the check that Recognises makes, so the two have to agree
	// on each row.
	const std::pair<std::string, bool> cases[] = {
		{R"({"nodeType":"RootNode"})", true},
		{R"({"nodeType":"SceneNode"})", false},
		{"[]", false},
		{"null", false},
		{R"({"nodeType":"RootNode"} /* comment */)", false},
	};
	for (const auto &[text, recognised] : cases) {
		const std::string path = Write("r.json", text);
		EXPECT_EQ(importer.Recognises(path), recognised) << text;
		std::string name;
		Json document;
		EXPECT_EQ(importer.Convert(path, name, document), recognised ? ImportOk : ImportBadContent) << text;
		EXPECT_EQ(document.is_null(), !recognised) << text;
	}
}

TEST_F(SLImport, SourcesAndScenesShareOneNameSpace)
{
	// Names are given out in order, sources first. The second "Mic" becomes "Mic(1)", the scene
	// "Mic" becomes "Mic(2)", and the scene that was really called "Mic(1)" finds that name taken
	// and becomes "Mic(1)(1)". The source without a name keeps an empty one. The first scene's
	// items point at "s2", a scene listed after it, and at "zz", which does not exist.
	const Json document = ConvertedJson(R"J({"nodeType":"RootNode",
		"sources":{"items":[{"id":"a","name":"Mic"},{"id":"b","name":"Mic"},{"id":"c"}]},
		"scenes":{"items":[{"id":"s1","name":"Mic","sceneItems":{"items":[{"sourceId":"s2"},{"sourceId":"zz"}]}},
				   {"id":"s2","name":"Game"},{"id":"s3","name":"Mic(1)"}]}})J");
	const Json &sources = document["sources"];
	std::vector<std::string> names;
	for (const Json &source : sources.array_items())
		names.push_back(source["name"].string_value());
	EXPECT_EQ(names, (std::vector<std::string>{"Mic", "Mic(1)", "", "Mic(2)", "Game", "Mic(1)(1)"}));
	// This works only if the scenes have their names before the items are built.
	EXPECT_EQ(sources[3]["settings"]["items"][0]["name"].string_value(), "Game") << "a later scene by its name";
	EXPECT_EQ(sources[3]["settings"]["items"][1]["name"].string_value(), "") << "an item that shows nothing";
}

TEST_F(SLImport, SyncOffsetsAreNanosecondsInThirtyTwoBits)
{
	// The offset is sec times 1000000000 plus nsec, with absent parts as 0 and fractions cut off,
	// so 1.9 gives 1. Five seconds would be 5000000000, which does not fit, and the result stops
	// at the largest int, or at the smallest for minus five. The smallest is written as a
	// subtraction because 2147483648 is not an int literal.
	const std::pair<std::string, int> cases[] = {
		{R"("syncOffset":{"sec":1,"nsec":250000000})", 1250000000},
		{R"("syncOffset":{"sec":-0.5})", -500000000},
		{R"("syncOffset":{"nsec":1.9})", 1},
		{R"("other":0)", 0},
		{R"("syncOffset":{"sec":5})", 2147483647},
		{R"("syncOffset":{"sec":-5})", -2147483647 - 1},
	};
	for (const auto &[member, sync] : cases) {
		const Json document =
			ConvertedJson(R"({"nodeType":"RootNode","sources":{"items":[{"name":"A",)" + member + "}]}}");
		EXPECT_EQ(document["sources"][0]["sync"].dump(), std::to_string(sync)) << member;
	}
}

TEST_F(SLImport, ScreenCapturesBecomeGameMonitorOrWindowCaptures)
{
	// These five keys are expected as null in each row, whether or not the source had them. They
	// can stand first in a row because CompactJson sorts the keys.
	const std::string nulls =
		R"("auto_capture_rules_path":null,"auto_placeholder_image":null,)"
		R"("auto_placeholder_message":null,"capture_source_list":null,"capture_window_line":null)";
	// The word before the first colon of "capture_source_list" picks the type, and an unknown or
	// absent one leaves "screen_capture". A window capture takes its window from
	// "capture_window_line", not from the list entry, and its "capture_cursor" moves to "cursor"
	// and leaves null behind. Unrelated settings such as "other" are kept.
	const std::pair<std::string, std::string> cases[] = {
		{R"({"capture_source_list":"game:3"})", R"(["game_capture",{)" + nulls + "}]"},
		{R"({"capture_source_list":"window:1:x","capture_window_line":"Title:Cls:a.exe","capture_cursor":true})",
		 R"(["window_capture",{)" + nulls +
			 R"(,"capture_cursor":null,"cursor":true,"window":"Title:Cls:a.exe"}])"},
		{R"({"capture_source_list":"window"})",
		 R"(["window_capture",{)" + nulls + R"(,"capture_cursor":null,"cursor":null,"window":""}])"},
		{R"({"capture_source_list":"monitor:2:a"})",
		 R"(["monitor_capture",{)" + nulls + R"(,"monitor":":2:a"}])"},
		{R"({"capture_source_list":"monitor"})", R"(["monitor_capture",{)" + nulls + R"(,"monitor":""}])"},
		{R"({"capture_source_list":"area:1","other":1})", R"(["screen_capture",{)" + nulls + R"(,"other":1}])"},
		{R"({})", R"(["screen_capture",{)" + nulls + "}]"},
	};
	for (const auto &[settings, expected] : cases) {
		const Json document = ConvertedJson(
			R"({"nodeType":"RootNode","sources":{"items":[{"type":"screen_capture","settings":)" +
			settings + "}]}}");
		// Id and settings are packed into one array, so that a row needs a single expected text.
		const Json &source = document["sources"][0];
		EXPECT_EQ(Json(Json::array{source["id"], source["settings"]}).dump(), CompactJson(expected))
			<< settings;
	}
}

TEST_F(SLImport, ItemHotkeysJoinTheirScenesUnderTheSourcesName)
{
	// The source "Cam" is shown twice in the scene. Both items give the hotkey name
	// "libvuk.show_scene_item.Cam", so KeyC of the later item replaces KeyA, while the scene's own
	// hotkey stays beside them.
	const Json document = ConvertedJson(R"({"nodeType":"RootNode",
		"sources":{"items":[{"id":"a","name":"Cam"},{"id":"b","name":"Mic"}]},
		"scenes":{"items":[{"id":"s","name":"S",
			"hotkeys":{"items":[{"actionName":"SWITCH_TO_SCENE","bindings":[{"key":"KeyS"}]}]},
			"sceneItems":{"items":[
				{"sourceId":"a","hotkeys":{"items":[{"actionName":"TOGGLE_SOURCE_VISIBILITY_SHOW","bindings":[{"key":"KeyA"}]}]}},
				{"sourceId":"b","hotkeys":{"items":[{"actionName":"TOGGLE_SOURCE_VISIBILITY_SHOW","bindings":[{"key":"KeyB"}]}]}},
				{"sourceId":"a","hotkeys":{"items":[{"actionName":"TOGGLE_SOURCE_VISIBILITY_SHOW","bindings":[{"key":"KeyC"}]}]}}
			]}}]}})");
	// The two sources come before the scene, which puts it at index 2.
	const Json &scene = document["sources"][2];
	const std::string none = R"("control":null,"shift":null,"alt":null,"command":null)";
	EXPECT_EQ(scene["hotkeys"].dump(), CompactJson(R"({"VUKBasic.SelectScene":[{"key":"VUK_KEY_S",)" + none +
						       R"(}],)"
						       R"("libvuk.show_scene_item.Cam":[{"key":"VUK_KEY_C",)" +
						       none +
						       R"(}],)"
						       R"("libvuk.show_scene_item.Mic":[{"key":"VUK_KEY_B",)" +
						       none + "}]}"));
	// Hotkeys may merge, but items do not: both uses of "Cam" remain, numbered in their order, and
	// id_counter is the next free id. Absent placement values are null.
	EXPECT_EQ(scene["settings"].dump(), CompactJson(R"({"id_counter":3,"items":[
		{"crop_bottom":null,"crop_left":null,"crop_right":null,"crop_top":null,"id":0,"name":"Cam",
		 "pos":{"x":null,"y":null},"rot":null,"scale":{"x":null,"y":null},"visible":null},
		{"crop_bottom":null,"crop_left":null,"crop_right":null,"crop_top":null,"id":1,"name":"Mic",
		 "pos":{"x":null,"y":null},"rot":null,"scale":{"x":null,"y":null},"visible":null},
		{"crop_bottom":null,"crop_left":null,"crop_right":null,"crop_top":null,"id":2,"name":"Cam",
		 "pos":{"x":null,"y":null},"rot":null,"scale":{"x":null,"y":null},"visible":null}]})"));
}

TEST_F(SLImport, TheLastDefaultTransitionBecomesCurrent)
{
	// Both transitions carry the default id "t", and the later one decides the current name. The
	// foreign "type" becomes the id, a duration of 1.7 is cut to 1, and an absent one is 0.
	EXPECT_EQ(Converted(R"({"nodeType":"RootNode","transitions":{"defaultTransitionId":"t","transitions":[
			{"id":"t","type":"fade","name":"One","duration":1.7},{"id":"t","name":"Two"}]}})"),
		  CompactJson(R"({"current_program_scene":"","current_scene":"","current_transition":"Two","name":"C",
			"sources":[],"transitions":[{"duration":1,"id":"fade","name":"One","settings":null},
			{"duration":0,"id":null,"name":"Two","settings":null}]})"));
	EXPECT_EQ(Converted(R"({"nodeType":"RootNode"})"),
		  R"({"current_program_scene":"","current_scene":"","current_transition":"","name":"C",)"
		  R"("sources":[],"transitions":[]})");
}

TEST_F(SLImport, TheNameComesFromTheManifestBesideTheFile)
{
	SLImporter importer;
	// The manifest entry is found by the file's base name, so abc.json looks for the id "abc". An
	// id that is not listed, or a folder without a manifest, gives the "Unknown" text.
	EXPECT_EQ(importer.CollectionName(ImporterFixture("streamlabs/abc.json")), "Main");
	EXPECT_EQ(importer.CollectionName(ImporterFixture("streamlabs/other.json")), "Other");
	EXPECT_EQ(importer.CollectionName(ImporterFixture("streamlabs/zzz.json")), "Unknown Streamlabs Import");
	const std::string lone = Write("lone/abc.json", R"({"nodeType":"RootNode"})");
	EXPECT_EQ(importer.CollectionName(lone), "Unknown Streamlabs Import");
	// An entry with an empty name and a manifest that is no JSON both give an empty name, not the
	// "Unknown" text.
	Write("lone/manifest.json", R"({"collections":[{"id":"abc","name":""}]})");
	EXPECT_EQ(importer.CollectionName(lone), "");
	Write("lone/manifest.json", "not json");
	EXPECT_EQ(importer.CollectionName(lone), "");
	std::string name;
	Json document;
	ASSERT_EQ(importer.Convert(lone, name, document), ImportOk);
	// The broken manifest is still in place, so the name found is empty, and Convert falls back to
	// a text of its own that differs from CollectionName's.
	EXPECT_EQ(document["name"].string_value(), "Streamlabs Import");
}

TEST_F(SLImport, DefaultFilesAreTheCollectionsOfItsFolder)
{
	const std::string previous = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
	setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
	SLImporter importer;
	// Nothing has been written yet, so the collections folder does not exist, and the answer is an
	// empty list.
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{});
	const std::string collections = "slvuk-client/SceneCollections/";
	// Write creates the folders as needed. Apart from abc.json these are turned away: the
	// manifest, a hidden file, a file inside a folder called x.json, a different last extension,
	// and an extension in capitals.
	for (const char *name :
	     {"abc.json", "manifest.json", ".abc.json", "x.json/inner.json", "abc.json.bak", "abc.JSON"})
		Write(collections + name, "{}");
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{Folder() + "/" + collections + "abc.json"});
	// Later tests in the same process read this variable too, so an early return above this line
	// would leave them pointed at this test's folder.
	setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}
