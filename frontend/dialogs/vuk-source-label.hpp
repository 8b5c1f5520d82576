// A label showing a source's name that follows its renames and reports its removal and end.
#pragma once

#include "common/vuk-signal.hpp"

#include <QLabel>

struct vuk_source;
struct calldata;

class VUKSourceLabel : public QLabel {
	Q_OBJECT

      public:
	// Holds no reference to the source.
	VUKSourceLabel(const vuk_source *source, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
	~VUKSourceLabel() override;
	// Cuts the connections to the source; the label then only keeps its text.
	void DisconnectSource();

      signals:
	void renamed(const char *name);
	void removed();
	void destroyed();
	void clicked();

      protected:
	void mousePressEvent(QMouseEvent *event) override;

      private:
	static void SourceRenamed(void *data, calldata *params);
	static void SourceRemoved(void *data, calldata *params);
	static void SourceDestroyed(void *data, calldata *params);

	VUKSignal renamedSignal;
	VUKSignal removedSignal;
	VUKSignal destroyedSignal;
};
