// The go-live request over HTTP: the address, the POST, and the answer turned into a configuration
// or an error the user sees.
#include "main-window/multitrack/go-live-download.hpp"

#include "app/remote-request.hpp"
#include "app/remote-text.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/url-for-log.h"
#include "libvuk/vuk-data.h"
#include "main-window/multitrack/go-live-api-errors.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"

#include <QCoreApplication>

namespace {

// Asks the configuration service how to set up a multitrack stream and returns its answer as a
// configuration. The address comes from the command line or the service's settings. The request is
// written as JSON, logged with its keys censored, and posted only if the address passes the
// checks; the answer is then parsed, logged and converted. A bad address leaves
// DownloadGoLiveConfig as a critical MultitrackVideoError, a failed transfer or unreadable JSON as
// a warning.
constexpr int request_timeout_seconds = 5;
// Far beyond any real configuration; a larger answer is not read at all.
constexpr size_t maximum_answer_bytes = 1024 * 1024;

} // namespace

std::optional<std::string> FindConfigUrlOverride(const QStringList &arguments)
{
	for (qsizetype index = 0; index + 1 < arguments.size(); index++)
		if (arguments[index] == "--config-url")
			return arguments[index + 1].toStdString();
	return std::nullopt;
}

std::string MultitrackVideoAutoConfigURL(vuk_service *service)
{
	static const std::optional<std::string> override_url = FindConfigUrlOverride(QCoreApplication::arguments());

	std::string url;
	if (override_url) {
		url = *override_url;
	} else {
		vuk_data *settings = vuk_service_get_settings(service);
		// The text is copied into url before the settings that hold it are released.
		url = vuk_data_get_string(settings, "multitrack_video_configuration_url");
		vuk_data_release(settings);
	}
	blog(LOG_INFO, "Go live URL: %s", url_text_for_log(url).c_str());
	return url;
}

void CensorJson(nlohmann::json &value)
{
	if (value.is_object()) {
		// A value of another type under this name stays, but the loop below still walks into it.
		if (const auto found = value.find("authentication"); found != value.end() && found->is_string())
			*found = "CENSORED";
		for (nlohmann::json &member : value)
			CensorJson(member);
	} else if (value.is_array()) {
		for (nlohmann::json &element : value)
			CensorJson(element);
	}
}

std::string CensoredJson(const nlohmann::json &value, bool pretty)
{
	// Works on a copy, because the caller still needs the real keys to send or read.
	nlohmann::json copy = value;
	CensorJson(copy);
	return copy.dump(pretty ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

GoLiveConfig DownloadGoLiveConfig(QWidget *parent, const std::string &url, const GoLivePostData &postData,
				  const QString &multitrackVideoName)
{
	const nlohmann::json post = postData;
	blog(LOG_INFO, "Go live POST data: %s", CensoredJson(post, false).c_str());

	if (url.empty())
		throw MultitrackVideoError::critical(LocaleString("FailedToStartStream.MissingConfigURL"));
	// The request carries the stream key: never in clear beyond this computer.
	if (!IsAllowedServiceUrl(url))
		throw MultitrackVideoError::critical(LocaleString("FailedToStartStream.InsecureConfigURL")
							     .arg(QString::fromStdString(url_text_for_log(url))));

	// Replacing invalid UTF-8 keeps dump from raising an exception here, outside the try block
	// that turns JSON exceptions into a message for the user.
	const std::string body = post.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
	std::string answer;
	std::string error;
	bool fetched = FetchRemoteFile(url.c_str(), answer, error, nullptr, nullptr, "POST", body.c_str(),
				       {"Content-Type: application/json"}, nullptr, request_timeout_seconds);
	// An oversized answer takes the same path as a failed transfer: 1048576 bytes pass, 1048577 do
	// not.
	if (fetched && answer.size() > maximum_answer_bytes) {
		fetched = false;
		error = "answer larger than " + std::to_string(maximum_answer_bytes) + " bytes";
	}
	if (!fetched)
		throw MultitrackVideoError::warning(
			LocaleString("FailedToStartStream.ConfigRequestFailed")
				.arg(QString::fromStdString(url), QString::fromStdString(error)));

	// Only the JSON library's exceptions are translated here; any other type goes on to the caller
	// unchanged.
	try {
		const nlohmann::json parsed = ParseGoLiveJson(answer);
		// Logged before the conversion, so an answer that does not fit the records can still be
		// read in the log.
		blog(LOG_INFO, "Go live response data: %s", CensoredJson(parsed, true).c_str());
		GoLiveConfig config = parsed.get<GoLiveConfig>();
		HandleGoLiveApiErrors(parent, parsed, config);
		return config;
	} catch (const nlohmann::json::exception &exception) {
		blog(LOG_INFO, "Failed to parse go live config: %s", exception.what());
		throw MultitrackVideoError::warning(
			LocaleString("FailedToStartStream.FallbackToDefault").arg(multitrackVideoName));
	}
}
