// The update dialog: the offered build's notes and the choice to update now, later or never.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class VUKUpdate;
}

class VUKUpdate : public QDialog {
	Q_OBJECT

      public:
	enum Result { RemindLater = 0, UpdateNow = 1, Skip = 2 };

	// A manual check offers no skip and says "Cancel" in place of "remind me later".
	VUKUpdate(QWidget *parent, bool manualUpdate, const QString &notes);
	~VUKUpdate() override;

	std::unique_ptr<Ui::VUKUpdate> ui;

      public slots:
	void on_yes_clicked();
	void on_no_clicked();
	void on_skip_clicked();
	void accept() override;
	void reject() override;
};
