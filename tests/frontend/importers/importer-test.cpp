// The importer list: its order, detection of a file's program, and dispatch to the importer.
#include "importers/importer.hpp"

#include "importer-fixture.hpp"

#include <vector>

namespace {

class ImporterRegistry : public ImporterFilesTest {
      protected:
	void SetUp() override { ImportersRegistry(); }
};

} // namespace

TEST_F(ImporterRegistry, HoldsTheFourImportersInOrder)
{
	// SetUp has already filled the list, so this second call checks that filling it again does not
	// double the entries.
	ImportersRegistry();
	std::vector<std::string> ids;
	for (const auto &importer : Importers())
		ids.push_back(importer->ProgramId());
	EXPECT_EQ(ids, (std::vector<std::string>{"VUKStudio", "VUKClassic", "Streamlabs", "XSplitBroadcaster"}));
}

TEST_F(ImporterRegistry, DetectsEachFormatsProgram)
{
	// A file that no importer recognises, or that does not exist, gives the text "Null", not an
	// empty string.
	const std::pair<std::string, std::string> cases[] = {
		{ImporterFixture("studio-macos.json"), "VUKStudio"},
		{ImporterFixture("classic-show.xconfig"), "VUKClassic"},
		{ImporterFixture("streamlabs/abc.json"), "Streamlabs"},
		{ImporterFixture("Placements.bpres"), "XSplitBroadcaster"},
		{ImporterFixture("streamlabs/manifest.json"), "Null"},
		{Write("missing/../nothing.json", "{}"), "Null"},
		{Folder() + "/absent.json", "Null"},
	};
	for (const auto &[path, program] : cases)
		EXPECT_EQ(DetectProgram(path), program) << path;
}

TEST_F(ImporterRegistry, TheEarliestImporterWinsAFileTwoRecognise)
{
	// The file carries the marks of both formats, so the order of the list decides. With
	// "current_scene" set to null the studio importer turns the file down, and the later
	// Streamlabs importer gets its turn.
	const std::string both =
		Write("both.json", R"({"nodeType":"RootNode","sources":[],"name":"A","current_scene":"S"})");
	EXPECT_EQ(DetectProgram(both), "VUKStudio");
	const std::string streamlabs_only =
		Write("sl.json", R"({"nodeType":"RootNode","sources":[],"name":"A","current_scene":null})");
	EXPECT_EQ(DetectProgram(streamlabs_only), "Streamlabs");
}

TEST_F(ImporterRegistry, ImportGoesToTheImporterOfTheProgram)
{
	std::string name;
	Json document;
	EXPECT_EQ(ImportCollection(ImporterFixture("classic-show.xconfig"), name, "VUKClassic", document), ImportOk);
	EXPECT_EQ(name, "classic-show") << "the importer's name reaches the caller";
	EXPECT_EQ(document["name"].string_value(), "classic-show");

	// Both outputs are cleared, so that the null check below sees what the failed import left and
	// not the document of the import before.
	name.clear();
	document = Json();
	EXPECT_EQ(ImportCollection(ImporterFixture("classic-show.xconfig"), name, "VUKStudio", document),
		  ImportWrongFormat);
	EXPECT_TRUE(document.is_null());
}

TEST_F(ImporterRegistry, AMissingFileOrAnUnknownProgramImportsNothing)
{
	std::string name = "Show";
	Json document;
	// The file is checked before the program: with both wrong, the missing file is what gets
	// reported. "Null", the answer of DetectProgram for an unknown file, has no importer either.
	EXPECT_EQ(ImportCollection(Folder() + "/absent.json", name, "NoSuchProgram", document), ImportMissingFile);
	EXPECT_EQ(ImportCollection(ImporterFixture("studio-macos.json"), name, "NoSuchProgram", document),
		  ImportNoImporter);
	EXPECT_EQ(ImportCollection(ImporterFixture("studio-macos.json"), name, "Null", document), ImportNoImporter);
	EXPECT_TRUE(document.is_null());
}
