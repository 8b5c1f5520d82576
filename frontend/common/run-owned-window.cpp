// Running a modal window through the dialog seam while its owner may go away.
#include "common/run-owned-window.hpp"

#include "common/dialog-provider.hpp"

#include <QDialog>
#include <QPointer>

bool run_owned_window(QWidget *parent, QDialog *window)
{
	QPointer<QWidget> parent_guard(parent);
	QPointer<QDialog> window_guard(window);
	GetDialogProvider().RunDialog(*window);
	delete window_guard.data();
	return !parent_guard.isNull();
}
