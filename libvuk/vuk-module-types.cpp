// Which module provides a type id: loaded modules first, then the disabled ones, which keep the
// ids the front end hands back to them.
#include "vuk-internal.hpp"

#include "vuk-encoder.h"
#include "vuk-output.h"
#include "vuk-service.h"

#include <cstring>

namespace {

vuk_module *find_in(vuk_module *first, vuk_id_list vuk_module::*list, const char *id)
{
	for (vuk_module *module = first; module; module = module->next) {
		const vuk_id_list &ids = module->*list;
		for (size_t i = 0; i < ids.num; i++)
			if (strcmp(ids.array[i], id) == 0)
				return module;
	}
	return nullptr;
}

} // namespace

vuk_module *vuk_find_type_provider(vuk_id_list vuk_module::*list, const char *id)
{
	if (!vuk || !id)
		return nullptr;
	vuk_module *module = find_in(vuk->first_module, list, id);
	return module ? module : find_in(vuk->first_disabled_module, list, id);
}

vuk_module *vuk_output_get_module(const char *id)
{
	return vuk_find_type_provider(&vuk_module::outputs, id);
}

vuk_module *vuk_encoder_get_module(const char *id)
{
	return vuk_find_type_provider(&vuk_module::encoders, id);
}

vuk_module *vuk_service_get_module(const char *id)
{
	return vuk_find_type_provider(&vuk_module::services, id);
}
