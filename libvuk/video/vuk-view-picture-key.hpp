// The picture key of a mix's view: the values its drawing depends on, compared exactly from one
// frame to the next so that an unchanged picture is not drawn again.
#pragma once

#include "core/vuk-core-internal.hpp"

#include <cstdint>
#include <vector>

// Fills `key` for this frame and returns true when it describes the whole picture; false when a
// part of it (a plug-in's own drawing, a filter, a running transition, a main render callback)
// cannot be vouched for, and the view has to be drawn. Runs the steps a render of the view takes
// before it draws (scene passes, asynchronous frame takes), on the graphics thread.
bool build_view_picture_key(const video_mix *mix, std::vector<uint64_t> &key);
// The same for a source drawn on its own into a target of the space, as a display's draw
// callback draws it.
bool build_source_picture_key(vuk_source *source, gs_color_space target, std::vector<uint64_t> &key);
