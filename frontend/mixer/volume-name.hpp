// The strip's name button: shows the source's name, shortened to fit, follows its renames and
// opens the strip's menu.
#pragma once

#include "common/vuk-signal.hpp"
#include "libvuk/vuk-source.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

// A button that keeps the source's full name as its own text and shows it through a child label.
// The core's rename, remove and destroy signals reach the public slots, which emit the matching Qt
// signals for the owner.
class VolumeName : public QAbstractButton {
	Q_OBJECT
	Q_PROPERTY(Qt::Alignment textAlignment READ textAlignment WRITE setTextAlignment)

      public:
	VolumeName(vuk_source *source, QWidget *parent = nullptr);

	Qt::Alignment textAlignment() const { return alignment; }
	void setTextAlignment(Qt::Alignment newAlignment);
	void updateLabelText(const QString &text);
	QLabel *Label() const { return nameLabel; }

	QSize sizeHint() const override;

      signals:
	void renamed(const char *name);
	void removed();
	void destroyed();

      public slots:
	void onRenamed(QString name);
	void onRemoved();
	void onDestroyed();

      protected:
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;

      private:
	QPointer<QLabel> nameLabel;
	// Measured once in the constructor; the label's margin, its cut and the size hint all reserve
	// this width.
	int indicatorWidth;
	VUKSignal renameSignal;
	VUKSignal removeSignal;
	VUKSignal destroySignal;
	Qt::Alignment alignment = Qt::AlignLeft;
};
