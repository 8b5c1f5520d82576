// One entry of the main window's source clipboard: the source and the state of its item, so that
// a paste can add it again as it was.
#pragma once

#include "common/core-refs.hpp"

#include <cstdint>
#include <string>

struct CopiedSourceEntry {
	VUKWeakSource weakSource;
	bool visible = true;
	vuk_item_crop crop = {};
	vuk_item_transform_info transform = {};
	vuk_blending_method blendMethod = VUK_BLEND_METHOD_DEFAULT;
	vuk_blending_type blendMode = VUK_BLEND_NORMAL;
	vuk_scale_type scaleType = VUK_SCALE_DISABLE;
	std::string showTransitionId;
	std::string hideTransitionId;
	VUKData showTransitionSettings;
	VUKData hideTransitionSettings;
	uint32_t showTransitionDuration = 300;
	uint32_t hideTransitionDuration = 300;
	VUKData privateSettings;
};
