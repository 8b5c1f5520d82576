// A service type of a WHIP server, "whip_custom", for front-end tests: its protocol is all the
// window reads of it.
#pragma once

#include "libvuk/vuk-service.h"

inline void RegisterWhipServiceType()
{
	vuk_service_info info = {};
	info.id = "whip_custom";
	info.get_name = [](void *) { return "WHIP"; };
	info.create = [](vuk_data *, vuk_service *service) -> void * { return service; };
	info.destroy = [](void *) {};
	info.get_protocol = [](void *) { return "WHIP"; };
	vuk_register_service(&info);
}
