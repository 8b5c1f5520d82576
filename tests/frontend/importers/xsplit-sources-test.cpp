// The source types and settings of XSplit's item kinds.
#include "importers/xsplit-sources.hpp"

#include "importer-fixture.hpp"

#include <QDomDocument>

namespace {

// The source entry made for an item element written as XML.
std::string xsplit_source(const QString &item)
{
	// The item is parsed as a document of its own, so its attributes reach the converter with one
	// level of XML escaping already removed.
	QDomDocument document;
	// setContent returns a bool or a result object with an explicit conversion, depending on the
	// Qt release; the cast accepts both.
	EXPECT_TRUE(static_cast<bool>(document.setContent(item))) << item.toStdString();
	const QDomElement element = document.documentElement();
	Json::object entry;
	Json::object settings;
	// An item without a type attribute converts as type 0, because toInt gives 0 for an empty
	// string.
	ConvertXSplitSource(element.attribute("type").toInt(), element, entry, settings);
	// Added for every item, so a type that gets no source still shows as an empty settings object
	// without an id.
	entry["settings"] = std::move(settings);
	return Json(std::move(entry)).dump();
}

// One item and the complete JSON expected for it. The whole text is compared, so a surplus or
// missing key fails the case just as a wrong value does.
struct XSplitKindCase {
	QString item;
	std::string source;
};

} // namespace

// A playlist takes precedence over the item attribute and keeps its backslashes, while a single
// file path gets forward slashes. Stream addresses are cut at the first backslash, page addresses
// at the first star. Types 3, 6, 9 and 10, a missing type and a file address under type 8 get no
// source id.
TEST(XSplitSources, EachKindBecomesItsSourceType)
{
	// Type 5 holds XML escaped once, which the document parser undoes; type 7 is escaped twice, so
	// the converter still has a level to remove. The audio device 12345ABC loses five characters
	// and is lowercased, leaving abc behind the fixed prefix, and ab leaves nothing. The mouse
	// setting counts on the item, not on the inner screen element. A missing window class becomes
	// the word class, and a module path is cut to its file name. The smlndi case needs the J
	// delimiter because its text contains a closing parenthesis followed by a quote.
	const XSplitKindCase cases[] = {
		{R"(<item type="1" FilePlaylist="C:\a\one.mp4*0*1|D:\two.mkv*5" item="x"/>)",
		 R"({"id":"vlc_source","settings":{"playlist":[{"value":"C:\\a\\one.mp4"},{"value":"D:\\two.mkv"}]}})"},
		{R"(<item type="1" FilePlaylist="a.mp4|" OpWhenFinished="2"/>)",
		 R"({"id":"vlc_source","settings":{"loop":true,"playlist":[{"value":"a.mp4"},{"value":""}]}})"},
		{R"(<item type="1" item="D:\clips\intro.mp4"/>)",
		 R"({"id":"ffmpeg_source","settings":{"is_local_file":true,"local_file":"D:/clips/intro.mp4"}})"},
		{R"(<item type="1" item="rtmp://host.test/live\extra\more"/>)",
		 R"({"id":"ffmpeg_source","settings":{"input":"rtmp://host.test/live","is_local_file":false}})"},
		{R"J(<item type="1" item="smlndi://PC (Source)"/>)J", R"({"id":"ndi_source","settings":{}})"},
		{R"(<item type="2"/>)", R"({"id":"dshow_input","settings":{}})"},
		{R"(<item type="2" itemaudio="@DEVICE:SW:\wave:{ABCDEF01-2345}"/>)",
		 R"({"id":"wasapi_input_capture","settings":{"device_id":"{0.0.1.00000000}.{abcdef01-2345}"}})"},
		{R"(<item type="2" itemaudio="12345ABC"/>)",
		 R"({"id":"wasapi_input_capture","settings":{"device_id":"{0.0.1.00000000}.abc"}})"},
		{R"(<item type="2" itemaudio="ab"/>)",
		 R"({"id":"wasapi_input_capture","settings":{"device_id":"{0.0.1.00000000}."}})"},
		{R"(<item type="4" item="C:\Media\logo.png"/>)",
		 R"({"id":"image_source","settings":{"file":"C:/Media/logo.png"}})"},
		{R"(<item type="5" ScrCapShowMouse="1" item="&lt;screen desktop=&quot;1&quot;/&gt;"/>)",
		 R"({"id":"monitor_capture","settings":{"capture_cursor":true}})"},
		{R"(<item type="5" item="&lt;screen desktop=&quot;1&quot; ScrCapShowMouse=&quot;1&quot;/&gt;"/>)",
		 R"({"id":"monitor_capture","settings":{"capture_cursor":false}})"},
		{R"(<item type="5" item="&lt;w window=&quot;Untitled - Notepad&quot; class=&quot;Notepad&quot; module=&quot;C:\Windows\notepad.exe&quot;/&gt;"/>)",
		 R"({"id":"window_capture","settings":{"priority":2,"window":"Untitled - Notepad:Notepad:notepad.exe"}})"},
		{R"(<item type="5" item="&lt;w window=&quot;T&quot; module=&quot;a.exe&quot;/&gt;"/>)",
		 R"({"id":"window_capture","settings":{"priority":2,"window":"T:class:a.exe"}})"},
		{R"(<item type="5" item="not xml"/>)",
		 R"({"id":"window_capture","settings":{"priority":2,"window":":class:"}})"},
		{R"(<item type="7" item="&amp;lt;g imagename=&amp;quot;game.exe&amp;quot;/&amp;gt;"/>)",
		 R"({"id":"game_capture","settings":{"capture_mode":"window","window":"::game.exe"}})"},
		{R"(<item type="8" item="http://page.test/a*b*c"/>)",
		 R"({"id":"browser_source","settings":{"url":"http://page.test/a"}})"},
		{R"(<item type="8" item="html:plugin:imageslideshowplg*nothing"/>)",
		 R"({"id":"slideshow","settings":{}})"},
		{R"(<item type="8" item="html:plugin:titleplg*not json"/>)", R"({"id":"text_gdiplus","settings":{}})"},
		{R"(<item type="8" item="file:///page.html"/>)", R"({"settings":{}})"},
		{R"(<item type="3" item="x"/>)", R"({"settings":{}})"},
		{R"(<item type="6"/>)", R"({"settings":{}})"},
		{R"(<item type="9"/>)", R"({"settings":{}})"},
		{R"(<item type="10"/>)", R"({"settings":{}})"},
		{R"(<item/>)", R"({"settings":{}})"},
	};
	for (const XSplitKindCase &c : cases)
		EXPECT_EQ(xsplit_source(c.item), c.source) << c.item.toStdString();
}

TEST(XSplitSources, TextStylesBecomeTextSettings)
{
	// The JSON starts after the star; the plugin name before it is dropped.
	const std::string style =
		R"(html:plugin:titleplg*{"text":"Hi","fontStyle":"Arial","outline":"thicker",)"
		R"("outlineColor":"#000000","color":"#FF8000","textAlign":"center","vertAlign":"middle",)"
		R"("opacity":80})";
	// #FF8000 is 255 * 65536 + 128 * 256 = 16744448, middle is renamed center and thicker gives
	// 40. The font size is 200 although the style names none.
	EXPECT_EQ(Json(ConvertTextSettings(style)).dump(),
		  CompactJson(R"({"text":"Hi","font":{"face":"Arial","size":200},"outline":true,"outline_size":40,
			"outline_color":0,"color":16744448,"align":"center","valign":"center","alpha":80})"));
	// The words must match exactly: Thick with a capital gives size 0 and a disabled outline, as
	// an empty word does.
	const std::pair<std::string, int> outlines[] = {{"thin", 10},    {"thinner", 5}, {"thick", 20},
							{"thicker", 40}, {"Thick", 0},   {"", 0}};
	for (const auto &[word, size] : outlines) {
		const Json settings = ConvertTextSettings(R"({"outline":")" + word + R"("})");
		EXPECT_EQ(settings["outline_size"].int_value(), size) << word;
		EXPECT_EQ(settings["outline"].bool_value(), size != 0) << word;
	}
	EXPECT_EQ(Json(ConvertTextSettings(R"({"vertAlign":"bottom"})"))["valign"].string_value(), "bottom");
	// A value that is not a string reads as an empty one.
	EXPECT_EQ(Json(ConvertTextSettings(R"({"vertAlign":3})"))["valign"].string_value(), "");
	EXPECT_EQ(Json(ConvertTextSettings(R"(*{"text":"say \"hi\""})")).dump(), "{}")
		<< "an escaped quote breaks once its backslash is a slash";
	// Backslashes become slashes before the JSON is parsed; otherwise this one would start the
	// escape for a backspace.
	EXPECT_EQ(Json(ConvertTextSettings(R"({"text":"a\b"})"))["text"].string_value(), "a/b");
}

TEST(XSplitSources, HexColoursKeepTheirDigitOrder)
{
	// One leading # is dropped, then each character is added to sixteen times the sum so far. A
	// letter counts as its character code minus 55, which makes A 10 and F 15; lowercase ff
	// therefore gives 47 * 16 + 47 = 799. Eight digits wrap into a signed 32-bit int, so FFFFFFFF
	// is -1. The smallest int is written as a subtraction because 2147483648 does not fit an int.
	const std::pair<std::string, int> cases[] = {
		{"#FF8000", 16744448},
		{"FF8000", 16744448},
		{"", 0},
		{"#", 0},
		{"#10", 16},
		{"#FFFFFFFF", -1},
		{"#80000000", -2147483647 - 1},
		{"##1", (35 - 55) * 16 + 1},
		{"ff", (102 - 55) * 16 + 47},
	};
	for (const auto &[text, color] : cases)
		EXPECT_EQ(HexToColor(text), color) << text;
}

TEST(XSplitSources, SlideshowsListTheirImagesAndTiming)
{
	// A delay of 5 becomes 5 * 1000 + 700 = 5700. An image that is not a string keeps its place in
	// the list with an empty value.
	EXPECT_EQ(
		Json(ConvertSlideshowSettings(R"(html:plugin:imageslideshowplg*{"images":["C:\\a.png","b.png",3],)"
					      R"("random":true,"delay":5})"))
			.dump(),
		R"({"files":[{"value":"C:/a.png"},{"value":"b.png"},{"value":""}],"randomize":true,"slide_time":5700})");
	// A missing delay counts as 0 and leaves 700, a missing random gives null, and the unknown x
	// is ignored.
	EXPECT_EQ(Json(ConvertSlideshowSettings(R"({"images":[],"x":1})")).dump(),
		  R"({"files":[],"randomize":null,"slide_time":700})");
	// These give an empty object rather than a partial list. The last one is well-formed JSON, but
	// has spaces around the colon and nothing after the list.
	const std::string broken[] = {
		R"({"images":["a.png"})",      R"({"images":["a.png"])",
		R"({"images":[a],"delay":1})", R"({"images":["a.png"],"delay":1} tail)",
		R"({"images" : ["a.png"]})",
	};
	for (const std::string &text : broken)
		EXPECT_EQ(Json(ConvertSlideshowSettings(text)).dump(), "{}") << text;
}

TEST(XSplitSources, PlaylistsSplitAtBarsAndStopAtStars)
{
	EXPECT_EQ(Json(SplitPlaylist("a*1|b|c*2*3")).dump(), R"([{"value":"a"},{"value":"b"},{"value":"c"}])");
	// Empty input still makes one entry, just as a trailing bar adds an empty one.
	EXPECT_EQ(Json(SplitPlaylist("")).dump(), R"([{"value":""}])");
}
