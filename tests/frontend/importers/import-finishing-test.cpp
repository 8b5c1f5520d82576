// The finishing steps of every import: other platforms' source ids and collection-relative paths.
#include "importers/import-finishing.hpp"

#include "libvuk/vuk.h"
#include "support/frontend/temp-folder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

Json finishing_json(const std::string &text)
{
	std::string error;
	Json value = Json::parse(text, error);
	// A typing error in a test's JSON fails here with the text shown, instead of surfacing later
	// as a puzzling difference between documents.
	EXPECT_EQ(error, "") << text;
	return value;
}

// TranslateForeignSourceIds changes its argument in place, so the text is parsed into a local
// value and that value is dumped afterwards.
std::string translated(const std::string &document)
{
	Json value = finishing_json(document);
	TranslateForeignSourceIds(value);
	return value.dump();
}

// A started core that knows two versions of the output capture type.
class CoreWithCaptureTypes {
      public:
	CoreWithCaptureTypes()
	{
		// A core still running from an earlier test is shut down first, so that the types
		// registered below belong to a fresh one.
		if (vuk_initialized())
			vuk_shutdown();
		EXPECT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		// Both versions share one id and differ in the version number alone, which gives the
		// translation a newest version to choose.
		for (uint32_t version : {1u, 2u}) {
			vuk_source_info info = {};
			info.id = "wasapi_output_capture";
			info.version = version;
			info.type = VUK_SOURCE_TYPE_INPUT;
			info.output_flags = VUK_SOURCE_AUDIO;
			info.get_name = [](void *) { return "capture"; };
			// The source pointer itself serves as the instance data. Nothing is allocated, so
			// destroy has nothing to free.
			info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
			info.destroy = [](void *) {};
			vuk_register_source(&info);
		}
	}
	~CoreWithCaptureTypes() { vuk_shutdown(); }
};

} // namespace

TEST(ImportFinishing, ForeignIdsBecomeThisPlatformsWithTheirSettingsKept)
{
	// The first eleven ids are translated. The last three come back unchanged, because an id has
	// to match as a whole and in its exact case: neither "V4L2_input" nor "v4l2_input_x" counts as
	// "v4l2_input".
	const std::pair<std::string, std::string> cases[] = {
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
		{"V4L2_input", "V4L2_input"},
		{"v4l2_input_x", "v4l2_input_x"},
		{"image_source", "image_source"},
	};
	for (const auto &[id, expected] : cases)
		EXPECT_EQ(translated(R"({"sources":[{"id":")" + id + R"(","name":"A","settings":{"device":"hw:0"}}]})"),
			  R"({"sources":[{"id":")" + expected + R"(","name":"A","settings":{"device":"hw:0"}}]})")
			<< id;
}

TEST(ImportFinishing, TranslatedIdsNameTheNewestRegisteredVersion)
{
	// The core has to outlive the translation, since the version is looked up among its registered
	// types. Versions 1 and 2 are registered, so "_v2" is expected.
	CoreWithCaptureTypes core;
	EXPECT_EQ(translated(R"({"sources":[{"id":"pulse_output_capture","settings":{"device_id":"sink"}}]})"),
		  R"({"sources":[{"id":"wasapi_output_capture","settings":{"device_id":"sink"},)"
		  R"("versioned_id":"wasapi_output_capture_v2"}]})");
}

// The file's own "versioned_id" names the other platform's type, which no loader here can make.
TEST(ImportFinishing, AForeignVersionedIdGivesWayToThisPlatformsOrGoes)
{
	// Three outcomes are pinned. A translated id with a registered type gets that type's newest
	// version, a translated id without one loses the key altogether, and an id that needs no
	// translation keeps the version it came with, even though this core registers no image_source.
	CoreWithCaptureTypes core;
	EXPECT_EQ(translated(R"({"sources":[{"id":"pulse_output_capture","settings":{},)"
			     R"("versioned_id":"pulse_output_capture_v3"}]})"),
		  R"({"sources":[{"id":"wasapi_output_capture","settings":{},)"
		  R"("versioned_id":"wasapi_output_capture_v2"}]})");
	EXPECT_EQ(translated(R"({"sources":[{"id":"text_ft2_source","settings":{},)"
			     R"("versioned_id":"text_ft2_source_v2"}]})"),
		  R"({"sources":[{"id":"text_gdiplus","settings":{}}]})")
		<< "no text type is registered";
	EXPECT_EQ(translated(R"({"sources":[{"id":"image_source","settings":{},"versioned_id":"image_source_v2"}]})"),
		  R"({"sources":[{"id":"image_source","settings":{},"versioned_id":"image_source_v2"}]})")
		<< "an id of this platform keeps its version";
}

TEST(ImportFinishing, ScreenCapturesTakeTheirCursorFlagFromShowCursor)
{
	// A "show_cursor" of true or false is copied to "capture_cursor", and the number 1 counts as
	// false. When it is null or absent, no "capture_cursor" is added. The original key stays in
	// each case, and the last row shows that a source which already was a monitor_capture is
	// treated the same way.
	const std::pair<std::string, std::string> cases[] = {
		{R"({"id":"xshm_input","settings":{"show_cursor":true}})",
		 R"({"id":"monitor_capture","settings":{"capture_cursor":true,"show_cursor":true}})"},
		{R"({"id":"xshm_input","settings":{"show_cursor":1}})",
		 R"({"id":"monitor_capture","settings":{"capture_cursor":false,"show_cursor":1}})"},
		{R"({"id":"xshm_input","settings":{"show_cursor":null}})",
		 R"({"id":"monitor_capture","settings":{"show_cursor":null}})"},
		{R"({"id":"xshm_input","settings":{"screen":1}})",
		 R"({"id":"monitor_capture","settings":{"screen":1}})"},
		{R"({"id":"monitor_capture","settings":{"show_cursor":false}})",
		 R"({"id":"monitor_capture","settings":{"capture_cursor":false,"show_cursor":false}})"},
	};
	for (const auto &[source, expected] : cases)
		EXPECT_EQ(translated(R"({"sources":[)" + source + "]}"), R"({"sources":[)" + expected + "]}") << source;
}

TEST(ImportFinishing, EverySourceComesBackWithSettingsAndAnId)
{
	// A missing id becomes null, and settings that are no object, here [1], are replaced by an
	// empty one. Even the bare number 7 turns into a source, so the list keeps its length.
	EXPECT_EQ(translated(R"({"name":"A","sources":[{"name":"x"},{"id":"s","settings":[1]},7]})"),
		  R"({"name":"A","sources":[{"id":null,"name":"x","settings":{}},{"id":"s","settings":{}},)"
		  R"({"id":null,"settings":{}}]})");
	EXPECT_EQ(translated(R"({"name":"A"})"), R"({"name":"A","sources":[]})");
	EXPECT_EQ(translated(R"({"sources":3})"), R"({"sources":[]})");
	EXPECT_EQ(translated("null"), R"({"sources":[]})");
}

TEST(ImportFinishing, OnlyTopLevelSourcesAreTranslated)
{
	// The same foreign id stands in a filter and in a transition, and both must come back
	// untouched.
	const std::string nested = R"({"filters":[{"id":"v4l2_input","settings":{}}],"id":"scene","settings":{}})";
	EXPECT_EQ(translated(R"({"sources":[)" + nested + R"(],"transitions":[{"id":"v4l2_input"}]})"),
		  R"({"sources":[)" + nested + R"(],"transitions":[{"id":"v4l2_input"}]})");
}

TEST(ImportFinishing, RelativeStringsAtAnyDepthResolveInsideTheFolder)
{
	TempFolder folder("vuk-import-finishing");
	const std::string base = folder.path.string();
	// A string is resolved when it starts with "./" and stays inside the folder. "./c/../d.png" is
	// therefore cleaned to d.png in the folder, while "./../a.png" leaves it and is kept as
	// written. ".", ".\x" and "img/./a.png" do not start that way, and the object key "./key" is
	// not a value.
	Json value =
		finishing_json(R"({"./key":"./top.png","sources":[{"settings":{"file":"./img/a.png",)"
			       R"("files":[{"value":"./b.png"},"./c/../d.png"],"other":".","dotslash":".\\x",)"
			       R"("inside":"img/./a.png","up":"./../a.png","number":5,"flag":true,"none":null}}]})");
	ResolveRelativePaths(value, base);
	EXPECT_EQ(value.dump(), R"({"./key":")" + base +
					R"(/top.png","sources":[{"settings":{"dotslash":".\\x",)"
					R"("file":")" +
					base + R"(/img/a.png","files":[{"value":")" + base + R"(/b.png"},")" + base +
					R"(/d.png"],"flag":true,"inside":"img/./a.png",)"
					R"("none":null,"number":5,"other":".","up":"./../a.png"}}]})");
}

TEST(ImportFinishing, APathBeyondTheLimitStaysAsItWas)
{
	// The value is 606 characters long before the folder is put in front of it.
	const std::string value = "./" + std::string(600, 'a') + ".png";
	EXPECT_EQ(ResolveRelativePath(value, "/tmp"), value);
	EXPECT_EQ(ResolveRelativePath("./a.png", "/tmp/coll"), "/tmp/coll/a.png");
	EXPECT_EQ(ResolveRelativePath("./", "/tmp/coll"), "./") << "the folder itself is not inside it";
}

TEST(ImportFinishing, TheFolderOfAFileIsItsCleanedParent)
{
	EXPECT_EQ(ContainingFolder("/home/me/coll/show.json"), "/home/me/coll");
	// The "." part and the doubled slash are cleaned away. A bare file name gives "." and not an
	// empty string.
	EXPECT_EQ(ContainingFolder("/home/me/./coll//show.json"), "/home/me/coll");
	EXPECT_EQ(ContainingFolder("show.json"), ".");
}
