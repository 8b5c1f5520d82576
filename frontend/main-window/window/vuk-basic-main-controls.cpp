// Main-window services that open its held windows and the settings (with the output lock the
// settings hold), restart the program, open its folders and give the icon of a source type.
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-log-viewer.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-source.h"
#include "common/run-owned-window.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"
#include "settings/vuk-basic-settings.hpp"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace {

// Process-wide: the settings dialog is never run twice at once.
bool settings_running = false;

} // namespace

void VUKBasic::on_stats_triggered()
{
	if (statsWindow) {
		statsWindow->show();
		statsWindow->raise();
		return;
	}
	// A window of its own that goes when it is closed.
	auto *stats = new VUKBasicStats(nullptr);
	stats->setAttribute(Qt::WA_DeleteOnClose, true);
	stats->show();
	statsWindow = stats;
}

void VUKBasic::on_actionViewCurrentLog_triggered()
{
	if (!logViewer) {
		logViewer = new VUKLogViewer();
		logViewer->setAttribute(Qt::WA_DeleteOnClose, true);
	}
	logViewer->show();
	logViewer->setWindowState((logViewer->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
	logViewer->activateWindow();
	logViewer->raise();
}

void VUKBasic::on_action_Settings_triggered()
{
	// A blocking wait runs its own event loop; the modal dialog would nest inside it.
	if (blockingLoopDepth.load() != 0) {
		QTimer::singleShot(1000, this, &VUKBasic::on_action_Settings_triggered);
		return;
	}
	if (settings_running)
		return;
	settings_running = true;
	const bool windowAlive = run_owned_window(this, new VUKBasicSettings(this));
	settings_running = false;
	if (!windowAlive)
		return;

	if (startupOptions.restartRequested) {
		const QMessageBox::StandardButton button =
			VUKMessageBox::question(this, LocaleString("Restart"), LocaleString("NeedsRestart"));
		if (button == QMessageBox::Yes)
			close();
		else
			startupOptions.restartRequested = false;
	}
}

void VUKBasic::EnableOutputs(bool enable)
{
	if (!enable)
		outputLocks++;
	else if (outputLocks > 0)
		outputLocks--;
}

void VUKBasic::on_actionRestartSafe_triggered()
{
	const bool safe = startupOptions.safeMode;
	const QMessageBox::StandardButton button = VUKMessageBox::question(
		this, LocaleString("Restart"), LocaleString(safe ? "SafeMode.RestartNormal" : "SafeMode.Restart"));
	if (button != QMessageBox::Yes)
		return;
	startupOptions.restartRequested = safe;
	startupOptions.restartSafeRequested = !safe;
	close();
}

void VUKBasic::on_actionShowSettingsFolder_triggered()
{
	const std::string folder = App()->GetUserConfigLocation().string() + "/vuk-studio";
	QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void VUKBasic::on_actionShowProfileFolder_triggered()
{
	try {
		const VUKProfile &profile = GetCurrentProfile();
		QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(profile.folderPath.string())));
	} catch (const std::invalid_argument &error) {
		blog(LOG_ERROR, "%s", error.what());
	}
}

QIcon VUKBasic::GetSourceIcon(const char *id) const
{
	// The core's icon types; 13 is a custom icon, which the window has none for.
	static const std::pair<uint32_t, QIcon VUKBasic::*> icons[] = {
		{1, &VUKBasic::imageIcon},
		{2, &VUKBasic::colorIcon},
		{3, &VUKBasic::slideshowIcon},
		{4, &VUKBasic::audioInputIcon},
		{5, &VUKBasic::audioOutputIcon},
		{6, &VUKBasic::desktopCapIcon},
		{7, &VUKBasic::windowCapIcon},
		{8, &VUKBasic::gameCapIcon},
		{9, &VUKBasic::cameraIcon},
		{10, &VUKBasic::textIcon},
		{11, &VUKBasic::mediaIcon},
		{12, &VUKBasic::browserIcon},
		{14, &VUKBasic::audioProcessOutputIcon},
	};
	const uint32_t type = vuk_source_get_icon_type(id);
	for (const auto &[iconType, icon] : icons)
		if (iconType == type)
			return this->*icon;
	return defaultIcon;
}
