// Fetching "whatsnew.json" into its kept copy and handing its text to the main window.
#include "app/update/whats-new-info-thread.hpp"

#include "app/update/signed-download.hpp"
#include "app/update/update-urls.hpp"
#include "libvuk/util/base.h"

void WhatsNewInfoThread::run()
{
	const std::string url = UpdateServerURL("whatsnew.json");
	if (url.empty())
		return;
	try {
		std::string text;
		if (FetchAndVerifyFile("whatsnew", "vuk-studio/updates/whatsnew.json", url.c_str(), &text, {}))
			emit Result(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
	} catch (const std::string &text) {
		blog(LOG_WARNING, "%s: %s", "WhatsNewInfoThread::run", text.c_str());
	}
}
