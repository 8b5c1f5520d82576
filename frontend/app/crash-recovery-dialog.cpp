// The crash recovery box through the dialog seam.
#include "app/crash-recovery-dialog.hpp"

#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "libvuk/util/base.h"

// Builds one message box request, shows it through the dialog provider and turns the pressed
// button and the optional check box into a CrashRecoveryChoice. The call returns only with the
// user's answer.
CrashRecoveryChoice ShowCrashRecoveryDialog(bool offerReport)
{
	blog(LOG_WARNING, "Crash or unclean shutdown detected");

	bool sendReport = false;
	MessageBoxRequest request;
	request.icon = QMessageBox::Warning;
	request.title = LookupQText("CrashHandling.Dialog.Title");
	request.text = LookupQText("CrashHandling.Labels.Text");
	if (offerReport) {
		request.informativeText = LookupQText("CrashHandling.Labels.PrivacyNotice");
		request.checkBoxText = LookupQText("CrashHandling.Checkbox.SendReport");
		// The box reports the tick through this pointer, so the local variable must live until
		// ShowMessageBox has returned and is read only afterwards.
		request.checkBoxChecked = &sendReport;
	}
	// Ok and Cancel carry the accept and reject roles.
	request.buttons = {{QMessageBox::Ok, LookupQText("CrashHandling.Buttons.LaunchSafe")},
			   {QMessageBox::Cancel, LookupQText("CrashHandling.Buttons.LaunchNormal")}};
	request.defaultButton = QMessageBox::Cancel;

	CrashRecoveryChoice choice;
	// Only Ok selects safe mode; any other result counts as a normal launch, which is also the
	// default button.
	choice.launchSafe = GetDialogProvider().ShowMessageBox(request) == QMessageBox::Ok;
	if (choice.launchSafe)
		blog(LOG_INFO, "[Safe Mode] Safe mode launch selected, loading third-party plugins is disabled");
	else
		blog(LOG_WARNING, "[Safe Mode] Normal launch selected, loading third-party plugins is enabled");
	if (offerReport && sendReport) {
		blog(LOG_INFO, "User selected to send crash report");
		choice.sendReport = true;
	}
	return choice;
}
