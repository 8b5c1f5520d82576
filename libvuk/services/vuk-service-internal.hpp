// The service record: its type, whether an output uses it, and the destroy that waits for that
// output's end.
#pragma once

#include "core/vuk-context-internal.hpp"

struct vuk_service {
	vuk_context_data context;
	struct vuk_service_info info;
	bool active;
	// The last strong reference went while active: the output's deactivation destroys it.
	bool destroy;
	vuk_output *output;
	bool owns_info_id;
};

const vuk_service_info *find_service_type(const char *id);
void vuk_service_destroy(vuk_service *service);
