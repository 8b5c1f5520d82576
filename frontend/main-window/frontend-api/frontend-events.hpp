// The numbered state changes that the main window reports to plug-ins: they are the plug-in
// library's own event numbers.
#pragma once

#include "vuk-frontend-api.h"
