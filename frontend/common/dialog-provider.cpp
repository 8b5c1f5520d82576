// The production provider of modal boxes, name prompts and modal windows, and the seam's one slot.
#include "common/dialog-provider.hpp"

#include "common/chooser-start-path.hpp"
#include "common/name-dialog.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>

#include <map>

namespace {

// Puts modal interaction behind one replaceable provider. Callers reach it through
// GetDialogProvider, and the default one turns each request into a Qt dialog and returns the
// user's answer. The shutdown flag cuts across all of this: while it is set, the default provider
// opens nothing and answers as if the user had cancelled. Setting it also rejects the modal
// dialogs already open, so their nested event loops can unwind.
bool cancelled_for_shutdown = false;

// The choice, its folder remembered for the next chooser that has no place of its own.
QString Remembered(const QString &chosen, bool isFolder = false)
{
	RememberChosenPath(chosen, isFolder);
	return chosen;
}

class QtDialogProvider final : public DialogProvider {
      public:
	QMessageBox::StandardButton ShowMessageBox(const MessageBoxRequest &request) override
	{
		// The caller gets its own escape choice, as though the user had backed out.
		if (cancelled_for_shutdown)
			return request.escapeButton;
		QMessageBox box(request.icon, request.title, request.text, QMessageBox::NoButton, request.parent);
		box.setTextFormat(request.textFormat);
		if (!request.informativeText.isEmpty())
			box.setInformativeText(request.informativeText);
		QCheckBox *check = nullptr;
		// The check box needs both a label and a place to store its state; with either missing it
		// is left out.
		if (!request.checkBoxText.isEmpty() && request.checkBoxChecked) {
			check = new QCheckBox(request.checkBoxText, &box);
			check->setChecked(*request.checkBoxChecked);
			box.setCheckBox(check);
		}
		// clickedButton() returns a pointer, and buttons added by role carry no standard id, so
		// the ids are kept here.
		std::map<QAbstractButton *, QMessageBox::StandardButton> ids;
		for (const MessageBoxButton &button : request.buttons) {
			// An invalid role marks a standard button, which brings its own label and role; a text
			// in the request then replaces the label.
			QPushButton *added = button.role == QMessageBox::InvalidRole
						     ? box.addButton(button.id)
						     : box.addButton(button.text, button.role);
			if (!added)
				continue;
			if (!button.text.isEmpty())
				added->setText(button.text);
			ids[added] = button.id;
			// NoButton means no default was named; without that test, a button whose id is
			// NoButton would become the default.
			if (button.id == request.defaultButton && request.defaultButton != QMessageBox::NoButton)
				box.setDefaultButton(added);
			if (button.id == request.escapeButton && request.escapeButton != QMessageBox::NoButton)
				box.setEscapeButton(added);
		}
		box.exec();
		// Shutdown may have begun while the box was open. The check box state is then not written
		// back.
		if (cancelled_for_shutdown)
			return request.escapeButton;
		if (check)
			*request.checkBoxChecked = check->isChecked();
		const auto found = ids.find(box.clickedButton());
		// NoButton is the answer when the box closed without one of the listed buttons.
		return found != ids.end() ? found->second : QMessageBox::NoButton;
	}

	NamePromptAnswer ShowNamePrompt(const NamePromptRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		NameDialog dialog(request.parent);
		dialog.Prepare(request);
		NamePromptAnswer answer;
		answer.accepted = dialog.exec() == QDialog::Accepted;
		// The text is filled in even after a cancel, so callers must look at accepted first.
		answer.text = dialog.Text();
		answer.optionChecked = dialog.OptionChecked();
		return answer;
	}

	int RunDialog(QDialog &dialog) override { return cancelled_for_shutdown ? QDialog::Rejected : dialog.exec(); }

	QString ShowFolderChooser(const FolderChooserRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		return Remembered(QFileDialog::getExistingDirectory(
					  request.parent, request.caption, ChooserStartPath(request.startFolder),
					  QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks),
				  true);
	}
	QString ShowSaveFileChooser(const SaveFileChooserRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		return Remembered(QFileDialog::getSaveFileName(request.parent, request.caption,
							       ChooserStartPath(request.startPath), request.filter));
	}
	QStringList ShowOpenFilesChooser(const OpenFilesChooserRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		const QStringList chosen = QFileDialog::getOpenFileNames(
			request.parent, request.caption, ChooserStartPath(request.startFolder), request.filter);
		// The first file's folder stands for the whole choice; a cancelled chooser leaves the
		// remembered folder as it was.
		if (!chosen.isEmpty())
			RememberChosenPath(chosen.front(), false);
		return chosen;
	}
	QString ShowOpenFileChooser(const OpenFileChooserRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		return Remembered(QFileDialog::getOpenFileName(request.parent, request.caption,
							       ChooserStartPath(request.startPath), request.filter));
	}
	QColor ShowColorChooser(const ColorChooserRequest &request) override
	{
		// An invalid colour, the same answer QColorDialog gives on cancel.
		if (cancelled_for_shutdown)
			return {};
		const QColorDialog::ColorDialogOptions options =
			request.withAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions();
		return QColorDialog::getColor(request.initial, request.parent, request.title, options);
	}
	std::optional<QFont> ShowFontChooser(const FontChooserRequest &request) override
	{
		if (cancelled_for_shutdown)
			return {};
		bool chosen = false;
		const QFont font = QFontDialog::getFont(&chosen, request.initial, request.parent, request.title);
		// On cancel getFont returns the initial font, so only the flag tells a choice from a
		// cancel.
		if (!chosen)
			return std::nullopt;
		return font;
	}
};

// Made at first use and returned by reference, so SetDialogProvider can swap the slot's content.
std::unique_ptr<DialogProvider> &provider_slot()
{
	static std::unique_ptr<DialogProvider> provider = std::make_unique<QtDialogProvider>();
	return provider;
}

} // namespace

void SetDialogsCancelledForShutdown(bool cancelled)
{
	// Set before the dialogs are rejected, so code resuming from their loops cannot open new ones
	// through the default provider.
	cancelled_for_shutdown = cancelled;
	if (!cancelled)
		return;
	// Each nested loop returns once control is back in it; a rejected dialog hides at once.
	for (QWidget *widget : QApplication::topLevelWidgets()) {
		auto *dialog = qobject_cast<QDialog *>(widget);
		// Modeless and hidden dialogs are left alone, as no nested loop is waiting on them.
		if (dialog && dialog->isVisible() && dialog->isModal())
			dialog->reject();
	}
}

bool DialogsCancelledForShutdown()
{
	return cancelled_for_shutdown;
}

DialogProvider &GetDialogProvider()
{
	// The reference lasts only as long as the provider stays in the slot, so fetch it anew for
	// each use.
	return *provider_slot();
}

std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider)
{
	if (!provider)
		provider = std::make_unique<QtDialogProvider>();
	// After the swap, provider holds the previous one; the caller owns it and can pass it back
	// later to restore it.
	std::swap(provider, provider_slot());
	return provider;
}

QMessageBox::StandardButton ShowStandardBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
					    const QString &text, const QList<QMessageBox::StandardButton> &buttons,
					    QMessageBox::StandardButton defaultButton)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = icon;
	request.title = title;
	request.text = text;
	// The empty text keeps each button's standard label.
	for (QMessageBox::StandardButton button : buttons)
		request.buttons.append({button, QString()});
	// escapeButton keeps the request's own initial value, which is therefore also the answer
	// during shutdown.
	request.defaultButton = defaultButton;
	return GetDialogProvider().ShowMessageBox(request);
}
