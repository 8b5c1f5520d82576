// The custom browser docks dialog: its form, the table's model and editors, and apply.
#include "main-window/docks/extra-browsers.hpp"

#include "main-window/docks/extra-browsers-model.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKExtraBrowsers.h"

#include <QHeaderView>

// Builds the dialog around the table, whose model holds the edits until Apply or closing the
// dialog passes them to the main window.
VUKExtraBrowsers::VUKExtraBrowsers(VUKBasic *main) : QDialog(main), ui(new Ui::VUKExtraBrowsers)
{
	ui->setupUi(this);
	setAttribute(Qt::WA_DeleteOnClose);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	model = new ExtraBrowsersModel(ui->table, main);
	ui->table->setModel(model);
	ui->table->setItemDelegateForColumn(0, new ExtraBrowsersDelegate(model, this));
	ui->table->setItemDelegateForColumn(1, new ExtraBrowsersDelegate(model, this));
	ui->table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
	ui->table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
	// Making a cell current opens its editor, which MoveEditCursor relies on for walking with Tab.
	ui->table->setEditTriggers(QAbstractItemView::CurrentChanged);
}

VUKExtraBrowsers::~VUKExtraBrowsers() = default;

void VUKExtraBrowsers::on_apply_clicked()
{
	model->ApplyChanges();
}

void VUKExtraBrowsers::closeEvent(QCloseEvent *event)
{
	QDialog::closeEvent(event);
	// Delete-on-close only schedules the deletion, so the model still exists here.
	model->ApplyChanges();
}
