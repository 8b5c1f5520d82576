// A 3 × 3 grid of cells, one per alignment, picked with the mouse or the keyboard.
#pragma once

#include <QWidget>

class AlignmentSelector : public QWidget {
	Q_OBJECT

      public:
	explicit AlignmentSelector(QWidget *parent = nullptr);

	QSize sizeHint() const override;
	QSize minimumSizeHint() const override;

	int currentIndex() const { return selectedCell; }
	int focusedCell() const { return focusCell; }

	void setCurrentIndex(int index);
	void setFocusedCell(int index);
	// The cell's square in widget coordinates.
	QRect cellRect(int index) const;

	Qt::Alignment gridAlignment = Qt::AlignLeft | Qt::AlignTop;

	// The alignment of a cell; a row or column outside 0 to 2 gives no flag.
	static Qt::Alignment cellAlignment(int index);

      signals:
	void valueChanged(Qt::Alignment value);
	void currentIndexChanged(int value);

      protected:
	void paintEvent(QPaintEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void leaveEvent(QEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void focusInEvent(QFocusEvent *event) override;
	void focusOutEvent(QFocusEvent *event) override;

      private:
	struct Grid {
		int x;
		int y;
		int cell;
	};
	Grid grid() const;
	int cellAt(const QPointF &position) const;

	int hoveredCell = -1;
	int focusCell = 4;
	int selectedCell = 4;
};
