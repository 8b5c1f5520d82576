// A plain text view that keeps white space (in the fixed-width font by default), and a scroll
// area that wraps its content instead of scrolling sideways.
#pragma once

#include <QPlainTextEdit>
#include <QScrollArea>

class QLabel;
class QLayout;

class VUKPlainTextEdit : public QPlainTextEdit {
	Q_OBJECT

      public:
	explicit VUKPlainTextEdit(QWidget *parent = nullptr, bool monospace = true);
};

class VScrollArea : public QScrollArea {
	Q_OBJECT

      public:
	explicit VScrollArea(QWidget *parent = nullptr) : QScrollArea(parent)
	{
		setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	}

      protected:
	void resizeEvent(QResizeEvent *event) override;
};

// A label text of 80 characters or more is cut to 80 plus "...", the whole text going to the tooltip.
void SetLabelTextTruncated(QLabel *label, const QString &text);
// Deletes the layout with its widgets and nested layouts; null does nothing.
void DeleteLayoutContents(QLayout *layout);
