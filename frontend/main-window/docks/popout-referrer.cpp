// The popout page's referrer script: the channel is the path segment after "<host>/popout/".
#include "main-window/docks/popout-referrer.hpp"

#include <QRegularExpression>

// Builds a script that overrides document.referrer with the channel's dashboard address, or
// returns an empty string when the host is empty or the url does not fit.
std::string PopoutReferrerScript(const QString &url, const QString &serviceHost)
{
	if (serviceHost.isEmpty())
		return {};
	const QString marker = serviceHost + "/popout";
	if (!url.contains(marker) || !url.contains("dashboard/live"))
		return {};
	// The closing slash is required: with host "h", "h/popout/ann/dashboard/live" captures "ann".
	const QRegularExpression channelAfterMarker(QRegularExpression::escape(marker + "/") + "([^/]+)/");
	const QString channel = channelAfterMarker.match(url).captured(1);
	if (channel.isEmpty())
		return {};
	const QString dashboard = "https://" + serviceHost + "/" + channel + "/dashboard/live";
	return ("Object.defineProperty(document, 'referrer', { get: () => '" + dashboard + "'});").toStdString();
}
