// Files, web addresses and text dropped on the main window, and the sources they become or the
// warning when no loaded plug-in makes them.
#include "editing-fixture.hpp"

#include "main-window/scenes/drop-sources.hpp"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Builds drop events by hand, sends them to a real main window and reads back what changed in the
// scene, the undo stack and the recorded dialogs. The two suites at the top check the suffix and
// source type lookups without a window. The others use a fixture that registers four video types
// of zero size under the ids a drop asks for, or a variant that leaves them out. A drop is handled
// before the helper returns, so an answer to a question box has to be in dialogs->answers before
// the drop is made.
void register_drop_type(const char *id, TypeName name)
{
	RegisterEditingType(
		id, name, VUK_SOURCE_VIDEO, [](void *) -> uint32_t { return 0; }, [](void *) -> uint32_t { return 0; });
}

class Drops : public EditingTest {
      protected:
	void SetUp() override
	{
		// The base set-up brings up the core, so it has to run before types are registered with
		// it.
		EditingTest::SetUp();
		// This display name matters: dropped text has no file name, so its source is called "Text"
		// after the type.
		register_drop_type("text_gdiplus", [](void *) { return "Text"; });
		register_drop_type("image_source", [](void *) { return "Image"; });
		register_drop_type("ffmpeg_source", [](void *) { return "Media Source"; });
		register_drop_type("browser_source", [](void *) { return "Browser"; });
	}

	// The event only borrows the mime data, so the caller's object has to live until this returns.
	void Drop(QMimeData *mime)
	{
		// Straight to the window's handler, as a drag from another program would end.
		QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
		// event() is protected in QWidget but public in QObject, so the call goes through the base
		// class and still reaches the window's override by virtual dispatch.
		static_cast<QObject *>(window.get())->event(&event);
	}
	void DropUrls(const QList<QUrl> &urls)
	{
		QMimeData mime;
		mime.setUrls(urls);
		Drop(&mime);
	}
	void DropFile(const std::filesystem::path &path)
	{
		// The path converts to std::string implicitly, which works only where native paths are
		// made of char.
		DropUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
	}
	// The contents don't matter, since the suffix alone decides the kind. Writing the file also
	// makes sure the drops folder exists for tests that add links to it.
	std::filesystem::path MakeFile(const std::string &name)
	{
		WriteFile(root / "drops" / name, "contents");
		return root / "drops" / name;
	}

	// The source an item of the scene shows, by its name; its settings as JSON for a failure.
	vuk_source *Dropped(const char *name) const
	{
		// The result is borrowed from the scene item and must not be released. It is null when no
		// item has exactly this name, so tests check it before reading settings.
		vuk_sceneitem *item = vuk_scene_find_source(scene, name);
		return item ? vuk_sceneitem_get_source(item) : nullptr;
	}
	// Returns a std::string because the text belongs to the settings object, which is released as
	// the function returns.
	static std::string Setting(vuk_source *source, const char *key)
	{
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		return vuk_data_get_string(settings, key);
	}
	static long long IntSetting(vuk_source *source, const char *key)
	{
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		return vuk_data_get_int(settings, key);
	}
	static bool BoolSetting(vuk_source *source, const char *key)
	{
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		return vuk_data_get_bool(settings, key);
	}
};

} // namespace

TEST(DropExtensions, TheFirstListHoldingTheExtensionDecidesIgnoringCase)
{
	struct ExtensionCase {
		const char *suffix;
		std::optional<DropType> type;
	};
	// Mixed case shows that case is ignored. "mp" finds nothing although "mp2" and "mp4" are
	// listed, so a suffix has to match as a whole. "url" is in no list, because shortcut files are
	// handled apart from the kinds.
	const ExtensionCase cases[] = {
		{"txt", DROP_TYPE_TEXT},  {"LOG", DROP_TYPE_TEXT},   {"htm", DROP_TYPE_HTML},
		{"Html", DROP_TYPE_HTML}, {"png", DROP_TYPE_IMAGE},  {"JPEG", DROP_TYPE_IMAGE},
		{"jxr", DROP_TYPE_IMAGE}, {"webp", DROP_TYPE_IMAGE}, {"mp4", DROP_TYPE_MEDIA},
		{"MKV", DROP_TYPE_MEDIA}, {"3ga", DROP_TYPE_MEDIA},  {"ogg", DROP_TYPE_MEDIA},
		{"mp2", DROP_TYPE_MEDIA}, {"wtv", DROP_TYPE_MEDIA},  {"flac", DROP_TYPE_MEDIA},
		{"zip", std::nullopt},    {"", std::nullopt},        {"mp", std::nullopt},
		{"url", std::nullopt},
	};
	for (const ExtensionCase &c : cases)
		EXPECT_EQ(DropTypeOfSuffix(c.suffix), c.type) << c.suffix;
}

TEST(DropExtensions, EachKindMakesItsSourceType)
{
	// Six kinds share four source types: both text kinds use the text source, and local pages and
	// web addresses both use the browser source.
	EXPECT_STREQ(DropSourceType(DROP_TYPE_RAW_TEXT), "text_gdiplus");
	EXPECT_STREQ(DropSourceType(DROP_TYPE_TEXT), "text_gdiplus");
	EXPECT_STREQ(DropSourceType(DROP_TYPE_IMAGE), "image_source");
	EXPECT_STREQ(DropSourceType(DROP_TYPE_MEDIA), "ffmpeg_source");
	EXPECT_STREQ(DropSourceType(DROP_TYPE_HTML), "browser_source");
	EXPECT_STREQ(DropSourceType(DROP_TYPE_URL), "browser_source");
}

TEST_F(Drops, DroppedFilesBecomeTheSourceOfTheirKind)
{
	struct FileCase {
		const char *file;
		const char *type;
		const char *pathKey;
	};
	// The settings key depends on the source type: text and images keep their path in "file",
	// media and pages in "local_file". The names all differ because the five drops land in the
	// same scene, where a repeated name would get a counter.
	const FileCase cases[] = {
		{"notes.txt", "text_gdiplus", "file"},         {"photo.PNG", "image_source", "file"},
		{"clip.MP4", "ffmpeg_source", "local_file"},   {"song.flac", "ffmpeg_source", "local_file"},
		{"page.html", "browser_source", "local_file"},
	};
	for (const FileCase &c : cases) {
		SCOPED_TRACE(c.file);
		const std::filesystem::path path = MakeFile(c.file);
		DropFile(path);
		vuk_source *source = Dropped(c.file);
		ASSERT_NE(source, nullptr);
		EXPECT_STREQ(vuk_source_get_id(source), c.type);
		EXPECT_EQ(Setting(source, c.pathKey), path.string());
	}
	// The path alone is not enough for these two types: each also gets a flag that makes it read
	// from the file.
	EXPECT_TRUE(BoolSetting(Dropped("notes.txt"), "read_from_file"));
	EXPECT_TRUE(BoolSetting(Dropped("page.html"), "is_local_file"));
	// A dropped page takes the canvas size, here the 1280 by 720 of the fixture's profile.
	EXPECT_EQ(IntSetting(Dropped("page.html"), "width"), 1280);
	EXPECT_EQ(IntSetting(Dropped("page.html"), "height"), 720);
	EXPECT_EQ(window->undoStack.UndoCount(), 5u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Add 'page.html'") << "the newest step comes first";
	;
}

TEST_F(Drops, ATakenNameGetsTheNextCounterInParentheses)
{
	// The same file is dropped three times. The first source keeps the plain name and the counter
	// starts at 2, placed after the extension: "clip.MP4 (2)". Names are listed bottom first, so
	// the expected order also shows that later drops go on top.
	const std::filesystem::path path = MakeFile("clip.MP4");
	DropFile(path);
	DropFile(path);
	DropFile(path);
	EXPECT_EQ(ItemNames(scene), (std::vector<std::string>{"clip.MP4", "clip.MP4 (2)", "clip.MP4 (3)"}));
}

TEST_F(Drops, UnknownExtensionsAndBrokenLinksMakeNothing)
{
	DropFile(MakeFile("archive.zip"));
	// gone.png is never created, so the link has an image suffix but leads nowhere. The suffix
	// alone would accept it.
	std::filesystem::create_symlink(root / "drops" / "gone.png", root / "drops" / "dangling.png");
	DropFile(root / "drops" / "dangling.png");
	EXPECT_TRUE(ItemNames(scene).empty());
	EXPECT_TRUE(dialogs->boxes.empty()) << "a file address is never offered as a web page";
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);
}

TEST_F(Drops, ALinkIsFollowedToItsTarget)
{
	// Both the name and the stored path come from the target, so the source is found as "real.png"
	// and not as "link.png".
	const std::filesystem::path target = MakeFile("real.png");
	std::filesystem::create_symlink(target, root / "drops" / "link.png");
	DropFile(root / "drops" / "link.png");
	vuk_source *source = Dropped("real.png");
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(Setting(source, "file"), target.string());
}

TEST_F(Drops, InternetShortcutsAskFirstAndOnlyForWebAddresses)
{
	WriteFile(root / "drops" / "site.url", "[InternetShortcut]\nURL=https://127.0.0.1:8080/overlay\n");
	WriteFile(root / "drops" / "other.URL", "[InternetShortcut]\nURL=ftp://127.0.0.1/file\n");
	dialogs->answers = {QMessageBox::Yes};
	// The ftp shortcut goes first, while no box has been recorded. The empty list then speaks for
	// this drop alone, and the single box counted later belongs to the https one. Its upper-case
	// suffix is recognised too.
	DropFile(root / "drops" / "other.URL");
	EXPECT_TRUE(dialogs->boxes.empty()) << "other schemes are ignored silently";
	DropFile(root / "drops" / "site.url");

	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes.front();
	EXPECT_EQ(box.title, "Add Source via URL");
	EXPECT_EQ(box.text, "You dropped a web address onto the window. A browser source showing it will be added.\n\n"
			    "Address: https://127.0.0.1:8080/overlay");
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
	EXPECT_EQ(box.escapeButton, QMessageBox::No);
	// The source is named after the host without its port, while the url setting keeps the whole
	// address.
	vuk_source *source = Dropped("127.0.0.1");
	ASSERT_NE(source, nullptr);
	EXPECT_STREQ(vuk_source_get_id(source), "browser_source");
	EXPECT_EQ(Setting(source, "url"), "https://127.0.0.1:8080/overlay");
}

TEST_F(Drops, DecliningAWebAddressAddsNothing)
{
	dialogs->answers = {QMessageBox::No};
	DropUrls({QUrl("http://127.0.0.1/page")});
	// One recorded box shows that the address was asked about and declined, not ignored.
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_TRUE(ItemNames(scene).empty());
}

TEST_F(Drops, AWebAddressTakesItsLayerItemsOutOfTheQuery)
{
	dialogs->answers = {QMessageBox::Yes};
	// The four layer- items become the source's width, height, name and css and leave the address,
	// while theme and lang stay in their order. In the css "+" counts as a space and %7B, %3A and
	// %7D are decoded, which gives "body {color:red}".
	DropUrls({QUrl("https://127.0.0.1/page?layer-width=800&theme=dark&layer-height=600&layer-name=My%20Title"
		       "&layer-css=body+%7Bcolor%3Ared%7D&lang=en")});
	vuk_source *source = Dropped("My Title");
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(IntSetting(source, "width"), 800);
	EXPECT_EQ(IntSetting(source, "height"), 600);
	EXPECT_EQ(Setting(source, "css"), "body {color:red}");
	EXPECT_EQ(Setting(source, "url"), "https://127.0.0.1/page?theme=dark&lang=en");
}

TEST_F(Drops, AWebAddressWithoutLayerItemsTakesTheCanvasAndItsHost)
{
	// PrepareDropUrl is called directly, with no drop or question, so a canvas other than the
	// fixture's 1280 by 720 can be passed in.
	vuk_video_info video = {};
	video.base_width = 1920;
	video.base_height = 1080;
	std::string name;
	VUKDataAutoRelease settings = vuk_data_create();
	PrepareDropUrl(QUrl("https://127.0.0.1:9/a?b=c"), name, settings, video);
	EXPECT_EQ(name, "127.0.0.1");
	EXPECT_EQ(vuk_data_get_int(settings, "width"), 1920);
	EXPECT_EQ(vuk_data_get_int(settings, "height"), 1080);
	// Checks that no css was written at all, which reading the string could not tell from an empty
	// one.
	EXPECT_FALSE(vuk_data_has_user_value(settings, "css"));
	EXPECT_STREQ(vuk_data_get_string(settings, "url"), "https://127.0.0.1:9/a?b=c");
}

TEST_F(Drops, DroppedTextMakesATextSourceNamedAfterItsType)
{
	// Each round has fresh mime data with text and no addresses. The second source takes the same
	// type name and so gets the counter.
	for (int i = 0; i < 2; i++) {
		QMimeData mime;
		mime.setText("Hello there");
		Drop(&mime);
	}
	EXPECT_EQ(ItemNames(scene), (std::vector<std::string>{"Text", "Text (2)"}));
	EXPECT_EQ(Setting(Dropped("Text"), "text"), "Hello there");
}

TEST_F(Drops, UndoRemovesTheSourceAndShowsItsSceneAndRedoLoadsItAgain)
{
	DropFile(MakeFile("photo.png"));
	vuk_source *dropped = Dropped("photo.png");
	ASSERT_NE(dropped, nullptr);
	vuk_scene *other = AddScene("Elsewhere");
	// Another scene is made current first, so undo has to bring the drop's scene back itself.
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(other)), true);

	window->undoStack.undo();
	EXPECT_EQ(window->currentScene.load(), scene);
	// Checked before the prune below, which lets go of the item and may free the source with it.
	EXPECT_TRUE(vuk_source_removed(dropped));
	// Here no output draws the scene, which is where it lets go of a removed source's items.
	vuk_scene_prune_sources(scene);
	EXPECT_TRUE(ItemNames(scene).empty());

	// Leaves the scene again, so that redo has to switch back as well.
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(other)), true);
	window->undoStack.redo();
	EXPECT_EQ(window->currentScene.load(), scene);
	// Looked up anew, because redo creates another source and the old pointer may be dead by now.
	vuk_source *again = Dropped("photo.png");
	ASSERT_NE(again, nullptr);
	EXPECT_FALSE(vuk_source_removed(again));
	EXPECT_EQ(Setting(again, "file"), (root / "drops" / "photo.png").string());
}

// The core has no browser type here.
class DropsWithoutBrowser : public Drops {
      protected:
	// Calls the grandparent's set-up and skips Drops::SetUp, so none of the four drop types is
	// registered, while the drop helpers stay usable.
	void SetUp() override { EditingTest::SetUp(); }
};

TEST_F(DropsWithoutBrowser, PagesAndWebAddressesMakeNothing)
{
	// With Yes ready, a question could not be what stops the source. The missing type is.
	dialogs->answers = {QMessageBox::Yes};
	DropFile(MakeFile("page.html"));
	DropUrls({QUrl("https://127.0.0.1/page")});
	EXPECT_TRUE(ItemNames(scene).empty());
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);
}

TEST_F(DropsWithoutBrowser, ADropWithoutItsSourceTypeSaysNothingWasAdded)
{
	struct UnavailableCase {
		std::function<void()> drop;
		const char *dropped;
	};
	// The text after each drop is how the warning names it: a file by its name without the folder,
	// a web address in full.
	const UnavailableCase cases[] = {
		{[&] { DropFile(MakeFile("page.html")); }, "page.html"},
		{[&] { DropUrls({QUrl("http://127.0.0.1/overlay")}); }, "http://127.0.0.1/overlay"},
	};
	for (const UnavailableCase &c : cases) {
		SCOPED_TRACE(c.dropped);
		// Cleared for each case, or the second count would include the first case's warning.
		dialogs->boxes.clear();
		dialogs->answers = {QMessageBox::Yes};
		c.drop();
		ASSERT_EQ(dialogs->boxes.size(), 1u)
			<< "one warning and no question about a source that cannot be made";
		const RecordedBox &box = dialogs->boxes.front();
		EXPECT_EQ(box.icon, QMessageBox::Warning);
		EXPECT_EQ(box.title, "Cannot Add Source");
		EXPECT_EQ(box.text, QString("Nothing was added for \"%1\": no loaded plug-in provides the source it "
					    "needs (browser_source).")
					    .arg(c.dropped));
		EXPECT_TRUE(ItemNames(scene).empty());
	}
}
