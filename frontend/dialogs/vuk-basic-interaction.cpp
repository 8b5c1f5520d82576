// The interaction window's forwarding of display input to its source, the mapping of widget
// positions onto the source's pixels, and its fitted live preview.
#include "dialogs/vuk-basic-interaction.hpp"

#include "app/vuk-app.hpp"
#include "dialogs/draw-source-fitted.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/vuk.h"
#include "common/canvas-fit.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasicInteraction.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QString interaction_title(const char *name)
{
	return LocaleString("Basic.InteractionWindow").arg(QString::fromUtf8(name));
}

// The Meta key has no bit: sources never see it.
uint32_t keyboard_modifier_bits(Qt::KeyboardModifiers modifiers)
{
	uint32_t bits = 0;
	if (modifiers & Qt::ShiftModifier)
		bits |= VUKInteractionShift;
	if (modifiers & Qt::ControlModifier)
		bits |= VUKInteractionControl;
	if (modifiers & Qt::AltModifier)
		bits |= VUKInteractionAlt;
	return bits;
}

// Adds the buttons held during the event. Qt leaves the released button out of this set, so a
// release does not report its own button as held.
uint32_t mouse_modifier_bits(const QSinglePointEvent &event)
{
	uint32_t bits = keyboard_modifier_bits(event.modifiers());
	if (event.buttons() & Qt::LeftButton)
		bits |= VUKInteractionLeftButton;
	if (event.buttons() & Qt::MiddleButton)
		bits |= VUKInteractionMiddleButton;
	if (event.buttons() & Qt::RightButton)
		bits |= VUKInteractionRightButton;
	return bits;
}

} // namespace

VUKBasicInteraction::VUKBasicInteraction(QWidget *parent, VUKSource source_)
    : QDialog(parent, Qt::WindowFlags()), ui(std::make_unique<Ui::VUKBasicInteraction>()), source(source_)
{
	signal_handler *handler = vuk_source_get_signal_handler(source);
	removeConnection.Connect(handler, "remove", SourceRemoved, this);
	renameConnection.Connect(handler, "rename", SourceRenamed, this);
	// Built before the form, and installed on the preview once that exists.
	inputFilter.reset(BuildEventFilter());

	config_t *appConfig = App()->GetAppConfig();
	const int cx = int(config_get_int(appConfig, "InteractionWindow", "cx"));
	const int cy = int(config_get_int(appConfig, "InteractionWindow", "cy"));
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);

	// Without tracking, moves arrive only while a button is held, and the source would see no
	// hovering.
	ui->preview->setMouseTracking(true);
	// The preview gets key events only when it can take the focus, here by click or by Tab.
	ui->preview->setFocusPolicy(Qt::StrongFocus);
	ui->preview->installEventFilter(inputFilter.get());
	// Both sides must exceed 400 for the saved size to be used; 800x400 is ignored and the form's
	// own size stays.
	if (cx > 400 && cy > 400)
		resize(cx, cy);
	setWindowTitle(interaction_title(vuk_source_get_name(source)));
	connect(ui->preview, &VUKQTDisplay::DisplayCreated, this,
		[this] { vuk_display_add_draw_callback(ui->preview->GetDisplay(), DrawPreview, this); });
}

VUKBasicInteraction::~VUKBasicInteraction()
{
	// A window destroyed without a close (with the main window) must not be drawn from any more.
	RemoveDrawCallback();
	// The filter's callback points to this window, so it is taken off the preview and deleted
	// while the window's members are still alive.
	ui->preview->removeEventFilter(inputFilter.get());
	inputFilter.reset();
	renameConnection.Disconnect();
	removeConnection.Disconnect();
	source = nullptr;
}

void VUKBasicInteraction::SourceRemoved(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicInteraction *>(data), "close", Qt::AutoConnection);
}

// The name is turned into a title at once, while the signal's parameters are valid; the call that
// sets it may be queued to the window's thread.
void VUKBasicInteraction::SourceRenamed(void *data, calldata *params)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicInteraction *>(data), "setWindowTitle", Qt::AutoConnection,
				  Q_ARG(QString, interaction_title(calldata_string(params, "new_name"))));
}

void VUKBasicInteraction::DrawPreview(void *data, uint32_t cx, uint32_t cy)
{
	DrawSourceFitted(static_cast<VUKBasicInteraction *>(data)->source, cx, cy, true);
}

// Runs on an accepted close and again in the destructor, so a window that is closed and then
// destroyed comes here twice.
void VUKBasicInteraction::RemoveDrawCallback()
{
	vuk_display_remove_draw_callback(ui->preview->GetDisplay(), DrawPreview, this);
}

void VUKBasicInteraction::closeEvent(QCloseEvent *event)
{
	QDialog::closeEvent(event);
	if (!event->isAccepted())
		return;
	// The constructor reads these same keys. A refused close, or destruction without a close,
	// leaves the saved size as it was.
	config_t *appConfig = App()->GetAppConfig();
	config_set_int(appConfig, "InteractionWindow", "cx", width());
	config_set_int(appConfig, "InteractionWindow", "cy", height());
	RemoveDrawCallback();
}

void VUKBasicInteraction::moveEvent(QMoveEvent *event)
{
	// A move can bring the window onto a screen with another color space, so the displays inside
	// it are updated.
	QDialog::moveEvent(event);
	UpdateChildDisplayColorSpaces(this);
}

// Qt gives positions in logical pixels while the picture is fitted in device pixels, so the
// position and the preview's size are both multiplied by the pixel ratio first. At a ratio of 2,
// the position (75, 25) becomes (150, 50).
VUKBasicInteraction::SourcePosition VUKBasicInteraction::MapToSource(QPoint position) const
{
	const float ratio = float(devicePixelRatioF());
	const int mouseX = int(std::round(float(position.x()) * ratio));
	const int mouseY = int(std::round(float(position.y()) * ratio));
	const double displayRatio = ui->preview->devicePixelRatioF();
	const int displayWidth = int(std::round(ui->preview->width() * displayRatio));
	const int displayHeight = int(std::round(ui->preview->height() * displayRatio));

	// A source without a size maps as one pixel, as it is drawn.
	const uint32_t sourceWidth = std::max(vuk_source_get_width(source), 1u);
	const uint32_t sourceHeight = std::max(vuk_source_get_height(source), 1u);
	const CanvasFit fit = FitCanvas(int(sourceWidth), int(sourceHeight), displayWidth, displayHeight);
	SourcePosition mapped;
	// The bars lie either left and right or above and below, so only one axis needs its offset
	// removed. With fit.x 100 and scale 0.5, the device position (150, 50) maps to x (150 - 100) /
	// 0.5 = 100 and y 50 / 0.5 = 100.
	if (fit.x > 0) {
		mapped.x = int(float(mouseX - fit.x) / fit.scale);
		mapped.y = int(float(mouseY) / fit.scale);
	} else {
		mapped.x = int(float(mouseX) / fit.scale);
		mapped.y = int(float(mouseY - fit.y) / fit.scale);
	}
	// The far edges count as inside: with a width of 1920, x = 1920 is still accepted.
	mapped.inside = mapped.x >= 0 && mapped.x <= int(sourceWidth) && mapped.y >= 0 && mapped.y <= int(sourceHeight);
	return mapped;
}

// Returning true consumes the event, and false passes it on to the preview as usual. The caller
// owns the filter, which must not outlive this window because the lambda captures it.
VUKEventFilter *VUKBasicInteraction::BuildEventFilter()
{
	return new VUKEventFilter([this](QObject *, QEvent *event) {
		switch (event->type()) {
		case QEvent::MouseButtonPress:
		case QEvent::MouseButtonRelease:
		case QEvent::MouseButtonDblClick:
			return HandleMouseClick(static_cast<QMouseEvent *>(event));
		case QEvent::MouseMove:
		// Entering is handled as a move, so the source learns the pointer's position at once and
		// not only on the next motion.
		case QEvent::Enter:
		case QEvent::Leave:
			return HandleMouseMove(event);
		case QEvent::Wheel:
			return HandleMouseWheel(static_cast<QWheelEvent *>(event));
		case QEvent::FocusIn:
		case QEvent::FocusOut:
			return HandleFocus(event);
		case QEvent::KeyPress:
		case QEvent::KeyRelease:
			return HandleKey(static_cast<QKeyEvent *>(event));
		default:
			return false;
		}
	});
}

bool VUKBasicInteraction::HandleMouseClick(QMouseEvent *event)
{
	vuk_mouse_event mouse = {};
	mouse.modifiers = mouse_modifier_bits(*event);
	int32_t button;
	switch (event->button()) {
	case Qt::LeftButton:
		button = VUKMouseLeft;
		break;
	case Qt::RightButton:
		button = VUKMouseRight;
		break;
	case Qt::MiddleButton:
		button = VUKMouseMiddle;
		break;
	default:
		blog(LOG_WARNING, "unknown button type %d", int(event->button()));
		// Other buttons, such as back and forward, are left to Qt's normal handling.
		return false;
	}
	const bool mouseUp = event->type() == QEvent::MouseButtonRelease;
	// Qt sends press, release, double click, release for a double click, which gives the counts 1,
	// 1, 2, 1.
	const uint32_t clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
	const SourcePosition position = MapToSource(event->position().toPoint());
	mouse.x = position.x;
	mouse.y = position.y;
	// A press outside the picture is dropped, but a release is sent from anywhere. Otherwise a
	// drag that ends in the bars would leave the source believing the button is still down.
	if (mouseUp || position.inside)
		vuk_source_send_mouse_click(source, &mouse, button, mouseUp, clicks);
	return true;
}

bool VUKBasicInteraction::HandleMouseMove(QEvent *event)
{
	// Leaving sends an all-zero record.
	vuk_mouse_event mouse = {};
	bool leave = true;
	if (event->type() != QEvent::Leave) {
		// The cast holds because only moves and enter events get here, and both are single-point
		// events in Qt 6.
		auto *pointer = static_cast<QSinglePointEvent *>(event);
		mouse.modifiers = mouse_modifier_bits(*pointer);
		const SourcePosition position = MapToSource(pointer->position().toPoint());
		mouse.x = position.x;
		mouse.y = position.y;
		// Over the bars the source is told that the pointer has left, though the record still
		// carries the mapped position and the modifiers.
		leave = !position.inside;
	}
	vuk_source_send_mouse_move(source, &mouse, leave);
	return true;
}

bool VUKBasicInteraction::HandleMouseWheel(QWheelEvent *event)
{
	vuk_mouse_event mouse = {};
	mouse.modifiers = keyboard_modifier_bits(event->modifiers());
	const QPoint pixels = event->pixelDelta();
	const QPoint angles = event->angleDelta();
	// Pixel deltas, where the device gives them, are finer than the wheel's angle steps and are
	// preferred.
	const QPoint delta = pixels.isNull() ? angles : pixels;
	// One event scrolls along one axis only, and the angle decides which. Angles of (0, -120)
	// without pixel deltas give horizontal 0 and vertical -120; any sideways angle makes the
	// vertical part 0.
	const int horizontal = angles.x() != 0 ? delta.x() : 0;
	const int vertical = angles.x() != 0 ? 0 : delta.y();

	const QPointF at = event->position();
	const SourcePosition position = MapToSource(QPoint(int(at.x()), int(at.y())));
	mouse.x = position.x;
	mouse.y = position.y;
	if (position.inside)
		vuk_source_send_mouse_wheel(source, &mouse, horizontal, vertical);
	return true;
}

bool VUKBasicInteraction::HandleFocus(QEvent *event)
{
	vuk_source_send_focus(source, event->type() == QEvent::FocusIn);
	return true;
}

// Consumes the key in every case, so Escape typed into the preview goes to the source and does not
// close the dialog.
bool VUKBasicInteraction::HandleKey(QKeyEvent *event)
{
	// key.text points into this array, so it has to stay alive until the key has been sent.
	QByteArray text = event->text().toUtf8();
	vuk_key_event key = {};
	key.modifiers = keyboard_modifier_bits(event->modifiers());
	// The keypad bit is added for keys only; the shared modifier helper, which mouse events use
	// too, leaves it out.
	if (event->modifiers() & Qt::KeypadModifier)
		key.modifiers |= VUKInteractionKeypad;
	key.text = text.data();
	key.native_modifiers = event->nativeModifiers();
	key.native_scancode = event->nativeScanCode();
	key.native_vkey = event->nativeVirtualKey();
	vuk_source_send_key_click(source, &key, event->type() == QEvent::KeyRelease);
	return true;
}
