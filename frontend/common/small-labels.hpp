// Labels that show an icon at a chosen size and that report clicks.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

class IconLabel : public QLabel {
	Q_OBJECT
	Q_PROPERTY(QIcon icon READ icon WRITE setIcon DESIGNABLE true)
	Q_PROPERTY(int iconSize READ iconSize WRITE setIconSize DESIGNABLE true)

      public:
	explicit IconLabel(QWidget *parent = nullptr) : QLabel(parent) {}

	QIcon icon() const { return m_icon; }
	void setIcon(const QIcon &icon)
	{
		m_icon = icon;
		setPixmap(icon.pixmap(m_iconSize, m_iconSize));
	}
	int iconSize() const { return m_iconSize; }
	// Takes effect at the next setIcon.
	void setIconSize(int size) { m_iconSize = size; }

      private:
	QIcon m_icon;
	int m_iconSize = 16;
};

class ClickableLabel : public QLabel {
	Q_OBJECT

      public:
	explicit ClickableLabel(QWidget *parent = nullptr) : QLabel(parent) {}

      signals:
	void clicked();

      protected:
	void mousePressEvent(QMouseEvent *event) override
	{
		emit clicked();
		event->accept();
	}
};
