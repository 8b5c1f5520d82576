// The entry dialog of editable lists: a line, Browse for a file next to the current one, OK and Cancel.
#include "dialogs/editable-item-dialog.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modal-style entry dialog around one line edit; Browse, when asked for, replaces the
// line with a chosen path. OK and Cancel only set the dialog's result, and the text is neither
// checked nor reset, so the caller should read GetText after an accepted result.
EditableItemDialog::EditableItemDialog(QWidget *parent, const QString &text, bool browse, const char *filter_)
    : QDialog(parent), edit(new QLineEdit()), filter(QString::fromUtf8(filter_ ? filter_ : ""))
{
	auto *main = new QVBoxLayout();
	auto *line = new QHBoxLayout();
	edit->setText(text);
	line->addWidget(edit, 0, Qt::AlignVCenter);
	if (browse) {
		auto *browseButton = new QPushButton(LocaleString("Browse"));
		line->addWidget(browseButton, 0, Qt::AlignVCenter);
		connect(browseButton, &QPushButton::clicked, this, &EditableItemDialog::OpenBrowser);
	}
	main->addLayout(line);

	auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
	buttons->setCenterButtons(true);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	main->addWidget(buttons);
	// The widgets were made without parents; installing the layout makes the dialog their owner.
	setLayout(main);
	resize(400, 80);
}

QString EditableItemDialog::GetText() const
{
	return edit->text();
}

void EditableItemDialog::OpenBrowser()
{
	const QString current = edit->text();
	// With "/media/a.png" in the line the chooser gets "/media"; an empty line passes an empty
	// folder.
	const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absoluteDir().path();
	const QString chosen = GetDialogProvider().ShowOpenFileChooser({this, LocaleString("Browse"), folder, filter});
	// An empty answer keeps what was typed.
	if (!chosen.isEmpty())
		edit->setText(chosen);
}
