// Which registered output type carries a stream for a service.
#pragma once

#include "libvuk/vuk-service.h"

// Null, with a warning, when no registered output type fits the service's protocol.
const char *GetStreamOutputType(const vuk_service *service);
