// The base of the context bar's source toolbars: the source held weakly with its property list, and
// the rule that turns each edit into one entry of the main window's undo history.
#pragma once

#include "common/core-refs.hpp"

#include "libvuk/vuk-properties.h"

#include <QWidget>

#include <memory>

class QComboBox;

class SourceToolbar : public QWidget {
	Q_OBJECT

      public:
	SourceToolbar(QWidget *parent, VUKSource source);

	// Null once the source is gone.
	VUKSource GetSource() const;

      public slots:
	virtual void Update() {}

      protected:
	// Fills savedSettings for the coming edit.
	void SnapshotSettings(vuk_source *source);
	// Records the difference between savedSettings and the source's settings as one undo entry.
	void SetUndoProperties(vuk_source *source, bool repeatable = false);
	// The whole edit: snapshot, merge the changed keys, record.
	void ApplyEdit(vuk_source *source, vuk_data *changes);
	// An edit of the key to the text data of the box's entry idx; none for -1 or a vanished source.
	void ApplyComboChoice(QComboBox *combo, int idx, const char *key);

	VUKWeakSource source;
	std::unique_ptr<vuk_properties, decltype(&vuk_properties_destroy)> properties;
	VUKData savedSettings;
};
