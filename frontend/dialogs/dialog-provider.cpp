// The production provider of modal boxes and the seam's one slot.
#include "dialogs/dialog-provider.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

namespace {

// Turns a request into a QMessageBox, runs it modally and returns the button chosen. Callers reach
// the provider through one owning slot, which is filled with this class on first use and exchanged
// by SetDialogProvider.
class QtDialogProvider final : public DialogProvider {
      public:
	QMessageBox::StandardButton ShowMessageBox(const MessageBoxRequest &request) override
	{
		QMessageBox box(request.icon, request.title, request.text, QMessageBox::NoButton, request.parent);
		box.setTextFormat(request.textFormat);
		if (!request.informativeText.isEmpty())
			box.setInformativeText(request.informativeText);
		QCheckBox *check = nullptr;
		if (!request.checkBoxText.isEmpty() && request.checkBoxChecked) {
			check = new QCheckBox(request.checkBoxText, &box);
			check->setChecked(*request.checkBoxChecked);
			box.setCheckBox(check);
		}
		for (const MessageBoxButton &button : request.buttons) {
			QPushButton *added = box.addButton(button.id);
			if (!button.text.isEmpty())
				added->setText(button.text);
		}
		if (request.defaultButton != QMessageBox::NoButton)
			box.setDefaultButton(request.defaultButton);
		box.exec();
		// The box owns the check box, so its state is read before the box leaves scope. It is
		// written back whichever button ended the dialog.
		if (check)
			*request.checkBoxChecked = check->isChecked();
		QAbstractButton *clicked = box.clickedButton();
		return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
	}
};

std::unique_ptr<DialogProvider> &provider_slot()
{
	static std::unique_ptr<DialogProvider> provider = std::make_unique<QtDialogProvider>();
	return provider;
}

} // namespace

DialogProvider &GetDialogProvider()
{
	return *provider_slot();
}

std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider)
{
	if (!provider)
		provider = std::make_unique<QtDialogProvider>();
	// After the swap the local holds the previous provider and hands it to the caller. A reference
	// taken earlier from GetDialogProvider lasts only as long as that object.
	std::swap(provider, provider_slot());
	return provider;
}
