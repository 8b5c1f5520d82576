// Hiding the main window (to the tray) and showing it again with the dialogs that were open, and the
// list tool bars.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/util/config-file.h"
#include "ui_VUKBasic.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

// Fills the lists that ToggleShowHide tests and SetShowing hides and restores. A visible message
// box lands in two of them, being a QDialog as well. Modality is tested without visibility, so a
// hidden modal child counts too.
void VUKBasic::CollectOpenDialogs()
{
	visibleDialogs.clear();
	openModalDialogs.clear();
	visibleMessageBoxes.clear();
	for (QDialog *dialog : findChildren<QDialog *>()) {
		if (dialog->isVisible())
			visibleDialogs.emplace_back(dialog);
		if (dialog->windowModality() != Qt::NonModal)
			openModalDialogs.emplace_back(dialog);
	}
	for (QMessageBox *box : findChildren<QMessageBox *>())
		if (box->isVisible())
			visibleMessageBoxes.emplace_back(box);
}

void VUKBasic::ToggleShowHide()
{
	const bool showing = isVisible();
	if (showing) {
		// Must come before SetShowing(false), which hides just the dialogs listed here.
		CollectOpenDialogs();
		// Hiding would leave a modal dialog or a message box without its window.
		if (!openModalDialogs.empty() || !visibleMessageBoxes.empty())
			return;
	}
	SetShowing(!showing);
}

void VUKBasic::SetShowing(bool showing)
{
	if (!showing) {
		if (!isVisible())
			return;
		// Saved while the window is still visible; save_geometry_of skips a hidden one at
		// shutdown.
		config_set_string(App()->GetUserConfig(), "BasicWindow", "geometry",
				  saveGeometry().toBase64().constData());
		hiddenDialogPositions.clear();
		for (const QPointer<QDialog> &dialog : visibleDialogs) {
			// Index-parallel to the dialogs, also for one already gone.
			hiddenDialogPositions.push_back(dialog ? dialog->pos() : QPoint(0, 0));
			if (dialog)
				dialog->hide();
		}
		if (sysTrayShowHide)
			sysTrayShowHide->setText(LocaleString("Basic.SystemTray.Show"));
		// Left to the next turn of the event loop, as changeEvent can lead here through
		// ToggleShowHide. Until then isVisible() stays true.
		QTimer::singleShot(0, this, &VUKBasic::hide);
		if (previewEnabled)
			EnablePreviewDisplay(false);
		return;
	}

	if (isVisible())
		return;
	if (sysTrayShowHide)
		sysTrayShowHide->setText(LocaleString("Basic.SystemTray.Hide"));
	QTimer::singleShot(0, this, &VUKBasic::show);
	if (previewEnabled)
		EnablePreviewDisplay(true);
	raise();
	activateWindow();
	// Both lengths are tested, because the two lists are filled in different methods and can
	// differ.
	for (size_t i = 0; i < visibleDialogs.size() && i < hiddenDialogPositions.size(); i++) {
		QDialog *dialog = visibleDialogs[i];
		if (!dialog)
			continue;
		dialog->move(hiddenDialogPositions[i]);
		dialog->show();
	}
	// A window minimised to the tray still has the minimised state and would come back that way.
	if (config_get_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayMinimizeToTray"))
		setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void VUKBasic::on_toggleListboxToolbars_toggled(bool visible)
{
	ui->sourcesToolbar->setVisible(visible);
	ui->scenesToolbar->setVisible(visible);
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "ShowListboxToolbars", visible);
	emit userSettingChanged("BasicWindow", "ShowListboxToolbars");
}
