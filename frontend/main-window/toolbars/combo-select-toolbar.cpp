// The list toolbars: each choice of the list is one edit of the bound setting.
#include "main-window/toolbars/combo-select-toolbar.hpp"

#include "main-window/toolbars/capture-modules.hpp"
#include "main-window/toolbars/property-combo.hpp"

#include "libvuk/vuk-modules.h"

#include "ui_DeviceSelectToolbar.h"

// Ties one drop-down list to a list property of the source. Each subclass's Prepare hands a module
// name, a label key and a property key to PrepareFromModule, which labels the list, stores the key
// in boundKey and fills the list. A later choice is applied under that same key, so Prepare has to
// run before the user can choose.
const char *ComboSelectToolbar::boundKey = "";

ComboSelectToolbar::ComboSelectToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::DeviceSelectToolbar>())
{
	ui->setupUi(this);
}

ComboSelectToolbar::~ComboSelectToolbar() = default;

void ComboSelectToolbar::Prepare()
{
	if (VUKSource edited = GetSource())
		LoadPropertyCombo(ui->device, edited, properties.get(), boundKey);
}

void ComboSelectToolbar::PrepareFromModule(const char *moduleName, const char *labelKey, const char *key)
{
	// The form also carries the device toolbar's button, which a list toolbar has no use for; the
	// pointer is cleared so that nothing reaches the deleted widget.
	delete ui->activateButton;
	ui->activateButton = nullptr;

	vuk_module *module = vuk_get_module(moduleName);
	if (!module)
		return;
	ui->deviceLabel->setText(QString::fromUtf8(vuk_module_get_locale_text(module, labelKey)));
	boundKey = key;
	// The qualified call bypasses virtual dispatch; a plain Prepare() would enter the subclass's
	// override, which calls back here without end.
	ComboSelectToolbar::Prepare();
}

void ComboSelectToolbar::on_device_currentIndexChanged(int idx)
{
	ApplyComboChoice(ui->device, idx, boundKey);
}

void AudioCaptureToolbar::Prepare()
{
	PrepareFromModule(AudioCaptureModule, "Device", "device_id");
}

void ApplicationAudioCaptureToolbar::Prepare()
{
	PrepareFromModule(AudioCaptureModule, "Window", "window");
}

void DisplayCaptureToolbar::Prepare()
{
	PrepareFromModule(ScreenCaptureModule, "Monitor", "monitor_id");
}

void WindowCaptureToolbar::Prepare()
{
	PrepareFromModule(ScreenCaptureModule, "WindowCapture.Window", "window");
}
