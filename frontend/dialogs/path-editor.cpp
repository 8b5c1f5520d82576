// Building the shared path editor.
#include "dialogs/path-editor.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

// Builds the editor in two steps: MakePathEditor creates the container with its layout and line
// edit, then each AddPathEditorButton call appends a button to its right. The container owns all
// of them, and delegates find the line edit again by its object name, "text".
PathEditor MakePathEditor(QWidget *parent)
{
	PathEditor editor;
	editor.container = new QWidget(parent);
	auto *layout = new QHBoxLayout(editor.container);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	editor.text = new QLineEdit(editor.container);
	editor.text->setObjectName("text");
	editor.text->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, QSizePolicy::LineEdit));
	layout->addWidget(editor.text);
	// A view gives focus to the container; the proxy passes it on, so typing reaches the line edit
	// at once.
	editor.container->setFocusProxy(editor.text);
	return editor;
}

QToolButton *AddPathEditorButton(const PathEditor &editor, const QString &text)
{
	auto *button = new QToolButton(editor.container);
	button->setText(text);
	button->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding, QSizePolicy::PushButton));
	editor.container->layout()->addWidget(button);
	return button;
}
