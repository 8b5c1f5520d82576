// Queries on a registered source type by its (versioned) id: name, module, defaults, properties,
// flags and icon, and turning a type off for the front end's lists.
#include "modules/vuk-modules-internal.hpp"
#include "core/vuk-core-internal.hpp"

#include <cstring>

namespace {

// Compares the whole id, so a versioned id must be given with its version. The result points into
// the core's table, not to a copy, which is how vuk_enable_source_type changes the type in place.
vuk_source_info *find_registered(const char *id)
{
	if (!vuk || !id)
		return nullptr;
	for (vuk_source_info &info : vuk->source_types)
		if (info.id && strcmp(info.id, id) == 0)
			return &info;
	return nullptr;
}

// Uses get_defaults2 alone when a type has both callbacks, whereas create_source_object runs both.
// The caller releases the returned settings.
vuk_data *defaults_of(const vuk_source_info &info)
{
	vuk_data *settings = vuk_data_create();
	if (info.get_defaults2)
		info.get_defaults2(info.type_data, settings);
	else if (info.get_defaults)
		info.get_defaults(settings);
	return settings;
}

} // namespace

const char *vuk_source_get_display_name(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	return info ? info->get_name(info->type_data) : nullptr;
}

vuk_module *vuk_source_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::sources, id);
}

enum vuk_module_load_state vuk_source_load_state(const char *id)
{
	if (!id)
		return VUK_MODULE_LOAD_STATE_NONE;
	// Answered before the module lookup, which would otherwise report these two ids as disabled if
	// no module provides them. A null id gives NONE, an id without a module DISABLED.
	if (strcmp(id, "scene") == 0 || strcmp(id, "group") == 0)
		return VUK_MODULE_LOAD_STATE_ENABLED;
	vuk_module *module = vuk_source_get_module(id);
	return module ? module->load_state : VUK_MODULE_LOAD_STATE_DISABLED;
}

vuk_data *vuk_get_source_defaults(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	return info ? defaults_of(*info) : nullptr;
}

vuk_properties *vuk_get_source_properties(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	if (!info || (!info->get_properties && !info->get_properties2))
		return nullptr;
	// No source exists here, so the type's callback gets null in place of its instance data and
	// has to cope with that.
	vuk_properties *properties =
		info->get_properties2 ? info->get_properties2(nullptr, info->type_data) : info->get_properties(nullptr);
	if (!properties)
		return nullptr;
	// The defaults are applied to bring the properties into the state they have for a newly made
	// source.
	vuk_data *defaults = defaults_of(*info);
	vuk_properties_apply_settings(properties, defaults);
	vuk_data_release(defaults);
	return properties;
}

bool vuk_is_source_configurable(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	return info && (info->get_properties || info->get_properties2);
}

// An unknown id gives 0, the same answer as a type without flags.
uint32_t vuk_get_source_output_flags(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	return info ? info->output_flags : 0;
}

uint32_t vuk_source_get_icon_type(const char *id)
{
	const vuk_source_info *info = find_registered(id);
	return info ? info->icon_type : 0;
}

// Changes the flag in the type's record only. Sources made earlier keep the flags they copied at
// creation.
void vuk_enable_source_type(const char *id, bool enable)
{
	vuk_source_info *info = find_registered(id);
	if (!info)
		return;
	if (enable)
		info->output_flags &= ~VUK_SOURCE_CAP_DISABLED;
	else
		info->output_flags |= VUK_SOURCE_CAP_DISABLED;
}
