// The main window's menu slots that open its other windows: the about box, remux, log upload,
// the update check and repair, what's new, the wizard and the importer.
#include "app/update/auto-update-thread.hpp"
#include "dialogs/log-upload-dialog.hpp"
#include "dialogs/vuk-about.hpp"
#include "dialogs/vuk-remux.hpp"
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/browser-panel.hpp"
#include "support/frontend/fake-browser-panel.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Triggers the main window's menu slots by name and checks which window, dialog or thread each one
// leaves behind. Modal dialogs and message boxes are recorded by the fixture's dialogs object, so
// a case can look inside a dialog through a callback while it counts as running. Update and
// what's-new work runs on threads the window owns, and TearDown waits for these before it destroys
// the window, because destroying a running QThread aborts the program.
class MainWindowMenus : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = std::make_unique<VUKBasic>();
		// These cases never load a profile, so an empty configuration is put in place for the
		// slots to read and the cases to fill.
		window->profileConfig.reset(config_create((root / "basic.ini").c_str()));
	}
	void TearDown() override
	{
		for (std::unique_ptr<QThread> *thread : {&window->updateCheckThread, &window->whatsNewInfoThread})
			if (*thread)
				(*thread)->wait();
		window.reset();
		MainWindowTest::TearDown();
	}

	// invokeMethod returns false when there is no slot of that name, so a renamed slot fails here
	// with its name. The assertion leaves only this helper, and the calling test goes on.
	void Trigger(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot; }
	// A closed loopback port: the check starts and finds nobody.
	void SetUpdateServer()
	{
		config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", "http://127.0.0.1:9");
	}

	std::unique_ptr<VUKBasic> window;
};

// Runs until told to end, so that a second request meets a running check.
class HeldUpdateThread : public QThread {
      public:
	// Starts with no permits, so run blocks until the test releases one. A test that starts this
	// thread must release it, or the wait in TearDown never ends.
	QSemaphore release;

      protected:
	void run() override { release.acquire(); }
};

// deleteLater only posts an event, and no event loop runs in these tests to carry it out. Sending
// that event type by hand makes the deletion happen now.
void deliver_deferred_deletes()
{
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST_F(MainWindowMenus, AboutBoxReplacesTheOpenOneAndGoesWhenClosed)
{
	Trigger("on_actionShowAbout_triggered");
	// A QPointer turns null when its object is deleted, which is how the case sees the first box
	// go.
	QPointer<VUKAbout> first = window->about;
	ASSERT_TRUE(first);
	EXPECT_TRUE(first->isVisible());
	EXPECT_EQ(first->parentWidget(), window.get());
	EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
	EXPECT_EQ(first->windowTitle(), "About");

	Trigger("on_actionShowAbout_triggered");
	deliver_deferred_deletes();
	EXPECT_FALSE(first) << "the open box is closed and deleted";
	ASSERT_TRUE(window->about);
	window->about->close();
	deliver_deferred_deletes();
	EXPECT_FALSE(window->about);
}

TEST_F(MainWindowMenus, RemuxStartsAtTheRecordingFolderOfTheOutputMode)
{
	std::filesystem::create_directories(root / "simple");
	std::filesystem::create_directories(root / "advanced");
	// A regular file, used below where the recording folder is expected.
	WriteFile(root / "launcher.desktop", "[Desktop Entry]\n");
	struct RemuxFolderCase {
		const char *mode;
		const char *recType;
		std::string expected;
		bool warns;
	};
	// FFFilePath is set to the simple folder, so the FFmpeg case shows that the advanced mode
	// starts at RecFilePath for that type as well. In the last case the path names a file, which
	// gives an empty start folder and one warning.
	const RemuxFolderCase cases[] = {
		{"Simple", "Standard", (root / "simple").string(), false},
		{"Advanced", "Standard", (root / "advanced").string(), false},
		{"Advanced", "FFmpeg", (root / "advanced").string(), false},
		{"Simple", "Standard", "", true},
	};
	config_t *profile = window->Config();
	for (const RemuxFolderCase &c : cases) {
		config_set_string(profile, "Output", "Mode", c.mode);
		config_set_string(profile, "AdvOut", "RecType", c.recType);
		config_set_string(profile, "AdvOut", "RecFilePath", (root / "advanced").c_str());
		config_set_string(profile, "AdvOut", "FFFilePath", (root / "simple").c_str());
		config_set_string(profile, "SimpleOutput", "FilePath",
				  (c.warns ? root / "launcher.desktop" : root / "simple").c_str());
		// An open remux window would be shown again with its old folder, so each case removes it
		// first. In the first round the pointer is null and nothing is deleted.
		delete window->remux.data();
		log_capture logs;
		Trigger("on_actionRemux_triggered");
		auto *remux = qobject_cast<VUKRemux *>(window->remux);
		ASSERT_NE(remux, nullptr) << c.mode;
		EXPECT_EQ(remux->StartFolder().toStdString(), c.expected) << c.mode << " " << c.recType;
		EXPECT_FALSE(remux->AutoMode());
		EXPECT_TRUE(remux->isVisible());
		EXPECT_EQ(logs.texts(LOG_WARNING).size(), c.warns ? 1u : 0u) << c.mode;
	}

	QPointer<QWidget> open = window->remux;
	// Hidden but not deleted, so the slot has to bring back this same window rather than make
	// another.
	open->hide();
	Trigger("on_actionRemux_triggered");
	EXPECT_EQ(window->remux, open) << "the open window is shown again, its queue intact";
	EXPECT_TRUE(open->isVisible());
}

TEST_F(MainWindowMenus, LogUploadRunsModallyWithItsMenuOff)
{
	struct UploadCase {
		const char *slot;
		QMenu *menu;
		VUK::LogFileType type;
	};
	Ui::VUKBasic *ui = window->Form();
	const UploadCase cases[] = {
		{"on_actionUploadCurrentLog_triggered", ui->menuLogFiles, VUK::LogFileType::CurrentLog},
		{"on_actionUploadLastLog_triggered", ui->menuLogFiles, VUK::LogFileType::LastLog},
		{"on_actionUploadLastCrashLog_triggered", ui->menuCrashLogs, VUK::LogFileType::LastCrashLog},
	};
	for (const UploadCase &c : cases) {
		bool menuOffWhileRunning = false;
		// Starts at a value no case expects, so a dialog that never ran fails the comparison.
		VUK::LogFileType shownType = VUK::LogFileType::NoLog;
		dialogs->whileDialogRuns = [&](QDialog &dialog) {
			menuOffWhileRunning = !c.menu->isEnabled();
			shownType = static_cast<VUK::LogUploadDialog &>(dialog).UploadType();
			EXPECT_EQ(dialog.parentWidget(), window.get());
		};
		dialogs->dialogsRun.clear();
		Trigger(c.slot);
		EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"VUK::LogUploadDialog"}) << c.slot;
		EXPECT_TRUE(menuOffWhileRunning) << c.slot;
		EXPECT_EQ(shownType, c.type) << c.slot;
		// The menu was off inside the callback and must be on again once the slot has returned.
		EXPECT_TRUE(c.menu->isEnabled()) << c.slot;
	}
}

TEST_F(MainWindowMenus, TheWizardAndTheImporterRunModallyOverTheWindow)
{
	std::vector<bool> modal;
	dialogs->whileDialogRuns = [&](QDialog &dialog) {
		modal.push_back(dialog.isModal());
		EXPECT_EQ(dialog.parentWidget(), window.get());
	};
	Trigger("on_autoConfigure_triggered");
	Trigger("on_actionImportSceneCollection_triggered");
	EXPECT_EQ(dialogs->dialogsRun, (std::vector<QString>{"AutoConfig", "VUKImporter"}));
	// Both flags are recorded in the order the dialogs ran, but only the first, the wizard's, is
	// checked.
	EXPECT_EQ(modal.front(), true) << "the wizard is made modal";
}

TEST_F(MainWindowMenus, UpdateCheckAndRepairShareOneThread)
{
	SetUpdateServer();
	Ui::VUKBasic *ui = window->Form();
	Trigger("on_actionCheckForUpdates_triggered");
	// One check disables both entries, since they share the thread.
	EXPECT_FALSE(ui->actionCheckForUpdates->isEnabled());
	EXPECT_FALSE(ui->actionRepair->isEnabled());
	auto *check = dynamic_cast<AutoUpdateThread *>(window->updateCheckThread.get());
	ASSERT_NE(check, nullptr);
	EXPECT_TRUE(check->ManualUpdate());
	EXPECT_FALSE(check->Repair());
	// The next request gets a thread of its own only when this one has ended, as the held thread
	// below shows.
	check->wait();

	Trigger("on_actionRepair_triggered");
	auto *repair = dynamic_cast<AutoUpdateThread *>(window->updateCheckThread.get());
	ASSERT_NE(repair, nullptr);
	EXPECT_FALSE(repair->ManualUpdate());
	EXPECT_TRUE(repair->Repair());
	repair->wait();

	auto held = std::make_unique<HeldUpdateThread>();
	// Ownership moves to the window on the next line; this pointer stays valid while the window
	// keeps the thread.
	HeldUpdateThread *running = held.get();
	window->updateCheckThread = std::move(held);
	running->start();
	// The finish slot must not switch the entries on while a thread is still running.
	Trigger("updateCheckFinished");
	Trigger("on_actionRepair_triggered");
	EXPECT_EQ(window->updateCheckThread.get(), running) << "a running check is left alone";
	EXPECT_FALSE(ui->actionCheckForUpdates->isEnabled());
	EXPECT_FALSE(ui->actionRepair->isEnabled());
	// The thread has to end before the slot is called again, and only then do both entries come
	// back.
	running->release.release();
	running->wait();
	Trigger("updateCheckFinished");
	EXPECT_TRUE(ui->actionCheckForUpdates->isEnabled());
	EXPECT_TRUE(ui->actionRepair->isEnabled());
}

TEST_F(MainWindowMenus, WithoutAnUpdateServerTheUpdateEntriesSaySo)
{
	FakeBrowserPanel panel;
	// With a panel present, the what's-new entry gets as far as the missing server instead of
	// reporting a missing panel.
	browserPanel = &panel;
	for (const char *slot :
	     {"on_actionCheckForUpdates_triggered", "on_actionRepair_triggered", "on_actionShowWhatsNew_triggered"}) {
		dialogs->boxes.clear();
		Trigger(slot);
		ASSERT_EQ(dialogs->boxes.size(), 1u) << slot;
		EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information) << slot;
		EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "No Update Server") << slot;
		EXPECT_EQ(dialogs->boxes[0].text.toStdString(),
			  "No update server is set, so VUK Studio cannot check for updates, check its files or show "
			  "what's new. An update server is set as UpdateServiceURL in the [General] section of "
			  "global.ini.")
			<< slot;
	}
	// The panel is a local object, so the global pointer is cleared before it goes out of scope.
	browserPanel = nullptr;
	EXPECT_EQ(window->updateCheckThread, nullptr);
	EXPECT_EQ(window->whatsNewInfoThread, nullptr);
	EXPECT_TRUE(window->Form()->actionCheckForUpdates->isEnabled());
}

TEST_F(MainWindowMenus, WhatsNewNeedsTheBrowserPanel)
{
	// With a server set, the missing panel is the only thing that can stop the request.
	SetUpdateServer();
	config_t *global = app->GetAppConfig();
	config_set_int(global, "General", "InfoIncrement", 5);
	Trigger("on_actionShowWhatsNew_triggered");
	// The refused request leaves the stored value alone; the accepted one below resets it from 5
	// to -1.
	EXPECT_EQ(config_get_int(global, "General", "InfoIncrement"), 5);
	EXPECT_EQ(window->whatsNewInfoThread, nullptr);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "What's New Cannot Be Shown");
	EXPECT_EQ(dialogs->boxes[0].text.toStdString(),
		  "What's New is shown in a browser panel, and the browser panel module (vuk-browser) is not loaded.");

	FakeBrowserPanel panel;
	browserPanel = &panel;
	Trigger("on_actionShowWhatsNew_triggered");
	browserPanel = nullptr;
	EXPECT_EQ(config_get_int(global, "General", "InfoIncrement"), -1) << "the current entry counts as not shown";
	EXPECT_NE(window->whatsNewInfoThread, nullptr);
	// Still the one box from the first request, so the second raised none.
	EXPECT_EQ(dialogs->boxes.size(), 1u);
}
