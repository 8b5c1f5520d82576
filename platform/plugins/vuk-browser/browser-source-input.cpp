// Input from the Interact window for a browser source's page. The callbacks come from the front
// end's thread, so each event is copied and queued to the GUI thread, where it is built as Qt's
// input event and sent to the widget that the engine draws the page in and takes input through.
#include "browser-source-input.hpp"

#include "browser-source-key-map.hpp"
#include "browser-source-page.hpp"
#include "browser-source.hpp"

#include "libvuk/util/platform.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <functional>

namespace {

// The bits of the records' modifiers field, as the Interact window sets them.
enum interaction_bits : uint32_t {
	shift_bit = 0x2,
	control_bit = 0x4,
	alt_bit = 0x8,
	left_button_bit = 0x10,
	middle_button_bit = 0x20,
	right_button_bit = 0x40,
	keypad_bit = 0x200,
};

Qt::KeyboardModifiers keyboard_modifiers(uint32_t bits)
{
	Qt::KeyboardModifiers modifiers;
	modifiers.setFlag(Qt::ShiftModifier, bits & shift_bit);
	modifiers.setFlag(Qt::ControlModifier, bits & control_bit);
	modifiers.setFlag(Qt::AltModifier, bits & alt_bit);
	modifiers.setFlag(Qt::KeypadModifier, bits & keypad_bit);
	return modifiers;
}

Qt::MouseButtons held_buttons(uint32_t bits)
{
	Qt::MouseButtons buttons;
	buttons.setFlag(Qt::LeftButton, bits & left_button_bit);
	buttons.setFlag(Qt::MiddleButton, bits & middle_button_bit);
	buttons.setFlag(Qt::RightButton, bits & right_button_bit);
	return buttons;
}

// The record's button type: 0 left, 1 middle, 2 right.
Qt::MouseButton button_of(int32_t type)
{
	switch (type) {
	case 0:
		return Qt::LeftButton;
	case 1:
		return Qt::MiddleButton;
	case 2:
		return Qt::RightButton;
	default:
		return Qt::NoButton;
	}
}

// The engine counts clicks by the time between presses, so every event carries the time it is sent.
void send_timed(QWidget *receiver, QInputEvent &event)
{
	event.setTimestamp(os_gettime_ns() / 1000000);
	QCoreApplication::sendEvent(receiver, &event);
}

void with_receiver(void *data, std::function<void(QWidget *)> deliver)
{
	queue_to_browser_source_page(data, [deliver = std::move(deliver)](BrowserSourcePage &page) {
		if (QWidget *receiver = page.InputReceiver())
			deliver(receiver);
	});
}

QPointF page_position(const vuk_mouse_event &event)
{
	return QPointF(event.x, event.y);
}

void browser_source_mouse_click(void *data, const vuk_mouse_event *event, int32_t type, bool mouse_up,
				uint32_t click_count)
{
	const Qt::MouseButton button = button_of(type);
	if (button == Qt::NoButton)
		return;
	const vuk_mouse_event mouse = *event;
	with_receiver(data, [mouse, button, mouse_up, click_count](QWidget *receiver) {
		// A widget's second press of a double click comes as the double click itself.
		const QEvent::Type kind = mouse_up           ? QEvent::MouseButtonRelease
					  : click_count >= 2 ? QEvent::MouseButtonDblClick
							     : QEvent::MouseButtonPress;
		Qt::MouseButtons buttons = held_buttons(mouse.modifiers);
		buttons.setFlag(button, !mouse_up);
		const QPointF at = page_position(mouse);
		QMouseEvent click(kind, at, receiver->mapToGlobal(at), button, buttons,
				  keyboard_modifiers(mouse.modifiers));
		send_timed(receiver, click);
	});
}

void browser_source_mouse_move(void *data, const vuk_mouse_event *event, bool mouse_leave)
{
	const vuk_mouse_event mouse = *event;
	with_receiver(data, [mouse, mouse_leave](QWidget *receiver) {
		if (mouse_leave) {
			QEvent leave(QEvent::Leave);
			QCoreApplication::sendEvent(receiver, &leave);
			return;
		}
		const QPointF at = page_position(mouse);
		QMouseEvent move(QEvent::MouseMove, at, receiver->mapToGlobal(at), Qt::NoButton,
				 held_buttons(mouse.modifiers), keyboard_modifiers(mouse.modifiers));
		send_timed(receiver, move);
	});
}

// The deltas are taken as the wheel's angle in eighths of a degree; the Interact window passes a
// touchpad's pixels the same way, which scroll alike.
void browser_source_mouse_wheel(void *data, const vuk_mouse_event *event, int x_delta, int y_delta)
{
	const vuk_mouse_event mouse = *event;
	with_receiver(data, [mouse, x_delta, y_delta](QWidget *receiver) {
		const QPointF at = page_position(mouse);
		QWheelEvent wheel(at, receiver->mapToGlobal(at), QPoint(), QPoint(x_delta, y_delta),
				  held_buttons(mouse.modifiers), keyboard_modifiers(mouse.modifiers), Qt::NoScrollPhase,
				  false);
		send_timed(receiver, wheel);
	});
}

void browser_source_focus(void *data, bool focus)
{
	with_receiver(data, [focus](QWidget *receiver) {
		QFocusEvent change(focus ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
		QCoreApplication::sendEvent(receiver, &change);
	});
}

void browser_source_key_click(void *data, const vuk_key_event *event, bool key_up)
{
	// The text belongs to the caller and lives only for the call.
	const QString text = event->text ? QString::fromUtf8(event->text) : QString();
	vuk_key_event key = *event;
	key.text = nullptr;
	with_receiver(data, [key, text, key_up](QWidget *receiver) {
		QKeyEvent stroke(key_up ? QEvent::KeyRelease : QEvent::KeyPress, qt_key_for(key.native_vkey, text),
				 keyboard_modifiers(key.modifiers), key.native_scancode, key.native_vkey,
				 key.native_modifiers, text);
		send_timed(receiver, stroke);
	});
}

} // namespace

void add_browser_source_input(vuk_source_info &info)
{
	info.output_flags |= VUK_SOURCE_INTERACTION;
	info.mouse_click = browser_source_mouse_click;
	info.mouse_move = browser_source_mouse_move;
	info.mouse_wheel = browser_source_mouse_wheel;
	info.focus = browser_source_focus;
	info.key_click = browser_source_key_click;
}
