// The pre-start checks, through the dialog seam.
#include "common/ui-validation.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/vuk.h"

#include <QWidget>

#include <cstring>

namespace {

// Decides whether a start may go ahead, by counting the sources that give video and by asking the
// service whether it can connect. Where something is lacking, a request is filled in and shown
// through the dialog provider, and the button pressed becomes the result. This callback adds to
// the counter that ConfirmNoSources passes as its parameter.
bool count_video_source(void *param, vuk_source *source)
{
	if (vuk_source_get_output_flags(source) & VUK_SOURCE_VIDEO)
		++*static_cast<int *>(param);
	return true;
}

// Null and empty text both count as missing.
bool present(const char *item)
{
	return item && *item;
}

// A custom server always lacks its address first; other services name what is missing.
const char *missing_setting_key(vuk_service *service)
{
	const char *type = vuk_service_get_type(service);
	const bool has_url = present(vuk_service_get_connect_info(service, 0));
	const bool has_key = present(vuk_service_get_connect_info(service, 2));
	if (type && strcmp(type, "rtmp_custom") == 0)
		return "Basic.Settings.Stream.MissingUrl";
	// An address without a key names the key, a key without an address names the address, and
	// neither names both.
	if (has_url && !has_key)
		return "Basic.Settings.Stream.MissingStreamKey";
	if (has_key)
		return "Basic.Settings.Stream.MissingUrl";
	return "Basic.Settings.Stream.MissingUrlAndApiKey";
}

} // namespace

bool UIValidation::ConfirmNoSources(QWidget *parent)
{
	int videoSources = 0;
	vuk_enum_sources(count_video_source, &videoSources);
	if (videoSources > 0 || !parent || !parent->isVisible())
		return true;

	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("NoSources.Title");
	request.text = LocaleString("NoSources.Text") + "\n\n" + LocaleString("NoSources.Text.AddSource");
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	// An answer other than Yes stops the start.
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

StreamSettingsCheck UIValidation::ConfirmStreamSettings(QWidget *parent, vuk_service *service)
{
	if (vuk_service_can_try_to_connect(service)) {
		// This path returns before the release below the dialog, so it gives back the reference
		// itself.
		vuk_service_release(service);
		return StreamSettingsCheck::ContinueStart;
	}

	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Warning;
	request.title = LocaleString("Basic.Settings.Stream.MissingSettingAlert");
	request.text = LocaleString(missing_setting_key(service));
	// Both buttons take the no role; the ids only tell them apart in the answer.
	request.buttons = {
		{QMessageBox::Open, LocaleString("Basic.Settings.Stream.StreamSettingsWarning"), QMessageBox::NoRole},
		{QMessageBox::Cancel, LocaleString("Cancel"), QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Open;
	// Escape counts as Cancel, so dismissing the box that way does not start the stream.
	request.escapeButton = QMessageBox::Cancel;
	const QMessageBox::StandardButton answer = GetDialogProvider().ShowMessageBox(request);
	// Released only after the dialog, since missing_setting_key reads the service to choose the
	// text.
	vuk_service_release(service);

	if (answer == QMessageBox::Open)
		return StreamSettingsCheck::OpenStreamSettings;
	if (answer == QMessageBox::Cancel)
		return StreamSettingsCheck::CancelStart;
	// An answer that is neither button, such as NoButton, lets the start go on.
	return StreamSettingsCheck::ContinueStart;
}
