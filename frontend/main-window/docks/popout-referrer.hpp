// The start-up script that a streaming service's popout dashboard page needs: it makes the page
// see the channel's dashboard as its referrer.
#pragma once

#include <QString>

#include <string>

// Empty unless the address is the service's popout page for a live dashboard with a channel.
std::string PopoutReferrerScript(const QString &url, const QString &serviceHost);
