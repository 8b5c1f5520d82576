// Walking the type registries by index, the latest version of an input type, and the protocols.
#include "core/vuk-core-internal.hpp"

#include <cstring>

namespace {

// Lets callers walk each type registry by index, counting up from 0 until the answer is false. The
// order is that of registration, and the strings handed out still belong to the registry. Other
// functions pick the highest version of a source type and look up output protocols.
template <typename Info> bool enum_ids(const std::vector<Info> &types, size_t index, const char **id)
{
	if (!vuk || index >= types.size())
		return false;
	*id = types[index].id;
	return true;
}

} // namespace

bool vuk_enum_source_types(size_t index, const char **id)
{
	// Covers every registered source kind, scenes included; the input, filter and transition walks
	// each read their own list.
	return vuk && enum_ids(vuk->source_types, index, id);
}

bool vuk_enum_input_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->input_types, index, id);
}

bool vuk_enum_input_types2(size_t index, const char **id, const char **unversioned_id)
{
	if (!vuk || index >= vuk->input_types.size())
		return false;
	// Either output may be null here. For a type "cam" of version 2 the pair is "cam_v2" and
	// "cam".
	if (id)
		*id = vuk->input_types[index].id;
	if (unversioned_id)
		*unversioned_id = vuk->input_types[index].unversioned_id;
	return true;
}

const char *vuk_get_latest_input_type_id(const char *unversioned_id)
{
	if (!vuk || !unversioned_id)
		return nullptr;
	const vuk_source_info *latest = nullptr;
	// Searches all source kinds, not only inputs. For "cam" with versions 1, 3 and 2 the pick
	// moves from 1 to 3 and stays there, giving "cam_v3".
	for (const vuk_source_info &info : vuk->source_types)
		if (strcmp(info.unversioned_id, unversioned_id) == 0 && (!latest || info.version > latest->version))
			latest = &info;
	return latest ? latest->id : nullptr;
}

bool vuk_enum_filter_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->filter_types, index, id);
}

bool vuk_enum_transition_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->transition_types, index, id);
}

bool vuk_enum_output_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->output_types, index, id);
}

bool vuk_enum_encoder_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->encoder_types, index, id);
}

bool vuk_enum_service_types(size_t index, const char **id)
{
	return vuk && enum_ids(vuk->service_types, index, id);
}

// The match is exact and case-sensitive; add_protocols uses it to keep the protocol list free of
// duplicates.
bool vuk_is_output_protocol_registered(const char *protocol)
{
	if (!vuk || !protocol)
		return false;
	for (const char *name : vuk->data.protocols)
		if (strcmp(name, protocol) == 0)
			return true;
	return false;
}

bool vuk_enum_output_protocols(size_t index, const char **protocol)
{
	if (!vuk || index >= vuk->data.protocols.size())
		return false;
	*protocol = vuk->data.protocols[index];
	return true;
}
