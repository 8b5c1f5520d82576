// A button that opens its web address (http or https only) in the desktop's browser.
#pragma once

#include <QPushButton>
#include <QUrl>

class UrlPushButton : public QPushButton {
	Q_OBJECT
	Q_PROPERTY(QUrl targetUrl READ targetUrl WRITE setTargetUrl DESIGNABLE true)

      public:
	explicit UrlPushButton(QWidget *parent = nullptr) : QPushButton(parent) {}

	void setTargetUrl(QUrl url);
	QUrl targetUrl() const { return m_targetUrl; }

      protected:
	void mousePressEvent(QMouseEvent *event) override;

      private:
	QUrl m_targetUrl;
};
