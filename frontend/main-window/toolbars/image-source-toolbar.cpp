// The image source's file, chosen with the open-file dialog that its path property describes.
#include "main-window/toolbars/image-source-toolbar.hpp"

#include "common/dialog-provider.hpp"
#include "main-window/toolbars/capture-modules.hpp"

#include "libvuk/vuk-modules.h"

#include "ui_ImageSourceToolbar.h"

// Shows the image's file path and replaces it through an open-file dialog. The constructor loads
// the path label from the settings; a click builds the dialog request from the "file" property and
// the shown path, then updates the label and sends the new path through ApplyEdit. The label is
// thus also the start point of the next dialog.
ImageSourceToolbar::ImageSourceToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::ImageSourceToolbar>())
{
	ui->setupUi(this);
	if (vuk_module *module = vuk_get_module(ImageModule))
		ui->pathLabel->setText(QString::fromUtf8(vuk_module_get_locale_text(module, "File")));
	VUKDataAutoRelease settings = vuk_source_get_settings(source_);
	ui->path->setText(QString::fromUtf8(vuk_data_get_string(settings, "file")));
}

ImageSourceToolbar::~ImageSourceToolbar() = default;

void ImageSourceToolbar::on_browse_clicked()
{
	// Held until the end of the click, so the source outlives the dialog.
	VUKSource image = GetSource();
	if (!image)
		return;
	vuk_property *file = vuk_properties_get(properties.get(), "file");
	OpenFileChooserRequest request;
	request.parent = this;
	request.caption = QString::fromUtf8(vuk_property_description(file));
	request.filter = QString::fromUtf8(vuk_property_path_filter(file));
	// The dialog starts at the current file, or at the property's default path while none is set.
	request.startPath =
		ui->path->text().isEmpty() ? QString::fromUtf8(vuk_property_path_default_path(file)) : ui->path->text();
	const QString chosen = GetDialogProvider().ShowOpenFileChooser(request);
	// An empty result leaves both the label and the setting as they were.
	if (chosen.isEmpty())
		return;
	ui->path->setText(chosen);

	VUKDataAutoRelease changes = vuk_data_create();
	vuk_data_set_string(changes, "file", chosen.toUtf8().constData());
	ApplyEdit(image, changes);
}
