// Text widgets and the label and layout helpers.
#include "common/text-widgets.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QTextDocument>

namespace {

// Fits text and content to limited room and takes layouts apart, through small widgets and free
// helpers that share only this limit.
constexpr qsizetype max_label_characters = 80;

} // namespace

VUKPlainTextEdit::VUKPlainTextEdit(QWidget *parent, bool monospace) : QPlainTextEdit(parent)
{
	document()->setDefaultStyleSheet("font { white-space: pre; }");
	if (monospace) {
		const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
		setStyleSheet(QString("font-family: %1; font-size: %2pt;").arg(fixed.family()).arg(fixed.pointSize()));
	}
}

void VScrollArea::resizeEvent(QResizeEvent *event)
{
	if (widget())
		widget()->setMaximumWidth(event->size().width());
	QScrollArea::resizeEvent(event);
}

void SetLabelTextTruncated(QLabel *label, const QString &text)
{
	QString shown = text;
	// The limit itself is already cut: 80 characters become 83 with the dots, while 79 stay whole
	// and clear an earlier tooltip.
	if (text.size() >= max_label_characters) {
		label->setToolTip(text);
		shown = text.left(max_label_characters) + "...";
	} else {
		label->setToolTip(QString());
	}
	if (label->text() != shown)
		label->setText(shown);
}

void DeleteLayoutContents(QLayout *layout)
{
	if (!layout)
		return;
	// Taking item 0 moves the rest up, so the loop ends when the layout is empty.
	while (QLayoutItem *item = layout->takeAt(0)) {
		if (QLayout *inner = item->layout()) {
			DeleteLayoutContents(inner);
			// The nested layout was the item itself.
			continue;
		}
		// A layout item does not own its widget, so each needs its own delete; for a spacer the
		// widget is null.
		delete item->widget();
		delete item;
	}
	delete layout;
}
