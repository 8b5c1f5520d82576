// Own-format collections from another platform.
#include "importers/studio-importer.hpp"

#include "importer-fixture.hpp"

namespace {

using StudioImport = ImporterFilesTest;

} // namespace

// The name passed in is empty, so the document gets the fixed "VUK Studio Import" and not "Mac
// Show", the name CollectionName reads from this same fixture. Dumps list object keys in sorted
// order, so the key order of the expected text does not matter, while the order of its arrays
// does.
TEST_F(StudioImport, AMacCollectionComesBackWithThisPlatformsIdsAndAbsolutePaths)
{
	StudioImporter importer;
	std::string name;
	Json document;
	ASSERT_EQ(importer.Convert(ImporterFixture("studio-macos.json"), name, document), ImportOk);
	EXPECT_EQ(name, "") << "the name argument is never written";
	EXPECT_EQ(document.dump(), CompactJson(WithFolder(R"({
		"name": "VUK Studio Import",
		"current_scene": "Main",
		"current_program_scene": "Main",
		"scene_order": [{"name": "Main"}],
		"modules": {"scripts-tool": []},
		"sources": [
			{"id": "dshow_input", "name": "Camera", "settings": {"device": "0x1420000005ac8600"}},
			{
				"id": "image_source",
				"name": "Logo",
				"settings": {"file": "@FOLDER@/img/logo.png", "unload": false},
				"filters": [{"id": "mask_filter", "name": "Mask", "settings": {"image_path": "@FOLDER@/img/mask.png"}}]
			},
			{
				"id": "scene",
				"name": "Main",
				"settings": {
					"id_counter": 2,
					"items": [{"name": "Camera", "id": 1, "visible": true}, {"name": "Logo", "id": 2, "visible": true}]
				}
			}
		]
	})",
							  ImporterFixturesFolder())));
}

TEST_F(StudioImport, AGivenNameReplacesTheFilesOwnAndPassesUntouched)
{
	StudioImporter importer;
	const std::string path = Write("show.json", R"({"name":"Own","sources":[],"current_scene":"S"})");
	std::string name = "./Show";
	Json document;
	ASSERT_EQ(importer.Convert(path, name, document), ImportOk);
	// The name goes into the document as given, dot and slash included. Making a file name out of
	// it is left to the import dialog.
	EXPECT_EQ(document.dump(), R"({"current_scene":"S","name":"./Show","sources":[]})");
}

TEST_F(StudioImport, RecognisesFilesWithTheThreeMembersOfAnyType)
{
	StudioImporter importer;
	// A null member counts as absent, while a value of the wrong type still passes. The object
	// must be the root and the whole text must parse, so an array around it or words after it are
	// refused.
	const std::pair<std::string, bool> cases[] = {
		{R"({"name":"A","sources":[],"current_scene":"S"})", true},
		{R"({"name":1,"sources":2,"current_scene":false})", true},
		{R"({"name":"A","sources":[],"current_scene":null})", false},
		{R"({"name":"A","sources":[]})", false},
		{R"([{"name":"A","sources":[],"current_scene":"S"}])", false},
		{R"({"name":"A","sources":[],"current_scene":"S"} trailing)", false},
		{"", false},
	};
	for (const auto &[text, recognised] : cases)
		EXPECT_EQ(importer.Recognises(Write("c.json", text)), recognised) << text;
	EXPECT_FALSE(importer.Recognises(Folder() + "/absent.json"));
}

TEST_F(StudioImport, ASourcesMemberThatIsNoArrayComesBackEmpty)
{
	StudioImporter importer;
	std::string name = "Show";
	Json document;
	ASSERT_EQ(importer.Convert(Write("c.json", R"({"name":"A","sources":5,"current_scene":"S"})"), name, document),
		  ImportOk);
	// The 5 passes the format check because the member is there, and the conversion then puts an
	// empty array in its place.
	EXPECT_EQ(document.dump(), R"({"current_scene":"S","name":"Show","sources":[]})");
}

TEST_F(StudioImport, FailuresLeaveTheDocumentNull)
{
	StudioImporter importer;
	std::string name;
	// The three calls share one document, so a single null check at the end covers them all.
	Json document;
	EXPECT_EQ(importer.Convert(Folder() + "/absent.json", name, document), ImportMissingFile);
	EXPECT_EQ(importer.Convert(Write("a.json", R"({"name":"A","sources":[]})"), name, document), ImportWrongFormat);
	EXPECT_EQ(importer.Convert(Write("b.json", "not json"), name, document), ImportWrongFormat);
	EXPECT_TRUE(document.is_null());
}

TEST_F(StudioImport, TheProposedNameIsTheFilesNameWhenItIsText)
{
	StudioImporter importer;
	EXPECT_EQ(importer.CollectionName(ImporterFixture("studio-macos.json")), "Mac Show");
	// No recognition comes first: this text lacks two of the members, and a name that is no text
	// simply gives an empty string.
	EXPECT_EQ(importer.CollectionName(Write("n.json", R"({"name":5})")), "");
	EXPECT_EQ(importer.CollectionName(Write("m.json", "[")), "");
	EXPECT_EQ(importer.DefaultFiles(), std::vector<std::string>{});
}
