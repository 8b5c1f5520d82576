// The generic editor of a core property list: one row per property, bound to a settings object
// that every edit writes at once, with a live and a settled (per burst) notice to the owner.
#pragma once

#include "common/text-widgets.hpp"
#include "libvuk/vuk.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFont;
class QFormLayout;
class QLabel;
class WidgetInfo;

// The target is the view's object, or its type identifier as a C string for a view made without one.
using PropertiesReloadCallback = std::function<vuk_properties *(void *target)>;
// Settings before the burst (null when pushed by ApplySettingsNow) and after it.
using PropertiesUpdateCallback = std::function<void(void *object, vuk_data *old_settings, vuk_data *new_settings)>;
using PropertiesLiveUpdateCallback = std::function<void(void *object, vuk_data *settings)>;

class VUKPropertiesView : public VScrollArea {
	Q_OBJECT

	friend class WidgetInfo;

      public:
	VUKPropertiesView(vuk_data *settings, vuk_object *object, PropertiesReloadCallback reload,
			  PropertiesUpdateCallback deferredUpdate, PropertiesLiveUpdateCallback liveUpdate);
	VUKPropertiesView(vuk_data *settings, const char *type, PropertiesReloadCallback reload, int labelMinWidth);
	~VUKPropertiesView() override;

	bool UpdatesDeferred() const { return updatesDeferred; }
	bool ShowsObject(vuk_object *object) const
	{
		return weakTarget && vuk_weak_object_references_object(weakTarget, object);
	}
	void SetGrowToContent(bool grow) { growToContent = grow; }
	void ApplySettingsNow();
	void AddProperty(vuk_property *property, QFormLayout *layout);

	vuk_data *Settings() const { return settingsData; }
	// One per built row, members of a group before the group's own.
	const std::vector<std::unique_ptr<WidgetInfo>> &Controllers() const { return rowControllers; }

      signals:
	void PropertiesResized();
	void Changed();
	void PropertiesRefreshed();

      public slots:
	void RefreshProperties();
	void ReloadProperties();
	void SignalChanged();

      protected:
	void resizeEvent(QResizeEvent *event) override;

      private:
	// What a builder hands back: a field for AddProperty to place, or the label of a row it placed.
	struct RowParts {
		QWidget *field = nullptr;
		QLabel *label = nullptr;
		bool warning = false;
	};

	WidgetInfo *AddController(vuk_property *property, QWidget *widget);
	QLabel *MakeRowLabel(vuk_property *property);
	// Strong reference to the target, null when there is none or it is gone; release with vuk_object_release.
	vuk_object *TargetRef() const;
	void QueueRefresh();

	RowParts BuildCheckBox(vuk_property *property);
	RowParts BuildIntRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildFloatRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildTextRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildPathRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildButton(vuk_property *property);
	RowParts BuildGroupRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildListWidget(vuk_property *property);
	RowParts BuildColorRow(vuk_property *property, QFormLayout *layout, bool withAlpha);
	RowParts BuildFontRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildEditableListRow(vuk_property *property, QFormLayout *layout);
	RowParts BuildFrameRateRow(vuk_property *property, QFormLayout *layout);

	QWidget *contentWidget = nullptr;
	vuk_properties *propertyList = nullptr;
	vuk_data *settingsData = nullptr;
	vuk_weak_object *weakTarget = nullptr;
	std::string typeId;
	PropertiesReloadCallback reloadFn;
	PropertiesUpdateCallback deferredUpdateFn;
	PropertiesLiveUpdateCallback liveUpdateFn;
	int labelMinWidth = 0;
	std::vector<std::unique_ptr<WidgetInfo>> rowControllers;
	std::string focusPropertyName;
	QPointer<QWidget> rowFocusWidget;
	bool updatesDeferred = false;
	bool growToContent = false;
};

// The help icon beside a long description, lighter on a dark theme.
QString PropertiesHelpIconPath();
// A new cell holding the widget followed by the help icon, which shows the tip.
QWidget *WithHelpIcon(QWidget *widget, const QString &tip);
QString PropertyDescription(vuk_property *property);
// Applies a stored font object (face, style, size, flags); with the size limit, no bigger than
// 28 points unless the font is bigger already.
void FontFromData(vuk_data *fontData, QFont &font, bool limitSize);
// The widgets' tooltip: empty when the property has no long description.
QString PropertyToolTip(vuk_property *property);
