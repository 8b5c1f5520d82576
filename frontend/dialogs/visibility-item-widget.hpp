// The row widget of a filter list: a check box that switches the filter on and off, following the
// core's "enable" signal, and a label with the filter's name that follows renames.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QWidget>

class QCheckBox;
class VUKSourceLabel;
struct calldata;

class VisibilityItemWidget : public QWidget {
	Q_OBJECT

	friend class VisibilityItemDelegate;

      public:
	explicit VisibilityItemWidget(vuk_source *source);
	~VisibilityItemWidget() override;

	QCheckBox *CheckBox() const { return checkBox; }
	VUKSourceLabel *Label() const { return label; }

      private slots:
	void SourceEnabled(bool enabled);

      private:
	static void EnabledChanged(void *data, calldata *params);

	VUKSource source;
	VUKSourceLabel *label = nullptr;
	QCheckBox *checkBox = nullptr;
	VUKSignal enabledSignal;
	bool cachedActive = false;
	bool cachedSelected = false;
};
