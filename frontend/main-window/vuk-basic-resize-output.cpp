// Sizing the canvas and the output to the selected source, after the user confirms.
#include "main-window/vuk-basic.hpp"

#include "dialogs/dialog-provider.hpp"
#include "dialogs/locale-string.hpp"
#include "libvuk/vuk.h"

#include <QMessageBox>

namespace {

// Asks through the dialog provider rather than opening a box directly; any answer other than Yes
// counts as a refusal.
bool ConfirmResizeToSource(QWidget *parent)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Warning;
	request.title = LocaleString("ResizeOutputSizeOfSource");
	request.text = LocaleString("ResizeOutputSizeOfSource.Text") + "\n\n" +
		       LocaleString("ResizeOutputSizeOfSource.Continue");
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

} // namespace

void VUKBasic::ResizeOutputSizeOfSource()
{
	// Checked before the question, so the user is not asked to confirm a resize that would then be
	// refused.
	if (vuk_video_active())
		return;
	if (!ConfirmResizeToSource(this))
		return;
	// The selection is read after the dialog closes, so the size comes from the item that is
	// current at that moment.
	const VUKSource source = vuk_sceneitem_get_source(GetCurrentSceneItem());
	if (!source)
		return;
	// Encoders want widths in fours and heights in twos.
	const uint32_t width = (vuk_source_get_width(source) + 3) / 4 * 4;
	// Both sizes round up, never down: a 1366x767 source gives 1368x768, while 1920x1080 stays as
	// it is.
	const uint32_t height = (vuk_source_get_height(source) + 1) / 2 * 2;
	config_t *profile = Config();
	config_set_uint(profile, "Video", "BaseCX", width);
	config_set_uint(profile, "Video", "BaseCY", height);
	config_set_uint(profile, "Video", "OutputCX", width);
	config_set_uint(profile, "Video", "OutputCY", height);
	// Runs after base and output sizes are all stored, so the reset does not meet a half-changed
	// pair. Fitting the item comes last because it depends on the new canvas.
	ResetVideo();
	config_save_safe(profile, "tmp", nullptr);
	on_actionFitToScreen_triggered();
}
