// Acting on the "status" of a configuration answer: go on, ask the user, or stop with an error.
#pragma once

#include "main-window/multitrack/go-live-config.hpp"

#include <QString>

class QWidget;

// Returns when the configuration may be used; raises MultitrackVideoError otherwise.
void HandleGoLiveApiErrors(QWidget *parent, const nlohmann::json &rawJson, const GoLiveConfig &config);
// Asks on the parent's thread, the caller waiting; raises the cancel kind when the user declines.
void ConfirmGoLiveWarning(QWidget *parent, const QString &message);
