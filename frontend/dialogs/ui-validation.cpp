// The pre-start checks, through the dialog seam.
#include "dialogs/ui-validation.hpp"

#include "dialogs/dialog-provider.hpp"
#include "dialogs/locale-string.hpp"
#include "libvuk/vuk.h"

#include <QWidget>

namespace {

// Lets a start go ahead at once when some source can give video, and otherwise puts a yes-or-no
// question. The enumeration calls the counter for each source with a pointer to the caller's
// total, and the counter returns true so that the walk continues to the end.
bool count_video_source(void *param, vuk_source *source)
{
	if (vuk_source_get_output_flags(source) & VUK_SOURCE_VIDEO)
		++*static_cast<int *>(param);
	return true;
}

} // namespace

bool UIValidation::ConfirmNoSources(QWidget *parent)
{
	int videoSources = 0;
	vuk_enum_sources(count_video_source, &videoSources);
	// Without a visible parent there is nobody to ask, which counts as consent.
	if (videoSources > 0 || !parent || !parent->isVisible())
		return true;

	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("NoSources.Title");
	request.text = LocaleString("NoSources.Text") + "\n\n" + LocaleString("NoSources.Text.AddSource");
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	// Only an explicit Yes goes on; any other result stops the start.
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}
