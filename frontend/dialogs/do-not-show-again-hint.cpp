// The hint box with its "Do not show again" check box.
#include "dialogs/do-not-show-again-hint.hpp"

#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/main-window-host.hpp"

#include <QWidget>

// Shows a modal hint through the dialog provider and sets the flag in the user configuration if
// the box was ticked. The flag is not read first, so the caller decides whether the hint is due.
void ShowDoNotShowAgainHint(const char *generalFlag, const QString &title, const QString &text)
{
	VUKApp *app = App();
	if (!app)
		return;
	bool doNotShowAgain = false;
	MessageBoxRequest request;
	request.parent = ProgramHost<QWidget>();
	request.icon = QMessageBox::Information;
	request.title = title;
	request.text = text;
	request.buttons = {{QMessageBox::Ok, QString()}};
	request.defaultButton = QMessageBox::Ok;
	request.checkBoxText = LocaleString("DoNotShowAgain");
	request.checkBoxChecked = &doNotShowAgain;
	GetDialogProvider().ShowMessageBox(request);
	// Unticked, the configuration is neither changed nor saved.
	if (doNotShowAgain) {
		config_t *user = app->GetUserConfig();
		config_set_bool(user, "General", generalFlag, true);
		config_save_safe(user, "tmp", nullptr);
	}
}
