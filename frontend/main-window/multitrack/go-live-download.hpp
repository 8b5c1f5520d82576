// Sends the go-live request to the configuration service and reads its answer; JSON that reaches
// the log has its stream keys censored.
#pragma once

#include "main-window/multitrack/go-live-config.hpp"
#include "main-window/multitrack/go-live-post.hpp"

#include "libvuk/vuk-service.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QWidget;

// The address after the first "--config-url" that has an argument after it.
std::optional<std::string> FindConfigUrlOverride(const QStringList &arguments);
// The command line's override, read once per process, else the service's
// "multitrack_video_configuration_url"; possibly empty.
std::string MultitrackVideoAutoConfigURL(vuk_service *service);

// Blocks for at most the 5-second transfer; raises MultitrackVideoError.
GoLiveConfig DownloadGoLiveConfig(QWidget *parent, const std::string &url, const GoLivePostData &postData,
				  const QString &multitrackVideoName);

// Every string "authentication", at any depth, becomes "CENSORED".
void CensorJson(nlohmann::json &value);
// A censored copy as text: indented by 4 spaces when pretty, else compact.
std::string CensoredJson(const nlohmann::json &value, bool pretty);
