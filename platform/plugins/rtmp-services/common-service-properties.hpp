// The property list of "rtmp_common": "show_all", the "service" list and the chosen platform's
// "server" list, links and protocol.
#pragma once

#include "libvuk/vuk-properties.h"

vuk_properties *common_service_properties();
