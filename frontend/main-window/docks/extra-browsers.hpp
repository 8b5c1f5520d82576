// The custom browser docks dialog: lists, adds, renames, re-targets and deletes the main window's
// browser docks; closing it applies the edits as Apply does.
#pragma once

#include <QDialog>

#include <memory>

class ExtraBrowsersModel;
class VUKBasic;

namespace Ui {
class VUKExtraBrowsers;
}

class VUKExtraBrowsers : public QDialog {
	Q_OBJECT

      public:
	explicit VUKExtraBrowsers(VUKBasic *main);
	~VUKExtraBrowsers() override;

	ExtraBrowsersModel *Model() const { return model; }

      public slots:
	void on_apply_clicked();

      protected:
	void closeEvent(QCloseEvent *event) override;

      private:
	std::unique_ptr<Ui::VUKExtraBrowsers> ui;
	ExtraBrowsersModel *model;
};
