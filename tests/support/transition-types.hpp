// A transition type and a sized input type for transition tests: the transition notes its start
// and stop callbacks, and each input is as wide and high as its settings "cx" and "cy" say.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/util/bmem.h"

#include <string>
#include <vector>

namespace vuk_test {

// The inline function's static gives the whole program one list. Nothing here empties it or locks
// it, so entries from an earlier transition stay until a test clears them.
inline std::vector<std::string> &transition_calls()
{
	static std::vector<std::string> calls;
	return calls;
}

// Must stay plain data: bzalloc and bfree handle it as raw memory, so no constructor or destructor
// runs.
struct sized_input {
	uint32_t cx;
	uint32_t cy;
};

// The info keeps the id pointer itself, so the text must outlive it.
inline vuk_source_info sized_input_type(const char *id, uint32_t flags = VUK_SOURCE_VIDEO)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = [](void *) { return "Sized input"; };
	info.create = [](vuk_data *settings, vuk_source *) -> void * {
		sized_input *input = static_cast<sized_input *>(bzalloc(sizeof(sized_input)));
		// Read only at creation; with no update callback, later settings changes leave the size as
		// it was.
		input->cx = static_cast<uint32_t>(vuk_data_get_int(settings, "cx"));
		input->cy = static_cast<uint32_t>(vuk_data_get_int(settings, "cy"));
		return input;
	};
	info.destroy = [](void *data) { bfree(data); };
	info.get_width = [](void *data) { return static_cast<sized_input *>(data)->cx; };
	info.get_height = [](void *data) { return static_cast<sized_input *>(data)->cy; };
	return info;
}

inline vuk_source_info noted_transition_type(const char *id)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.get_name = [](void *) { return "Noted transition"; };
	// The source itself serves as instance data, so destroy has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.transition_start = [](void *) { transition_calls().push_back("start"); };
	info.transition_stop = [](void *) { transition_calls().push_back("stop"); };
	// Reports no audio and leaves the outputs untouched.
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	return info;
}

// The size must be in the settings before creation, when sized_input_type reads it. The caller
// receives the source unreleased.
inline vuk_source *create_sized(const char *id, const char *name, uint32_t cx, uint32_t cy)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "cx", cx);
	vuk_data_set_int(settings, "cy", cy);
	vuk_source *source = vuk_source_create(id, name, settings, nullptr);
	vuk_data_release(settings);
	return source;
}

} // namespace vuk_test
