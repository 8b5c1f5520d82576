// Running a modal window that the main window owns.
#pragma once

class QDialog;
class QWidget;

// Runs a modal window that `parent` owns, then deletes it. A quit inside the window's event loop
// can destroy the main window, and its children with it, before the run returns: the window lives
// on the heap and the guards tell what is still there. True while the parent is.
bool run_owned_window(QWidget *parent, QDialog *window);
