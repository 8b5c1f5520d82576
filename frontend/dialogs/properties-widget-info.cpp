// The single change path of the properties view's rows, and the settle step that tells the owner
// once a burst of edits has ended.
#include "dialogs/properties-widget-info.hpp"

#include "dialogs/vuk-properties-view.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

// Carries a row's edits from its widget into the view's settings and on to the owner.
// ControlChanged stores the value, restarts the settle timer, runs the live update, emits Changed
// and then asks the property's modified callback whether the view must refresh. When the timer
// runs out, Settle passes the deferred callback the settings from before the burst and the current
// ones. changePending marks a running burst and decides when a new snapshot and timer are made.
// The view must outlive the controller, as even the destructor may call Settle.
WidgetInfo::WidgetInfo(VUKPropertiesView *view_, vuk_property *property_, QWidget *widget_)
    : view(view_), property(property_), widget(widget_)
{
}

WidgetInfo::~WidgetInfo()
{
	// A burst still running is delivered now, before its rows disappear.
	if (settleTimer) {
		settleTimer->stop();
		// Emitting the signal directly runs Settle before this call returns, while the snapshot it
		// reads still exists.
		QMetaObject::invokeMethod(settleTimer, "timeout", Qt::DirectConnection);
		if (settleTimer)
			settleTimer->deleteLater();
	}
	vuk_data_release(settingsBefore);
}

void WidgetInfo::ControlChanged()
{
	const char *name = vuk_property_name(property);
	const vuk_property_type type = vuk_property_get_type(property);
	vuk_data *settings = view->settingsData;

	// The first edit of a burst alone takes the snapshot, before the switch stores anything.
	// Typing "abc" quickly into a text row thus reports the text from before the "a".
	if (!changePending) {
		vuk_data_release(settingsBefore);
		settingsBefore = vuk_data_create();
		vuk_data_apply(settingsBefore, settings);
	}

	// The casts rely on the row builders having passed the matching widget type. A case that
	// breaks goes on to the notifications; one that returns, such as a cancelled chooser, skips
	// them and starts no burst.
	switch (type) {
	case VUK_PROPERTY_INVALID:
		return;
	case VUK_PROPERTY_BOOL:
		vuk_data_set_bool(settings, name, static_cast<QCheckBox *>(widget)->checkState() == Qt::Checked);
		break;
	case VUK_PROPERTY_INT:
		vuk_data_set_int(settings, name, static_cast<QSpinBox *>(widget)->value());
		break;
	case VUK_PROPERTY_FLOAT:
		vuk_data_set_double(settings, name, static_cast<QDoubleSpinBox *>(widget)->value());
		break;
	case VUK_PROPERTY_TEXT:
		if (vuk_property_text_type(property) == VUK_TEXT_MULTILINE)
			vuk_data_set_string(settings, name,
					    static_cast<QPlainTextEdit *>(widget)->toPlainText().toUtf8().constData());
		else
			vuk_data_set_string(settings, name,
					    static_cast<QLineEdit *>(widget)->text().toUtf8().constData());
		break;
	case VUK_PROPERTY_PATH:
		if (!ChoosePath(name))
			return;
		break;
	case VUK_PROPERTY_LIST:
		StoreListChoice(name);
		break;
	case VUK_PROPERTY_COLOR:
		if (!ChooseColor(name, false))
			return;
		break;
	case VUK_PROPERTY_BUTTON:
		ActivateButton();
		return;
	case VUK_PROPERTY_FONT:
		if (!ChooseFont(name))
			return;
		break;
	// StoreEditableList has already written the array before calling here.
	case VUK_PROPERTY_EDITABLE_LIST:
		break;
	case VUK_PROPERTY_FRAME_RATE:
		if (!StoreFrameRate(name))
			return;
		break;
	case VUK_PROPERTY_GROUP: {
		auto *group = static_cast<QGroupBox *>(widget);
		// A group without a check box counts as switched on.
		vuk_data_set_bool(settings, name, group->isCheckable() ? group->isChecked() : true);
		break;
	}
	case VUK_PROPERTY_COLOR_ALPHA:
		if (!ChooseColor(name, true))
			return;
		break;
	}

	if (!changePending) {
		changePending = true;
		settleTimer = new QTimer(this);
		settleTimer->setSingleShot(true);
		connect(settleTimer, &QTimer::timeout, this, &WidgetInfo::Settle);
		connect(settleTimer, &QTimer::timeout, settleTimer, &QObject::deleteLater);
	}
	if (settleTimer) {
		// Each edit starts the wait anew: edits at 0, 300 and 600 ms settle at 1100 ms.
		settleTimer->stop();
		settleTimer->start(settle_interval_ms);
	} else {
		blog(LOG_DEBUG, "No update timer or no callback!");
	}

	if (view->liveUpdateFn && !view->updatesDeferred) {
		// TargetRef hands over a reference, which has to be released after the callback.
		vuk_object *object = view->TargetRef();
		if (object) {
			view->liveUpdateFn(object, settings);
			vuk_object_release(object);
		}
	}

	emit view->Changed();

	if (vuk_property_modified(property, settings)) {
		view->focusPropertyName = name ? name : "";
		view->QueueRefresh();
	}
}

void WidgetInfo::Settle()
{
	vuk_object *object = view->TargetRef();
	if (!object) {
		// The burst must end even without a target, or the next edit would keep the old snapshot
		// and make no new timer.
		changePending = false;
		return;
	}
	if (view->deferredUpdateFn && !view->updatesDeferred)
		view->deferredUpdateFn(object, settingsBefore, view->settingsData);
	changePending = false;
	vuk_object_release(object);
}
