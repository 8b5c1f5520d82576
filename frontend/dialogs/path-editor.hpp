// The in-place path editor that the path columns of the program's tables share: a line edit named
// "text" (the container's focus proxy) followed by tool buttons.
#pragma once

#include <QString>

class QLineEdit;
class QToolButton;
class QWidget;

// The editor's property that carries the paths chosen with its buttons to the model.
constexpr const char *path_list_property = "pathList";

struct PathEditor {
	QWidget *container = nullptr;
	QLineEdit *text = nullptr;
};

PathEditor MakePathEditor(QWidget *parent);
// Appends a button of the editor's size policy.
QToolButton *AddPathEditorButton(const PathEditor &editor, const QString &text);
