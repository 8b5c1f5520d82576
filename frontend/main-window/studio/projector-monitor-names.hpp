// The menu text of each screen a projector can fill, in the application's screen order.
#pragma once

#include <QStringList>

QStringList GetProjectorMonitorNames();
