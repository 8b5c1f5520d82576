// The controller of one row of the properties view: reads its widget on every change, stores the
// value under the property's name, notifies the owner and runs the property's modified callback.
#pragma once

#include "libvuk/vuk.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class VUKPropertiesView;

class WidgetInfo : public QObject {
	Q_OBJECT

      public:
	// A burst of edits counts as settled this long after its last edit.
	static constexpr int settle_interval_ms = 500;

	WidgetInfo(VUKPropertiesView *view, vuk_property *property, QWidget *widget);
	~WidgetInfo() override;

	vuk_property *Property() const { return property; }
	QWidget *Widget() const { return widget; }
	// The running settle timer of a burst, null between bursts.
	QTimer *SettleTimer() const { return settleTimer; }
	// Writes an editable list's rows back as the setting's array, then runs the change path.
	void StoreEditableList();

      public slots:
	void ControlChanged();
	void EditListAdd();
	void EditListAddText();
	void EditListAddFiles();
	void EditListAddDir();
	void EditListRemove();
	void EditListEdit();
	void EditListUp();
	void EditListDown();

      private:
	void Settle();
	bool ChoosePath(const char *name);
	void StoreListChoice(const char *name);
	bool ChooseColor(const char *name, bool withAlpha);
	bool ChooseFont(const char *name);
	void ActivateButton();
	bool StoreFrameRate(const char *name);
	void AppendEditableListEntry(const QString &text);

	VUKPropertiesView *view;
	vuk_property *property;
	QWidget *widget;
	QPointer<QTimer> settleTimer;
	bool changePending = false;
	vuk_data *settingsBefore = nullptr;
};
