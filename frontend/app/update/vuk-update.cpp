// The update dialog's set-up and its three answers.
#include "app/update/vuk-update.hpp"

#include "common/locale-string.hpp"

#include "ui_VUKUpdate.h"

// Shows the notes and maps each way of closing the dialog to one Result through done, so the
// caller reads the answer from the dialog's result.
VUKUpdate::VUKUpdate(QWidget *parent, bool manualUpdate, const QString &notes)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::VUKUpdate>())
{
	ui->setupUi(this);
	ui->text->setHtml(notes);
	if (manualUpdate) {
		// Cleared after deletion because ui outlives the button.
		delete ui->skip;
		ui->skip = nullptr;
		ui->no->setText(LocaleString("Cancel"));
	}
}

VUKUpdate::~VUKUpdate() = default;

void VUKUpdate::on_yes_clicked()
{
	done(UpdateNow);
}

void VUKUpdate::on_no_clicked()
{
	done(RemindLater);
}

void VUKUpdate::on_skip_clicked()
{
	done(Skip);
}

void VUKUpdate::accept()
{
	done(UpdateNow);
}

// Escape and the window's close button arrive here and count as "later".
void VUKUpdate::reject()
{
	done(RemindLater);
}
