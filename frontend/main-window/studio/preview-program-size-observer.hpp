// Keeps the preview and the studio-mode program view the same length along their shared layout,
// whatever else their sides of that layout hold.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

class PreviewProgramSizeObserver : public QObject {
	Q_OBJECT

      public:
	PreviewProgramSizeObserver(QWidget *preview, QWidget *program, QObject *parent);
	~PreviewProgramSizeObserver() override;

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	void ReadOrientation();
	void Adjust(int delta);
	void SetMainAxisMaximum(QWidget *widget, int value);
	void ApplyTargets();

	QPointer<QWidget> preview;
	QPointer<QWidget> program;
	QPointer<QWidget> previewSide;
	QPointer<QWidget> programSide;
	QSize previewSideMax{-1, -1};
	QSize programSideMax{-1, -1};
	int previewTarget = 0;
	int programTarget = 0;
	QPointer<QWidget> container;
	bool busy = false;
	Qt::Orientation orientation = Qt::Horizontal;
};
