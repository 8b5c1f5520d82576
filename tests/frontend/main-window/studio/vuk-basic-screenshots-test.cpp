// Screenshots: a colour source written as a PNG in the recording folder, the names and the refusals.
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/core-refs.hpp"
#include "main-window/studio/screenshot-worker.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/wait-until.hpp"
#include "support/test-paths.hpp"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the main window's Screenshot slot and checks the PNG, the log and the window's state
// afterwards. A test calls Open first: it writes a profile that points at the recording folder,
// starts 64x36 video and loads the colour source module, and only then can ColourSource create a
// source. A job ends some time after TakeScreenshot returns, so tests pump events through
// Finished, or a wait of their own, before they look at files.
class Screenshots : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		LinkRuntimeModules();
		recordings = root / "recordings";
		fs::create_directories(recordings);
	}
	void TearDown() override
	{
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	void Open(const std::string &format)
	{
		// The profile must be on disk and selected in the user config before InitBasicConfig runs,
		// since the recording path and the name format under test come from it.
		WriteFile(studio_config / "basic/profiles/Test/basic.ini",
			  "[General]\nName=Test\n[Video]\nBaseCX=64\nBaseCY=36\nOutputCX=64\nOutputCY=36\n"
			  "[SimpleOutput]\nFilePath=" +
				  recordings.string() + "\n[Output]\nFilenameFormatting=" + format + "\n");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		ASSERT_TRUE(window->InitBasicConfig());
		ASSERT_EQ(window->ResetVideo(), 0);
		vuk_module *module = nullptr;
		const std::string rundir = test_paths::run_dir;
		// The "color_source" type used by ColourSource comes from this module, so it has to be
		// opened and initialised before a test creates one.
		ASSERT_EQ(vuk_open_module(&module, (rundir + "/vuk-plugins/64bit/basic-sources.so").c_str(),
					  (rundir + "/data/vuk-plugins/basic-sources").c_str()),
			  MODULE_SUCCESS);
		ASSERT_TRUE(vuk_init_module(module));
	}

	vuk_source *ColourSource(uint32_t colour, int width, int height)
	{
		VUKDataAutoRelease settings = vuk_data_create();
		vuk_data_set_int(settings, "color", colour);
		vuk_data_set_int(settings, "width", width);
		vuk_data_set_int(settings, "height", height);
		vuk_source *source = vuk_source_create("color_source", "colour", settings, nullptr);
		// The list owns the reference and TearDown releases it; callers get a borrowed pointer.
		sources.push_back(source);
		return source;
	}

	std::vector<fs::path> Files(const fs::path &folder) const
	{
		std::vector<fs::path> files;
		for (const auto &entry : fs::recursive_directory_iterator(folder))
			if (entry.is_regular_file())
				files.push_back(entry.path());
		return files;
	}

	void TakeScreenshot(vuk_source *source)
	{
		// The slot is found by name, so this fails if none of that name takes a VUKSource. On the
		// window's own thread the call is direct: the slot has run when this returns.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "Screenshot", Q_ARG(VUKSource, VUKSource(source))));
	}

	// Waits until the job is gone, the file written and announced.
	bool Finished()
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			// processEvents outside a running event loop leaves deleteLater objects alone, so
			// their deletion is delivered by hand.
			QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
			// A job that fails also clears screenshotData, so the file name is what tells a
			// finished shot from a failed one.
			return !window->screenshotData && !window->lastScreenshot.isEmpty();
		});
	}

	fs::path recordings;
	std::unique_ptr<VUKBasic> window;
	std::vector<vuk_source *> sources;
};

} // namespace

TEST_F(Screenshots, AColourSourceIsWrittenAsAPngOfItsSizeAndColour)
{
	Open("shot");
	log_capture log;

	TakeScreenshot(ColourSource(0xff2040c0, 40, 30));
	ASSERT_TRUE(Finished());

	const fs::path expected = recordings / "Screenshot shot.png";
	EXPECT_EQ(window->lastScreenshot.toStdString(), expected.string());
	ASSERT_TRUE(fs::exists(expected));
	const QImage image(QString::fromStdString(expected.string()));
	// An unreadable file gives a null image of width 0, so the test stops here before it reads a
	// pixel.
	ASSERT_EQ(image.width(), 40);
	ASSERT_EQ(image.height(), 30);
	// The colour is stored as ABGR: red 0xc0, green 0x40, blue 0x20.
	const QRgb pixel = image.pixel(20, 15);
	EXPECT_EQ(qRed(pixel), 0xc0);
	EXPECT_EQ(qGreen(pixel), 0x40);
	EXPECT_EQ(qBlue(pixel), 0x20);
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Saved screenshot to '" + expected.string() + "'"), 1);
}

TEST_F(Screenshots, TheNameTakesThePrefixAfterTheLastSlashAndANumberWhenTaken)
{
	// The date code is too coarse to tell two quick shots apart, so the second shot finds its name
	// taken by the first.
	Open("clips/%CCYY");
	fs::create_directories(recordings / "clips");
	vuk_source *source = ColourSource(0xffffffff, 8, 8);

	TakeScreenshot(source);
	ASSERT_TRUE(Finished());
	const std::string first = window->lastScreenshot.toStdString();
	// Without this the first shot's name would satisfy Finished for the second shot as well.
	window->lastScreenshot.clear();
	TakeScreenshot(source);
	ASSERT_TRUE(Finished());

	const fs::path name = fs::path(first).filename();
	EXPECT_EQ(fs::path(first).parent_path(), recordings / "clips");
	EXPECT_EQ(name.string().rfind("Screenshot ", 0), 0u) << name;
	EXPECT_EQ(name.extension(), ".png");
	const std::string second = fs::path(window->lastScreenshot.toStdString()).filename().string();
	// Numbering starts at 2 and goes before the extension: after "Screenshot X.png" comes
	// "Screenshot X (2).png".
	EXPECT_EQ(second, name.stem().string() + " (2).png");
}

TEST_F(Screenshots, ASecondRequestWhileOneRunsIsRefused)
{
	Open("shot");
	vuk_source *source = ColourSource(0xffffffff, 8, 8);
	log_capture log;

	TakeScreenshot(source);
	// No events are processed between the two calls, so the first job is still pending here.
	TakeScreenshot(source);
	ASSERT_TRUE(Finished());

	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
			     "Cannot take new screenshot, screenshot currently in progress"),
		  1);
	// The refused request is dropped, not queued: one file is all that two requests leave.
	EXPECT_EQ(Files(recordings).size(), 1u);
}

TEST_F(Screenshots, AZeroSizedSourceEndsTheJobWithoutAFile)
{
	Open("shot");
	log_capture log;

	TakeScreenshot(ColourSource(0xffffffff, 0, 8));
	// Finished would time out here, because a job without a file leaves lastScreenshot empty.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return !window->screenshotData;
	}));

	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Cannot screenshot, invalid target size"), 1);
	EXPECT_TRUE(Files(recordings).empty());
	EXPECT_TRUE(window->lastScreenshot.isEmpty());
}

TEST_F(Screenshots, WithoutASelectedSourceNothingIsTaken)
{
	Open("shot");
	log_capture log;

	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "ScreenshotSelectedSource"));

	// Nothing to wait for: the refusal comes inside the slot, before a job exists.
	EXPECT_FALSE(window->screenshotData);
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Could not take a source screenshot: no source selected"), 1);
}
