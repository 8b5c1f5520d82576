// The preview widget's life, its zoom levels and its scrolling.
#include "main-window/preview/vuk-basic-preview.hpp"

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/image-file.h"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "main-window/main-window-of.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

// Keeps the preview's zoom level, zoom amount and scroll offset in step with each other. A zoom
// step fixes the scaling, changes the level, derives the amount from it and then emits
// DisplayResized. Every change of amount goes through SetScalingAmount, which rescales the offset
// too. ClampScrollingOffsets limits that offset to the present canvas and widget sizes and copies
// it to the scroll bars, whose values have the opposite sign.
VUKBasicPreview::VUKBasicPreview(QWidget *parent, Qt::WindowFlags flags) : VUKQTDisplay(parent, flags)
{
	// Without tracking, Qt sends move events only while a button is held.
	setMouseTracking(true);
}

VUKBasicPreview::~VUKBasicPreview()
{
	EndDeferredGroupResize();
	// These are graphics objects, so they are destroyed inside the graphics context, which is
	// entered only if one exists. solidEffect is left out: it is the core's shared base effect.
	if (overflowTexture || selectionFill || rotationDisc || stripedEffect) {
		vuk_enter_graphics();
		gs_texture_destroy(overflowTexture);
		gs_vertexbuffer_destroy(selectionFill);
		gs_vertexbuffer_destroy(rotationDisc);
		gs_effect_destroy(stripedEffect);
		vuk_leave_graphics();
	}
}

void *VUKBasicPreview::operator new(size_t size)
{
	return bmalloc(size);
}

void VUKBasicPreview::operator delete(void *block)
{
	bfree(block);
}

VUKBasic *VUKBasicPreview::Main() const
{
	return MainWindowOf(this);
}

vuk_scene *VUKBasicPreview::CurrentScene() const
{
	// Null without a main window. The result is a plain pointer; RenderMain holds a source
	// reference for its frame instead.
	VUKBasic *main = Main();
	return main ? main->currentScene.load() : nullptr;
}

void VUKBasicPreview::SetOverflowFlags(bool hidden, bool selectionHidden, bool alwaysVisible)
{
	overflowHidden = hidden;
	overflowSelectionHidden = selectionHidden;
	overflowAlwaysVisible = alwaysVisible;
	Redraw();
}

void VUKBasicPreview::SetDrawEffects(gs_effect *solid, gs_effect *striped)
{
	// The preview takes over the striped effect, which is null if its file was not found, and
	// destroys it in its destructor. The solid one is only borrowed.
	solidEffect = solid;
	stripedEffect = striped;
}

void VUKBasicPreview::SetFixedScaling(bool fixed)
{
	if (fixedScaling == fixed)
		return;
	fixedScaling = fixed;
	emit fixedScalingChanged(fixed);
}

void VUKBasicPreview::SetScalingLevel(int level)
{
	// A step past either end stays at the last level; the amount is then unchanged and
	// scalingChanged is not emitted.
	scalingLevel = std::clamp(level, PreviewMinScalingLevel, PreviewMaxScalingLevel);
	SetScalingAmount(ScalingAmountOfLevel(scalingLevel));
}

void VUKBasicPreview::SetScalingAmount(float amount)
{
	// The picture keeps its scrolled place relative to its new size.
	scrollOffset.x *= amount / scalingAmount;
	// Going from 0.5 to 1.0 turns an offset of 100 into 200. The old amount is the divisor, so
	// this must come before the new one is stored, and an amount of zero must never be stored.
	scrollOffset.y *= amount / scalingAmount;
	if (amount == scalingAmount)
		return;
	scalingAmount = amount;
	emit scalingChanged(amount);
	if (!fixedScaling)
		scalingLevel = ScalingLevelOfAmount(amount);
}

void VUKBasicPreview::SetScalingLevelAndAmount(int level, float amount)
{
	scalingLevel = level;
	SetScalingAmount(amount);
}

void VUKBasicPreview::IncrementScalingLevel()
{
	// The mode has to be fixed first: otherwise SetScalingAmount would work out the level again
	// from the amount.
	SetFixedScaling(true);
	SetScalingLevel(scalingLevel + 1);
	emit DisplayResized();
}

void VUKBasicPreview::DecrementScalingLevel()
{
	SetFixedScaling(true);
	SetScalingLevel(scalingLevel - 1);
	emit DisplayResized();
}

void VUKBasicPreview::ResetScalingLevel()
{
	// Whether the scaling is fixed stays as it was.
	scalingLevel = 0;
	SetScalingAmount(1.0f);
	scrollOffset = Vec2(0.0f, 0.0f);
	emit DisplayResized();
}

void VUKBasicPreview::XScrollBarMoved(int value)
{
	// Moving the bar right moves the picture left: a value of 120 gives an offset of -120.
	scrollOffset.x = float(-value);
	emit DisplayResized();
}

void VUKBasicPreview::YScrollBarMoved(int value)
{
	scrollOffset.y = float(-value);
	emit DisplayResized();
}

void VUKBasicPreview::ClampScrollingOffsets()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	// The offset counts device pixels, so the widget's logical size is converted before it is
	// compared with the scaled canvas.
	const QSize target = DevicePixelSize(size(), devicePixelRatioF());
	const vec2 limit = ScrollLimit(
		target, Vec2(float(ovi.base_width) * scalingAmount, float(ovi.base_height) * scalingAmount));
	scrollOffset.x = std::clamp(scrollOffset.x, -limit.x, limit.x);
	scrollOffset.y = std::clamp(scrollOffset.y, -limit.y, limit.y);

	VUKBasic *main = Main();
	if (!main)
		return;
	const float pageScale = std::min(1.0f, scalingAmount);
	auto place = [pageScale](QScrollBar *bar, float limit, int targetSide, float offset) {
		if (!bar->isVisible())
			return;
		// Setting the bar from code must not be reported as a move by the user.
		QSignalBlocker blocker(bar);
		// The range comes before the value, since Qt cuts a value to the range in force.
		bar->setRange(int(-limit), int(limit));
		// Below full size a page grows: 800 pixels at a scale of 0.5 give a step of 1600. Above
		// full size it stays at 800.
		bar->setPageStep(int(float(targetSide) / pageScale));
		bar->setValue(int(-offset));
	};
	place(main->ui->previewXScrollBar, limit.x, target.width(), scrollOffset.x);
	place(main->ui->previewYScrollBar, limit.y, target.height(), scrollOffset.y);
}
