// The main window's slots that open its other windows from the menus: the about box, log upload,
// the update check and repair, what's new from the menu, crash reports, the wizard, the importer and the
// missing-files check, and the advanced audio properties.
#include "main-window/vuk-basic.hpp"

#include "app/crash-log-folder.hpp"
#include "app/startup-options.hpp"
#include "app/update/auto-update-thread.hpp"
#include "app/update/update-schedule.hpp"
#include "app/update/update-urls.hpp"
#include "common/dialog-provider.hpp"
#include "dialogs/log-upload-dialog.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-about.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-missing-files.hpp"
#include "importers/vuk-importer.hpp"
#include "libvuk/vuk.h"
#include "common/browser-panel.hpp"
#include "common/run-owned-window.hpp"
#include "mixer/vuk-basic-adv-audio.hpp"
#include "wizards/auto-config.hpp"

#include "ui_VUKBasic.h"

#include <QPointer>
#include <QTimer>

#include <ctime>

namespace {

// Appends the source's missing files to the list; the enumeration goes on.
bool AddMissingFilesCallback(void *data, vuk_source *source)
{
	AddMissingFiles(data, source);
	return true;
}

// The menu stays off while its upload window runs, so a second upload cannot start over it.
void run_log_upload(QWidget *parent, QMenu *menu, VUK::LogFileType type)
{
	menu->setEnabled(false);
	if (run_owned_window(parent, new VUK::LogUploadDialog(parent, type)))
		menu->setEnabled(true);
}

// The check and the repair share one thread: while one runs, a second request only keeps both
// entries off until it ends.
void start_update_thread(VUKBasic &basic, bool manual, bool repair)
{
	basic.ui->actionCheckForUpdates->setEnabled(false);
	basic.ui->actionRepair->setEnabled(false);
	if (basic.updateCheckThread && basic.updateCheckThread->isRunning())
		return;
	basic.updateCheckThread = std::make_unique<AutoUpdateThread>(manual, repair);
	basic.updateCheckThread->start();
}

// What the user asked of the update server cannot happen while none is set: the box says so
// instead of nothing happening.
bool update_server_set(QWidget *parent)
{
	if (!UpdateServerURL("manifest.json").empty())
		return true;
	VUKMessageBox::information(parent, LocaleString("Updater.NoServer.Title"),
				   LocaleString("Updater.NoServer.Text"));
	return false;
}

} // namespace

void VUKBasic::on_actionShowAbout_triggered()
{
	if (about)
		about->close();
	about = new VUKAbout(this);
	about->show();
	about->setAttribute(Qt::WA_DeleteOnClose, true);
}

void VUKBasic::on_actionUploadCurrentLog_triggered()
{
	run_log_upload(this, ui->menuLogFiles, VUK::LogFileType::CurrentLog);
}

void VUKBasic::on_actionUploadLastLog_triggered()
{
	run_log_upload(this, ui->menuLogFiles, VUK::LogFileType::LastLog);
}

void VUKBasic::on_actionUploadLastCrashLog_triggered()
{
	run_log_upload(this, ui->menuCrashLogs, VUK::LogFileType::LastCrashLog);
}

void VUKBasic::on_actionShowCrashLogs_triggered()
{
	OpenCrashLogFolder();
}

void VUKBasic::on_actionCheckForUpdates_triggered()
{
	if (update_server_set(this))
		CheckForUpdates(true);
}

void VUKBasic::CheckForUpdates(bool manual)
{
	start_update_thread(*this, manual, false);
}

void VUKBasic::StartAutomaticUpdateCheck()
{
	if (AutomaticUpdateCheckDue(App()->GetAppConfig(), startupOptions.disableUpdater, time(nullptr)))
		CheckForUpdates(false);
}

void VUKBasic::on_actionRepair_triggered()
{
	if (update_server_set(this))
		start_update_thread(*this, false, true);
}

void VUKBasic::on_actionShowWhatsNew_triggered()
{
	if (whatsNewInfoThread && whatsNewInfoThread->isRunning())
		return;
	if (!update_server_set(this))
		return;
	if (!browserPanel) {
		VUKMessageBox::information(this, LocaleString("WhatsNew.NoBrowser.Title"),
					   LocaleString("WhatsNew.NoBrowser.Text"));
		return;
	}
	config_set_int(App()->GetAppConfig(), "General", "InfoIncrement", -1);
	StartWhatsNewInfoThread();
}

void VUKBasic::on_autoConfigure_triggered()
{
	auto *wizard = new AutoConfig(this, this);
	wizard->setModal(true);
	run_owned_window(this, wizard);
}

void VUKBasic::on_actionImportSceneCollection_triggered()
{
	if (run_owned_window(this, new VUKImporter(this)))
		RefreshSceneCollections(true);
}

void VUKBasic::on_actionShowMissingFiles_triggered()
{
	vuk_missing_files_t *files = vuk_missing_files_create();
	vuk_enum_all_sources(AddMissingFilesCallback, files);
	ShowMissingFilesDialog(files);
}

void VUKBasic::on_actionAdvAudioProperties_triggered()
{
	if (advAudioWindow) {
		advAudioWindow->raise();
		return;
	}
	const bool iconsVisible = config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowSourceIcons");
	advAudioWindow = new VUKBasicAdvAudio(this);
	advAudioWindow->show();
	advAudioWindow->setAttribute(Qt::WA_DeleteOnClose, true);
	advAudioWindow->SetIconsVisible(iconsVisible);
}

void VUKBasic::ShowMissingFilesDialog(vuk_missing_files_t *files)
{
	if (vuk_missing_files_count(files) == 0) {
		vuk_missing_files_destroy(files);
		// A collection that loads without missing files says nothing.
		if (disableSaving == 0)
			VUKMessageBox::information(this, LocaleString("MissingFiles.NoMissing.Title"),
						   LocaleString("MissingFiles.NoMissing.Text"));
		return;
	}
	// After the loading that found the files has ended.
	QTimer::singleShot(0, this, [this, files] {
		missDialog = new VUKMissingFiles(files, this);
		missDialog->setAttribute(Qt::WA_DeleteOnClose, true);
		missDialog->show();
		missDialog->raise();
	});
}
