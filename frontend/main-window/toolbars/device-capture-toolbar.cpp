// Activating a capture device through its "activate" procedure; no undo entry, as the state is the
// device's, not a setting the user edits here.
#include "main-window/toolbars/device-capture-toolbar.hpp"

#include "main-window/toolbars/capture-modules.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk-modules.h"

#include "ui_DeviceSelectToolbar.h"

DeviceCaptureToolbar::DeviceCaptureToolbar(QWidget *parent, VUKSource source_)
    : QWidget(parent), ui(std::make_unique<Ui::DeviceSelectToolbar>())
{
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(source_);
	source = weak.Get();

	ui->setupUi(this);
	delete ui->deviceLabel;
	delete ui->device;
	ui->deviceLabel = nullptr;
	ui->device = nullptr;

	VUKDataAutoRelease settings = vuk_source_get_settings(source_);
	active = vuk_data_get_bool(settings, "active");

	if (vuk_module *module = vuk_get_module(VideoDeviceModule)) {
		activateText = QString::fromUtf8(vuk_module_get_locale_text(module, "Activate"));
		deactivateText = QString::fromUtf8(vuk_module_get_locale_text(module, "Deactivate"));
		ShowCaption();
	}
}

DeviceCaptureToolbar::~DeviceCaptureToolbar() = default;

void DeviceCaptureToolbar::ShowCaption()
{
	// Without the device module's texts the form's own caption stays.
	if (activateText.isEmpty() && deactivateText.isEmpty())
		return;
	ui->activateButton->setText(active ? deactivateText : activateText);
}

void DeviceCaptureToolbar::on_activateButton_clicked()
{
	VUKSourceAutoRelease device = vuk_weak_source_get_source(source);
	if (!device)
		return;
	VUKDataAutoRelease settings = vuk_source_get_settings(device);
	const bool now = vuk_data_get_bool(settings, "active");

	const bool was = active;
	active = !was;
	ShowCaption();

	// When the device changed elsewhere the click only brings the caption back in line.
	if (now != was)
		return;
	calldata_t params = {};
	calldata_set_bool(&params, "active", active);
	proc_handler_call(vuk_source_get_proc_handler(device), "activate", &params);
	calldata_free(&params);
}
