// The viewer of the current run's log: loads this run's log file when it opens, then appends every
// new line as it is logged, coloured by level.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class VUKLogViewer;
}

class VUKLogViewer : public QDialog {
	Q_OBJECT

      public:
	VUKLogViewer();
	~VUKLogViewer() override;

      private slots:
	void AddLine(int type, const QString &text);
	void on_openButton_clicked();
	void on_showStartup_clicked(bool checked);

      private:
	void LoadCurrentLog();

	std::unique_ptr<Ui::VUKLogViewer> ui;
};

// This run's log file, or empty when the log folder's path cannot be made.
QString CurrentLogFilePath();
