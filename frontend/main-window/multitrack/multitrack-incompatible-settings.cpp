// The profile settings that a multitrack stream cannot run with: the user turns them off for this
// stream, for good, or cancels the start.
#include "main-window/multitrack/multitrack-video-output.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"

// Gathers the clashing settings into a list of names and a list of where to find them, asks the
// user about both in one dialog and turns the answer into a go or no-go. Dynamic bitrate is the
// one setting checked; when it is off, nothing is listed and the start goes on without a dialog.
// Going on clears the caller's flag, and cancelling also gives up the objects held for the stream
// and its dump.
bool MultitrackVideoOutput::HandleIncompatibleSettings(QWidget *parent, config_t *config, vuk_service *service,
						       bool &useDynamicBitrate)
{
	QString settingsList;
	QString settingsLocations;
	std::string names;
	int counter = 1;
	if (useDynamicBitrate) {
		settingsList += QString(" %1. %2\n")
					.arg(counter)
					.arg(LocaleString("Basic.Settings.Output.DynamicBitrate.Beta"));
		// The shared counter gives a setting the same number in both lists, so " 1. name" pairs
		// with " 1. [Settings → Advanced → Network]".
		settingsLocations += QString(" %1. [%2 → %3 → %4]\n")
					     .arg(counter)
					     .arg(LocaleString("Settings"), LocaleString("Basic.Settings.Advanced"),
						  LocaleString("Basic.Settings.Advanced.Network"));
		// The log gets the locale key rather than the translated text, so it reads the same in
		// every language.
		names += "Basic.Settings.Output.DynamicBitrate.Beta, ";
		counter++;
	}
	if (settingsList.isEmpty())
		return true;

	VUKDataAutoRelease serviceSettings = vuk_service_get_settings(service);
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Critical;
	request.title = LocaleString("MultitrackVideo.IncompatibleSettings.Title");
	request.text = LocaleString("MultitrackVideo.IncompatibleSettings.Text")
			       .arg(QString::fromUtf8(vuk_data_get_string(serviceSettings, "multitrack_video_name")),
				    settingsList, settingsLocations);
	request.buttons = {
		{QMessageBox::Ignore, LocaleString("MultitrackVideo.IncompatibleSettings.DisableAndStartStreaming"),
		 QMessageBox::AcceptRole},
		{QMessageBox::Apply, LocaleString("MultitrackVideo.IncompatibleSettings.UpdateAndStartStreaming"),
		 QMessageBox::AcceptRole},
		{QMessageBox::Cancel, QString()},
	};
	request.escapeButton = QMessageBox::Cancel;
	const QMessageBox::StandardButton answer = GetDialogProvider().ShowMessageBox(request);

	const char *action = answer == QMessageBox::Ignore  ? "DisableAndStartStreaming"
			     : answer == QMessageBox::Apply ? "UpdateAndStartStreaming"
							    : "cancel";
	blog(LOG_INFO,
	     "MultitrackVideoOutput: attempted to start stream with incompatiblesettings (%s); action taken: %s",
	     names.c_str(), action);

	if (answer == QMessageBox::Ignore || answer == QMessageBox::Apply) {
		useDynamicBitrate = false;
		// Only Apply changes the profile; Ignore leaves the stored value as it is and clears just
		// the caller's flag.
		if (answer == QMessageBox::Apply)
			config_set_bool(config, "Output", "DynamicBitrate", false);
		return true;
	}
	// PrepareStreaming refuses to run while either slot is filled, so a cancelled start has to
	// empty both.
	ReleaseOnUIThread(TakeCurrent());
	ReleaseOnUIThread(TakeCurrentStreamDump());
	return false;
}
