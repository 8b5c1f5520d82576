// Registration of source, output, encoder and service types: the checks, the zero-filled copies
// at the core's own record size, and the ids recorded for the module being loaded.
#include "outputs/vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"
#include "vuk-modules-internal.hpp"
#include "sources/vuk-source-steps-internal.hpp"

#include "util/bmem.h"
#include "util/dstr.h"

#include <cstddef>
#include <cstring>
#include <string>

// Checks type records handed over by modules and stores copies of them in the core's registries.
// Each public call passes a record and its size to a register function, which copies it, checks it
// and adds it to a list; on refusal the record's type data is freed. A type accepted or listed
// during a module's load is also noted on that module. Modules pass these records as raw bytes, so
// the assertions stop the build if a field moves and separately built modules would no longer
// match.
static_assert(sizeof(vuk_source_info) == 408);
static_assert(offsetof(vuk_source_info, get_name) == 16);
static_assert(offsetof(vuk_source_info, type_data) == 216);
static_assert(offsetof(vuk_source_info, free_type_data) == 224);
static_assert(offsetof(vuk_source_info, audio_render) == 232);
static_assert(offsetof(vuk_source_info, audio_mix) == 280);
static_assert(offsetof(vuk_source_info, version) == 368);
static_assert(offsetof(vuk_source_info, unversioned_id) == 376);
static_assert(offsetof(vuk_source_info, filter_add) == 400);
static_assert(sizeof(vuk_output_info) == 192);
static_assert(offsetof(vuk_output_info, flags) == 8);
static_assert(offsetof(vuk_output_info, encoded_packet) == 72);
static_assert(offsetof(vuk_output_info, type_data) == 128);
static_assert(offsetof(vuk_output_info, free_type_data) == 136);
static_assert(offsetof(vuk_output_info, raw_audio2) == 176);
static_assert(offsetof(vuk_output_info, protocols) == 184);
static_assert(sizeof(vuk_encoder_info) == 184);
static_assert(offsetof(vuk_encoder_info, type) == 8);
static_assert(offsetof(vuk_encoder_info, get_name) == 24);
static_assert(offsetof(vuk_encoder_info, get_frame_size) == 56);
static_assert(offsetof(vuk_encoder_info, type_data) == 120);
static_assert(offsetof(vuk_encoder_info, caps) == 136);
static_assert(offsetof(vuk_encoder_info, encode_texture) == 160);
static_assert(offsetof(vuk_encoder_info, encode_texture2) == 168);
static_assert(sizeof(vuk_service_info) == 216);
static_assert(offsetof(vuk_service_info, type_data) == 128);
static_assert(offsetof(vuk_service_info, free_type_data) == 136);
static_assert(offsetof(vuk_service_info, get_protocol) == 184);

namespace {

// The caller's record, cut to its size, in a zero-filled record of the core's size.
template <typename Info> Info copy_record(const Info *info, size_t size)
{
	Info copy;
	memset(static_cast<void *>(&copy), 0, sizeof(copy));
	// Copies the smaller of the two sizes. A source record of 400 bytes leaves filter_add, at
	// offset 400, null instead of reading past the caller's data; a larger record loses its tail
	// here and is refused later by the size check.
	memcpy(static_cast<void *>(&copy), info, size < sizeof(Info) ? size : sizeof(Info));
	return copy;
}

// A refused record never reaches a registry, so its type data is released here. The fields are
// read through a cut copy: a source record of 224 bytes ends before free_type_data, which then
// reads as null and is not called.
template <typename Info> void refuse(const Info *info, size_t size)
{
	if (!size)
		return;
	Info copy = copy_record(info, size);
	if (copy.type_data && copy.free_type_data)
		copy.free_type_data(copy.type_data);
}

// Returns true when the field is null, so the checks can be chained with "or"; the chain stops at,
// and logs, only the first missing field.
bool missing(const void *field, const char *name, const char *id, const char *call)
{
	if (field)
		return false;
	blog(LOG_ERROR, "Required value '%s' for '%s' not found.  %s failed.", name, id, call);
	return true;
}

// The result points into the vector, so a later registration that makes the vector grow can
// invalidate it; don't keep it across one.
template <typename Info> const Info *find_type(const std::vector<Info> &types, const char *id)
{
	if (!vuk || !id)
		return nullptr;
	for (const Info &info : types)
		if (strcmp(info.id, id) == 0)
			return &info;
	return nullptr;
}

// Returns false when the record is refused, and the caller then frees its type data. The steps
// depend on their order: flags are adjusted before the checks that read them, and the id is
// replaced only after the last check.
bool register_source(const vuk_source_info *given, size_t size)
{
	vuk_source_info copy = copy_record(given, size);
	const char *id = copy.id;
	const uint32_t given_flags = copy.output_flags;
	if (!id)
		return false;
	std::vector<vuk_source_info> *kind_types = nullptr;
	// Read as the plain 32-bit word a module wrote: an unknown kind is no value of the enumeration.
	uint32_t kind = 0;
	memcpy(&kind, &copy.type, sizeof(kind));
	switch (kind) {
	case VUK_SOURCE_TYPE_INPUT:
		kind_types = &vuk->input_types;
		break;
	case VUK_SOURCE_TYPE_FILTER:
		kind_types = &vuk->filter_types;
		break;
	case VUK_SOURCE_TYPE_TRANSITION:
		kind_types = &vuk->transition_types;
		break;
	// Scenes have no list of their own, so kind_types stays null and they are stored in
	// source_types alone.
	case VUK_SOURCE_TYPE_SCENE:
		break;
	default:
		blog(LOG_WARNING, "vuk_register_source: Tried to register unknown source type: %u",
		     static_cast<unsigned>(kind));
		return false;
	}

	for (const vuk_source_info &existing : vuk->source_types) {
		// The given id is compared with the stored unversioned id, together with the version.
		// "cam" version 1 and "cam" version 2 can both be registered, but a second "cam" version 2
		// is refused.
		if (existing.unversioned_id && strcmp(existing.unversioned_id, id) == 0 &&
		    existing.version == copy.version) {
			blog(LOG_WARNING, "vuk_register_source: Source '%s' already exists!  Duplicate library?", id);
			return false;
		}
	}

	if (size > sizeof(vuk_source_info)) {
		blog(LOG_WARNING,
		     "vuk_register_source: Tried to register vuk_source_info with size %llu which is more than "
		     "libvuk currently supports (%llu)",
		     static_cast<unsigned long long>(size), static_cast<unsigned long long>(sizeof(vuk_source_info)));
		return false;
	}

	// Listed for its module even when a check below refuses it.
	if (current_loading_module)
		vuk_module_add_source(current_loading_module, id);

	// A filter without the video flag is made async. Since this comes before the composite checks,
	// a composite filter must carry the video flag or it is refused below.
	if (copy.type == VUK_SOURCE_TYPE_FILTER && !(copy.output_flags & VUK_SOURCE_VIDEO))
		copy.output_flags |= VUK_SOURCE_ASYNC;
	if (copy.type == VUK_SOURCE_TYPE_TRANSITION) {
		if (copy.get_width)
			blog(LOG_WARNING, "vuk_register_source: get_width ignored registering transition '%s'",
			     copy.id);
		if (copy.get_height)
			blog(LOG_WARNING, "vuk_register_source: get_height ignored registering transition '%s'",
			     copy.id);
		// These flags are forced on each transition, so the composite rules below apply to it: no
		// audio or async flag, and audio_render is required.
		copy.output_flags |= VUK_SOURCE_COMPOSITE | VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW;
	}

	if ((copy.output_flags & VUK_SOURCE_COMPOSITE) != 0) {
		if ((copy.output_flags & VUK_SOURCE_AUDIO) != 0) {
			blog(LOG_WARNING, "vuk_register_source: Source '%s': Composite sources cannot be audio sources",
			     copy.id);
			return false;
		}
		if ((copy.output_flags & VUK_SOURCE_ASYNC) != 0) {
			blog(LOG_WARNING, "vuk_register_source: Source '%s': Composite sources cannot be async sources",
			     copy.id);
			return false;
		}
	}

	const char *call = "vuk_register_source";
	if (missing(reinterpret_cast<void *>(copy.get_name), "get_name", copy.id, call))
		return false;
	// An input or scene that draws synchronous video must report its size. Filters and transitions
	// are exempt, as are sources with async video.
	if (copy.type != VUK_SOURCE_TYPE_FILTER && copy.type != VUK_SOURCE_TYPE_TRANSITION &&
	    (given_flags & VUK_SOURCE_VIDEO) != 0 && (given_flags & VUK_SOURCE_ASYNC) == 0) {
		if (missing(reinterpret_cast<void *>(copy.get_width), "get_width", copy.id, call) ||
		    missing(reinterpret_cast<void *>(copy.get_height), "get_height", copy.id, call))
			return false;
	}
	if ((copy.output_flags & VUK_SOURCE_COMPOSITE) != 0 &&
	    missing(reinterpret_cast<void *>(copy.audio_render), "audio_render", copy.id, call))
		return false;

	// This keeps the module's own pointer, not a copy, so the string must live as long as the
	// registry entry.
	copy.unversioned_id = id;
	// Version 2 of "cam" is stored as "cam_v2", while version 0 keeps the plain "cam". In both
	// cases the id becomes a heap string owned by the registry.
	if (copy.version) {
		struct dstr versioned = {};
		dstr_printf(&versioned, "%s_v%d", id, static_cast<int>(copy.version));
		// The string buffer passes to the record, so the dstr must not be freed here.
		copy.id = versioned.array;
	} else {
		copy.id = bstrdup(id);
	}

	// Both entries share one heap id, so whoever clears the registries must free it only once.
	if (kind_types)
		kind_types->push_back(copy);
	vuk->source_types.push_back(copy);
	return true;
}

// Refuses records larger than the core's own, for example an output record of 200 bytes against
// 192. Smaller ones pass, with their missing fields read as zero.
template <typename Info> bool size_fits(size_t size, const char *name)
{
	if (size <= sizeof(Info))
		return true;
	blog(LOG_ERROR, "Tried to register %s with size %llu which is more than libvuk currently supports (%llu)", name,
	     static_cast<unsigned long long>(size), static_cast<unsigned long long>(sizeof(Info)));
	return false;
}

// Names are copied because the split list is freed at the end, and known ones are skipped: "A;B"
// followed by "B;C" leaves A, B and C.
void add_protocols(const char *protocols)
{
	char **names = strlist_split(protocols, ';', false);
	for (char **name = names; name && *name; name++)
		if (!vuk_is_output_protocol_registered(*name))
			vuk->data.protocols.push_back(bstrdup(*name));
	strlist_free(names);
}

// Checks the id first, then the callbacks, then the size. The early checks can run on an oversized
// record because they read the cut copy.
bool register_output(const vuk_output_info *given, size_t size)
{
	vuk_output_info info = copy_record(given, size);
	if (find_output_type(info.id)) {
		blog(LOG_WARNING, "vuk_register_output: Output id '%s' already exists!  Duplicate library?", info.id);
		return false;
	}
	const char *call = "vuk_register_output";
	const char *id = info.id;
	if (missing(reinterpret_cast<void *>(info.get_name), "get_name", id, call) ||
	    missing(reinterpret_cast<void *>(info.create), "create", id, call) ||
	    missing(reinterpret_cast<void *>(info.destroy), "destroy", id, call) ||
	    missing(reinterpret_cast<void *>(info.start), "start", id, call) ||
	    missing(reinterpret_cast<void *>(info.stop), "stop", id, call))
		return false;
	// A service output must name its protocols, since they are split and added to the core's list
	// once it is accepted.
	if ((info.flags & VUK_OUTPUT_SERVICE) && missing(info.protocols, "protocols", id, call))
		return false;
	// An encoded output needs only encoded_packet. A raw one needs a callback for each flag it
	// sets: raw_video for video, and for audio either raw_audio2 with multi-track or raw_audio
	// without it.
	if (info.flags & VUK_OUTPUT_ENCODED) {
		if (missing(reinterpret_cast<void *>(info.encoded_packet), "encoded_packet", id, call))
			return false;
	} else {
		if ((info.flags & VUK_OUTPUT_VIDEO) &&
		    missing(reinterpret_cast<void *>(info.raw_video), "raw_video", id, call))
			return false;
		if (info.flags & VUK_OUTPUT_AUDIO) {
			if (info.flags & VUK_OUTPUT_MULTI_TRACK) {
				if (missing(reinterpret_cast<void *>(info.raw_audio2), "raw_audio2", id, call))
					return false;
			} else if (missing(reinterpret_cast<void *>(info.raw_audio), "raw_audio", id, call)) {
				return false;
			}
		}
	}
	if (!size_fits<vuk_output_info>(size, "vuk_output_info"))
		return false;

	vuk->output_types.push_back(info);
	if (info.flags & VUK_OUTPUT_SERVICE)
		add_protocols(info.protocols);
	// Reached only after acceptance, so a refused output is not listed for its module, unlike a
	// source refused by a late check.
	if (current_loading_module)
		vuk_module_add_output(current_loading_module, info.id);
	return true;
}

bool register_encoder(const vuk_encoder_info *given, size_t size)
{
	vuk_encoder_info info = copy_record(given, size);
	if (find_encoder_type(info.id)) {
		blog(LOG_WARNING, "vuk_register_encoder: Encoder id '%s' already exists!  Duplicate library?", info.id);
		return false;
	}
	// An encoder that takes textures may not also claim scaling; the pair is refused before any
	// callback is checked.
	if ((info.caps & VUK_ENCODER_CAP_PASS_TEXTURE) && (info.caps & VUK_ENCODER_CAP_SCALING)) {
		blog(LOG_WARNING,
		     "vuk_register_encoder: Texture encoders cannot self-scale. Encoder id '%s' not registered.",
		     info.id);
		return false;
	}
	const char *call = "vuk_register_encoder";
	const char *id = info.id;
	if (missing(reinterpret_cast<void *>(info.get_name), "get_name", id, call) ||
	    missing(reinterpret_cast<void *>(info.create), "create", id, call) ||
	    missing(reinterpret_cast<void *>(info.destroy), "destroy", id, call))
		return false;
	// A texture encoder needs at least one of the two texture callbacks, and its encode may be
	// null. Any other encoder must have encode.
	if (info.caps & VUK_ENCODER_CAP_PASS_TEXTURE) {
		if (!info.encode_texture && !info.encode_texture2) {
			blog(LOG_ERROR, "Neither 'encode_texture' nor 'encode_texture2' for '%s' found.  %s failed.",
			     id, call);
			return false;
		}
	} else if (missing(reinterpret_cast<void *>(info.encode), "encode", id, call)) {
		return false;
	}
	// Audio encoders must also report their frame size; video encoders may leave this callback
	// null.
	if (info.type == VUK_ENCODER_AUDIO &&
	    missing(reinterpret_cast<void *>(info.get_frame_size), "get_frame_size", id, call))
		return false;
	if (!size_fits<vuk_encoder_info>(size, "vuk_encoder_info"))
		return false;

	// The stored record keeps the module's own id pointer, whereas a source gets a heap copy.
	vuk->encoder_types.push_back(info);
	if (current_loading_module)
		vuk_module_add_encoder(current_loading_module, info.id);
	return true;
}

bool register_service(const vuk_service_info *given, size_t size)
{
	vuk_service_info info = copy_record(given, size);
	if (find_service_type(info.id)) {
		blog(LOG_WARNING, "vuk_register_service: Service id '%s' already exists!  Duplicate library?", info.id);
		return false;
	}
	const char *call = "vuk_register_service";
	const char *id = info.id;
	// get_protocol sits at offset 184, so a service record of 184 bytes or less reads it as null
	// and is refused here.
	if (missing(reinterpret_cast<void *>(info.get_name), "get_name", id, call) ||
	    missing(reinterpret_cast<void *>(info.create), "create", id, call) ||
	    missing(reinterpret_cast<void *>(info.destroy), "destroy", id, call) ||
	    missing(reinterpret_cast<void *>(info.get_protocol), "get_protocol", id, call))
		return false;
	if (!size_fits<vuk_service_info>(size, "vuk_service_info"))
		return false;

	vuk->service_types.push_back(info);
	if (current_loading_module)
		vuk_module_add_service(current_loading_module, info.id);
	return true;
}

} // namespace

// Without a running core no type is known; the public queries built on these answer null then.
const vuk_source_info *get_source_info(const char *id)
{
	// Matches the full stored id: "cam_v2" is found by that name, while "cam" finds only a type
	// registered with version 0.
	return vuk ? find_type(vuk->source_types, id) : nullptr;
}

const vuk_output_info *find_output_type(const char *id)
{
	return vuk ? find_type(vuk->output_types, id) : nullptr;
}

const vuk_encoder_info *find_encoder_type(const char *id)
{
	return vuk ? find_type(vuk->encoder_types, id) : nullptr;
}

const vuk_service_info *find_service_type(const char *id)
{
	return vuk ? find_type(vuk->service_types, id) : nullptr;
}

void vuk_register_source_s(const vuk_source_info *info, size_t size)
{
	if (!vuk || !info)
		return;
	// The caller gets no result; a refusal shows only in the log, if at all, and in the release of
	// the type data.
	if (!register_source(info, size))
		refuse(info, size);
}

void vuk_register_output_s(const vuk_output_info *info, size_t size)
{
	if (!vuk || !info)
		return;
	// Once accepted, the stored copy holds the type data pointer, so the data is released here
	// only on refusal.
	if (!register_output(info, size))
		refuse(info, size);
}

void vuk_register_encoder_s(const vuk_encoder_info *info, size_t size)
{
	if (!vuk || !info)
		return;
	if (!register_encoder(info, size))
		refuse(info, size);
}

void vuk_register_service_s(const vuk_service_info *info, size_t size)
{
	if (!vuk || !info)
		return;
	// The size is passed on so that refuse cuts the record at the same point as the registration
	// did.
	if (!register_service(info, size))
		refuse(info, size);
}
