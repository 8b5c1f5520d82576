// The properties view's life: reloading the list from the target, rebuilding the rows and
// placing each row that a builder makes.
#include "dialogs/vuk-properties-view.hpp"

#include "common/locale-string.hpp"
#include "dialogs/properties-widget-info.hpp"
#include "common/small-labels.hpp"

#include "vuk-frontend-api.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

// Turns a core property list into a form of rows and rebuilds that form on request. The
// constructors take a settings reference and queue ReloadProperties(), which fetches a new list
// through the owner's callback and then calls RefreshProperties() to make the rows. A refresh
// alone reuses the current list. AddProperty() picks a builder by type, then sees to the label,
// help icon and enabled state. A view is bound either to an object, held weakly, or to a type
// identifier.
QString PropertiesHelpIconPath()
{
	return vuk_frontend_is_theme_dark() ? QStringLiteral(":/res/images/help_light.svg")
					    : QStringLiteral(":/res/images/help.svg");
}

// The cell comes back without a parent, so the caller must place it. The layout reparents the
// widget into the cell, and from then on the two are destroyed together.
QWidget *WithHelpIcon(QWidget *widget, const QString &tip)
{
	auto *cell = new QWidget();
	auto *layout = new QHBoxLayout(cell);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setAlignment(Qt::AlignLeft);
	layout->setSpacing(0);
	auto *help = new IconLabel(cell);
	help->setIconSize(16);
	help->setIcon(QIcon(PropertiesHelpIconPath()));
	help->setToolTip(tip);
	layout->addWidget(widget);
	layout->addWidget(help);
	return cell;
}

QString PropertyDescription(vuk_property *property)
{
	return QString::fromUtf8(vuk_property_description(property));
}

QString PropertyToolTip(vuk_property *property)
{
	return QString::fromUtf8(vuk_property_long_description(property));
}

VUKPropertiesView::VUKPropertiesView(vuk_data *settings, vuk_object *object, PropertiesReloadCallback reload,
				     PropertiesUpdateCallback deferredUpdate, PropertiesLiveUpdateCallback liveUpdate)
    : VScrollArea(nullptr), settingsData(settings), weakTarget(vuk_object_get_weak_object(object)),
      reloadFn(std::move(reload)), deferredUpdateFn(std::move(deferredUpdate)), liveUpdateFn(std::move(liveUpdate))
{
	vuk_data_addref(settingsData);
	setFrameShape(QFrame::NoFrame);
	// Runs from the event loop after the constructor has returned, which leaves the owner time to
	// connect signals and call SetGrowToContent().
	QMetaObject::invokeMethod(this, "ReloadProperties", Qt::QueuedConnection);
}

// weakTarget stays null in this form, which is how ReloadProperties() tells a type view from an
// object view. No update callbacks are set either, so ApplySettingsNow() has nothing to call.
VUKPropertiesView::VUKPropertiesView(vuk_data *settings, const char *type, PropertiesReloadCallback reload,
				     int labelMinWidth_)
    : VScrollArea(nullptr), settingsData(settings), typeId(type ? type : ""), reloadFn(std::move(reload)),
      labelMinWidth(labelMinWidth_)
{
	vuk_data_addref(settingsData);
	setFrameShape(QFrame::NoFrame);
	QMetaObject::invokeMethod(this, "ReloadProperties", Qt::QueuedConnection);
}

VUKPropertiesView::~VUKPropertiesView()
{
	// Controllers go first: their pending settled updates still need the settings and the target.
	focusPropertyName.clear();
	rowControllers.clear();
	vuk_weak_object_release(weakTarget);
	vuk_data_release(settingsData);
	vuk_properties_destroy(propertyList);
}

vuk_object *VUKPropertiesView::TargetRef() const
{
	return weakTarget ? vuk_weak_object_get_object(weakTarget) : nullptr;
}

void VUKPropertiesView::QueueRefresh()
{
	QMetaObject::invokeMethod(this, "RefreshProperties", Qt::QueuedConnection);
}

void VUKPropertiesView::ReloadProperties()
{
	if (weakTarget) {
		vuk_object *object = TargetRef();
		// When the object is gone, the old list stays and the rows are rebuilt from it. The strong
		// reference keeps the object alive across the callback and is dropped right after.
		if (object) {
			vuk_properties_destroy(propertyList);
			propertyList = reloadFn(object);
			vuk_object_release(object);
		}
	} else {
		vuk_properties_destroy(propertyList);
		propertyList = reloadFn(const_cast<char *>(typeId.c_str()));
		vuk_properties_apply_settings(propertyList, settingsData);
	}
	updatesDeferred = (vuk_properties_get_flags(propertyList) & VUK_PROPERTIES_DEFER_UPDATE) != 0;
	RefreshProperties();
}

namespace {

// An offset together with the whole scrollable length, page plus maximum, so that it can be
// carried over to a form of another length.
struct ScrollPosition {
	int value;
	int span;
};

ScrollPosition remember_scroll(const QScrollBar *bar)
{
	return {bar->value(), bar->pageStep() + bar->maximum()};
}

void restore_scroll(QScrollBar *bar, const ScrollPosition &before)
{
	const int span = bar->pageStep() + bar->maximum();
	// The offset scales with the content: 100 in a span of 500 becomes 200 when the span is 1000.
	// A zero span would divide by zero and goes to the start instead. The product is taken in long
	// long so that it does not overflow int.
	bar->setValue(before.span == 0 ? 0 : int((long long)before.value * span / before.span));
}

} // namespace

void VUKPropertiesView::RefreshProperties()
{
	// Read while the old form is still in place, because the ranges of the bars follow the
	// content.
	const ScrollPosition horizontal = remember_scroll(horizontalScrollBar());
	const ScrollPosition vertical = remember_scroll(verticalScrollBar());

	rowControllers.clear();
	// takeWidget() passes ownership to this method. Deletion waits for the event loop, so an old
	// row whose signal is still being handled is not destroyed under its own call.
	if (QWidget *old = takeWidget())
		old->deleteLater();

	contentWidget = new QWidget();
	contentWidget->setObjectName("PropertiesContainer");
	auto *layout = new QFormLayout(contentWidget);
	layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	layout->setLabelAlignment(Qt::AlignRight);

	vuk_property *property = vuk_properties_first(propertyList);
	// Asks whether the list has an entry at all. A list with only invisible properties gives a
	// form with neither rows nor the notice below.
	const bool hasProperties = property != nullptr;
	while (property) {
		AddProperty(property, layout);
		vuk_property_next(&property);
	}

	setWidgetResizable(true);
	setWidget(contentWidget);
	setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
	adjustSize();

	// Possible only now that the new form is set and sized, since the bars clamp a value to their
	// range.
	restore_scroll(horizontalScrollBar(), horizontal);
	restore_scroll(verticalScrollBar(), vertical);

	if (growToContent)
		setMinimumHeight(contentWidget->minimumSizeHint().height());

	// AddProperty() has compared this name with each visible row by now and left the matching
	// field in rowFocusWidget. Both are cleared, so one request moves the focus once.
	focusPropertyName.clear();
	if (rowFocusWidget) {
		rowFocusWidget->setFocus(Qt::OtherFocusReason);
		rowFocusWidget = nullptr;
	}

	if (!hasProperties)
		layout->addWidget(new QLabel(LocaleString("Basic.PropertiesWindow.NoProperties")));

	emit PropertiesRefreshed();
}

void VUKPropertiesView::SignalChanged()
{
	emit Changed();
}

void VUKPropertiesView::ApplySettingsNow()
{
	// Null when the object is gone or the view shows a type, and passed on as it is. The live
	// callback runs only when there is no deferred one.
	vuk_object *object = TargetRef();
	if (deferredUpdateFn)
		deferredUpdateFn(object, nullptr, settingsData);
	else if (liveUpdateFn)
		liveUpdateFn(object, settingsData);
	vuk_object_release(object);
}

void VUKPropertiesView::resizeEvent(QResizeEvent *event)
{
	emit PropertiesResized();
	VScrollArea::resizeEvent(event);
}

WidgetInfo *VUKPropertiesView::AddController(vuk_property *property, QWidget *widget)
{
	// The view owns the controller; the returned pointer holds until the next refresh or the
	// view's end.
	rowControllers.push_back(std::make_unique<WidgetInfo>(this, property, widget));
	return rowControllers.back().get();
}

QLabel *VUKPropertiesView::MakeRowLabel(vuk_property *property)
{
	return new QLabel(PropertyDescription(property));
}

void VUKPropertiesView::AddProperty(vuk_property *property, QFormLayout *layout)
{
	if (!vuk_property_visible(property))
		return;

	const vuk_property_type type = vuk_property_get_type(property);
	RowParts row;
	switch (type) {
	case VUK_PROPERTY_INVALID:
		return;
	case VUK_PROPERTY_BOOL:
		row = BuildCheckBox(property);
		break;
	case VUK_PROPERTY_INT:
		row = BuildIntRow(property, layout);
		break;
	case VUK_PROPERTY_FLOAT:
		row = BuildFloatRow(property, layout);
		break;
	case VUK_PROPERTY_TEXT:
		row = BuildTextRow(property, layout);
		break;
	case VUK_PROPERTY_PATH:
		row = BuildPathRow(property, layout);
		break;
	case VUK_PROPERTY_LIST:
		row = BuildListWidget(property);
		break;
	case VUK_PROPERTY_COLOR:
		row = BuildColorRow(property, layout, false);
		break;
	case VUK_PROPERTY_BUTTON:
		row = BuildButton(property);
		break;
	case VUK_PROPERTY_FONT:
		row = BuildFontRow(property, layout);
		break;
	case VUK_PROPERTY_EDITABLE_LIST:
		row = BuildEditableListRow(property, layout);
		break;
	case VUK_PROPERTY_FRAME_RATE:
		row = BuildFrameRateRow(property, layout);
		break;
	case VUK_PROPERTY_GROUP:
		row = BuildGroupRow(property, layout);
		break;
	case VUK_PROPERTY_COLOR_ALPHA:
		row = BuildColorRow(property, layout, true);
		break;
	}

	if (!row.field && !row.label)
		return;
	// These three types get no automatic label. Unless their builder supplies one, the field spans
	// both columns of the form.
	if (row.field && !row.label && type != VUK_PROPERTY_BOOL && type != VUK_PROPERTY_BUTTON &&
	    type != VUK_PROPERTY_GROUP)
		row.label = MakeRowLabel(property);

	const bool enabled = vuk_property_enabled(property);
	if (row.label) {
		if (row.warning)
			row.label->setObjectName("errorLabel");
		if (labelMinWidth) {
			row.label->setMinimumWidth(labelMinWidth);
			row.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
		}
		if (!enabled)
			row.label->setEnabled(false);
	}
	if (!row.field)
		return;
	if (!enabled)
		row.field->setEnabled(false);

	QWidget *leftCell = row.label;
	const char *longDescription = vuk_property_long_description(property);
	// The icon sits beside the label, so a field without a label gets none here. The label moves
	// into the new cell, and the cell takes its place in the row.
	if (longDescription && row.label) {
		const QString tip = QString::fromUtf8(longDescription);
		leftCell = WithHelpIcon(row.label, tip);
		leftCell->setToolTip(tip);
	}
	if (leftCell)
		layout->addRow(leftCell, row.field);
	else
		layout->addRow(row.field);

	const char *name = vuk_property_name(property);
	// Compared by name because a refresh replaces the widgets. The focus itself is set by
	// RefreshProperties() once the form is in place.
	if (!focusPropertyName.empty() && name && focusPropertyName == name)
		rowFocusWidget = row.field;
}
