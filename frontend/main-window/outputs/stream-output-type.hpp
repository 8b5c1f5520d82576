// Which registered output type carries a stream for a service, and what its protocol carries.
#pragma once

#include "libvuk/vuk-service.h"

// Null, with a warning, when no registered output type fits the service's protocol.
const char *GetStreamOutputType(const vuk_service *service);
// SRT and RIST streams carry several audio tracks; a null protocol carries one.
bool ProtocolSupportsMultiTrackAudio(const char *protocol);
