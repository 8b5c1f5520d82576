// The two stream service types of the module; they differ in their keys and in how they name
// their protocol.
#pragma once

void register_rtmp_common_service();
void register_rtmp_custom_service();
