// Source and filter types for the video path's tests: each instance's data is its source, and
// every callback the core makes is noted in one ordered list as "<callback> <name>".
#pragma once

#include "libvuk/vuk.h"

#include <string>
#include <vector>

namespace vuk_test {

inline std::vector<std::string> &video_calls()
{
	static std::vector<std::string> calls;
	return calls;
}

inline void note_call(const char *what, void *data)
{
	const char *name = vuk_source_get_name(static_cast<vuk_source *>(data));
	video_calls().push_back(std::string(what) + " " + (name ? name : "(none)"));
}

// A type of the given kind and flags whose show, hide, activate, deactivate, tick and update are
// noted; inputs are 16 x 9.
inline vuk_source_info video_source_type(const char *id, vuk_source_type kind, uint32_t flags)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = kind;
	info.output_flags = flags;
	info.get_name = [](void *) { return "Video test"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.show = [](void *data) { note_call("show", data); };
	info.hide = [](void *data) { note_call("hide", data); };
	info.activate = [](void *data) { note_call("activate", data); };
	info.deactivate = [](void *data) { note_call("deactivate", data); };
	info.video_tick = [](void *data, float) { note_call("video_tick", data); };
	info.update = [](void *data, vuk_data *) { note_call("update", data); };
	if (kind == VUK_SOURCE_TYPE_INPUT) {
		info.get_width = [](void *) -> uint32_t { return 16; };
		info.get_height = [](void *) -> uint32_t { return 9; };
	}
	return info;
}

} // namespace vuk_test
