// The main window's side of the preview: where the canvas picture sits, switching the preview on
// and off, the placeholder's menu, the three scaling modes, the overflow settings, and the redraw
// of every display the main window draws.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/vuk.h"
#include "main-window/studio/projector-monitor-names.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <cmath>

// Decides where the canvas picture sits in the preview widget and how large it is. ResizePreview
// turns the preview's scaling mode and amount into previewScale, previewX and previewY, which
// RenderMain reads when it draws. The three scaling slots do not place anything themselves: they
// set the mode and amount on the preview, then emit DisplayResized. Switching the preview off
// disables its display and shows a placeholder whose menu can switch it on again.
void VUKBasic::ConnectPreviewDrawing()
{
	connect(ui->preview, &VUKQTDisplay::DisplayCreated, this, [this](VUKQTDisplay *display) {
		// The callback needs the display, so it is added on DisplayCreated. The window goes along
		// as the data pointer, which RenderMain casts back.
		vuk_display_add_draw_callback(display->GetDisplay(), VUKBasic::RenderMain, this);
		vuk_video_info ovi = {};
		if (vuk_get_video_info(&ovi))
			ResizePreview(ovi.base_width, ovi.base_height);
	});
}

void VUKBasic::ResizePreview(uint32_t cx, uint32_t cy)
{
	// A canvas without a size leaves the former placement as it was.
	if (cx == 0 || cy == 0)
		return;
	VUKBasicPreview *preview = ui->preview;
	const double ratio = preview->devicePixelRatioF();
	PreviewPlacement placement;
	if (preview->IsFixedScaling()) {
		previewScale = preview->GetScalingAmount();
		// Clamping comes before the offset is read, so the placement uses a scroll position within
		// the limits for this widget size.
		preview->ClampScrollingOffsets();
		placement = FixedPreview(preview->size(), ratio, cx, cy, previewScale, preview->GetScrollOffset());
	} else {
		placement = FitPreview(preview->size(), ratio, cx, cy);
	}
	previewScale = placement.scale;
	// In window mode this hands the fitted scale to the preview, whose level follows it; the first
	// zoom step then starts from the size on screen.
	preview->SetScalingAmount(previewScale);
	previewX = placement.x;
	previewY = placement.y;
	preview->Redraw();
}

void VUKBasic::RedrawPreviews()
{
	ui->preview->Redraw();
	if (program)
		program->Redraw();
	// The list may hold projectors that are already gone; their QPointer has become null by then.
	for (const QPointer<VUKProjector> &projector : projectors)
		if (projector)
			projector->Redraw();
}

void VUKBasic::EnablePreviewDisplay(bool enable)
{
	// The display and the two widgets change together, so the placeholder shows exactly when the
	// display is off. previewEnabled is not touched here; TogglePreview keeps it.
	vuk_display_set_enabled(ui->preview->GetDisplay(), enable);
	ui->previewContainer->setVisible(enable);
	ui->previewDisabledWidget->setVisible(!enable);
}

void VUKBasic::TogglePreview()
{
	previewEnabled = !previewEnabled;
	EnablePreviewDisplay(previewEnabled);
}

void VUKBasic::FillProjectorMonitorMenu(QMenu *menu, VUKBasic *target, void (VUKBasic::*slot)())
{
	const QStringList names = GetProjectorMonitorNames();
	for (int i = 0; i < names.size(); i++) {
		QAction *action = menu->addAction(names[i]);
		connect(action, &QAction::triggered, target, slot);
		// The slot takes no arguments, so the monitor's index travels as a property of the action,
		// in the order of the names.
		action->setProperty("monitor", i);
	}
}

void VUKBasic::on_previewDisabledWidget_customContextMenuRequested()
{
	delete previewProjector;

	QMenu popup(this);
	QAction *enable = popup.addAction(LocaleString("Basic.Main.PreviewConextMenu.Enable"));
	enable->setCheckable(true);
	// The tick shows the display's actual state, and choosing the entry flips previewEnabled.
	enable->setChecked(vuk_display_enabled(ui->preview->GetDisplay()));
	connect(enable, &QAction::triggered, this, &VUKBasic::TogglePreview);

	previewProjector = new QMenu(LocaleString("Projector.Open.Preview"), &popup);
	FillProjectorMonitorMenu(previewProjector, this, &VUKBasic::OpenPreviewProjector);
	previewProjector->addSeparator();
	connect(previewProjector->addAction(LocaleString("Projector.Window")), &QAction::triggered, this,
		&VUKBasic::OpenPreviewWindow);
	popup.addMenu(previewProjector);
	// exec returns only once the menu has closed, so the popup on the stack and the submenu it
	// owns live as long as they are needed.
	popup.exec(QCursor::pos());
}

void VUKBasic::on_scalingMenu_aboutToShow()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	ui->actionScaleCanvas->setText(
		LocaleString("Basic.MainMenu.Edit.Scale.Canvas").arg(ovi.base_width).arg(ovi.base_height));
	ui->actionScaleOutput->setText(
		LocaleString("Basic.MainMenu.Edit.Scale.Output").arg(ovi.output_width).arg(ovi.output_height));
	// With equal sizes the output entry would repeat the canvas entry, so it is hidden.
	ui->actionScaleOutput->setVisible(ovi.output_width != ovi.base_width || ovi.output_height != ovi.base_height);

	VUKBasicPreview *preview = ui->preview;
	const bool fixed = preview->IsFixedScaling();
	const float amount = preview->GetScalingAmount();
	ui->actionScaleWindow->setChecked(!fixed);
	ui->actionScaleCanvas->setChecked(fixed && amount == 1.0f);
	// The exact comparison relies on setPreviewScalingOutput storing the same quotient; for 1280
	// over 1920 both sides are the same float near 0.667. Change the two together.
	ui->actionScaleOutput->setChecked(fixed && amount == float(ovi.output_width) / float(ovi.base_width));
}

void VUKBasic::setPreviewScalingWindow()
{
	VUKBasicPreview *preview = ui->preview;
	preview->SetFixedScaling(false);
	// A fitted picture has nothing to scroll, and a zero offset stays zero when SetScalingAmount
	// rescales it.
	preview->SetScrollOffset(Vec2(0.0f, 0.0f));
	emit preview->DisplayResized();
}

void VUKBasic::setPreviewScalingCanvas()
{
	VUKBasicPreview *preview = ui->preview;
	preview->SetFixedScaling(true);
	// Level 0 belongs to an amount of 1, one canvas pixel per device pixel, as in
	// ResetScalingLevel.
	preview->SetScalingLevelAndAmount(0, 1.0f);
	emit preview->DisplayResized();
}

void VUKBasic::setPreviewScalingOutput()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	VUKBasicPreview *preview = ui->preview;
	preview->SetFixedScaling(true);
	const float amount = ovi.base_width ? float(ovi.output_width) / float(ovi.base_width) : 1.0f;
	// The exact amount is kept even when it lies between two zoom levels; the level only says
	// where the next zoom step starts. The clamp is needed here because SetScalingLevelAndAmount
	// takes the level unchecked.
	const int level = std::clamp(ScalingLevelOfAmount(amount), PreviewMinScalingLevel, PreviewMaxScalingLevel);
	preview->SetScalingLevelAndAmount(level, amount);
	emit preview->DisplayResized();
}

void VUKBasic::PreviewScalingModeChanged(int value)
{
	// 0 fits the window, 1 shows the canvas size, 2 the output size; other values leave the mode
	// alone.
	switch (value) {
	case 0:
		setPreviewScalingWindow();
		break;
	case 1:
		setPreviewScalingCanvas();
		break;
	case 2:
		setPreviewScalingOutput();
		break;
	default:
		break;
	}
}

void VUKBasic::UpdatePreviewOverflowSettings()
{
	config_t *user = App()->GetUserConfig();
	ui->preview->SetOverflowFlags(config_get_bool(user, "BasicWindow", "OverflowHidden"),
				      config_get_bool(user, "BasicWindow", "OverflowSelectionHidden"),
				      config_get_bool(user, "BasicWindow", "OverflowAlwaysVisible"));
}
