// Opening the address on press; the button never looks pressed and emits no click.
#include "common/url-push-button.hpp"

#include "libvuk/util/base.h"

#include <QDesktopServices>
#include <QMouseEvent>

void UrlPushButton::setTargetUrl(QUrl url)
{
	m_targetUrl = std::move(url);
	setToolTip(m_targetUrl.toString());
}

void UrlPushButton::mousePressEvent(QMouseEvent *event)
{
	event->accept();
	if (m_targetUrl.isEmpty())
		return;
	// Other schemes could start local programs or open files.
	const QString scheme = m_targetUrl.scheme().toLower();
	if (scheme != "http" && scheme != "https") {
		blog(LOG_WARNING, "Refused to open an address with the scheme '%s'", scheme.toUtf8().constData());
		return;
	}
	QDesktopServices::openUrl(m_targetUrl);
}
