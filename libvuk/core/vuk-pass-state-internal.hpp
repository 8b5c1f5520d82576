// The fixed state every pass of the core draws with, so that none depends on what the device
// started with or what an earlier pass, a plug-in or a display left behind.
#pragma once

#include "graphics/graphics.h"

// No culling and no depth test (the core's quads and triangles face either way), blending as the
// pass asks; the cull mode and blend state in force before come back when the pass ends.
class pass_draw_state {
      public:
	explicit pass_draw_state(bool blending);
	~pass_draw_state();
	pass_draw_state(const pass_draw_state &) = delete;
	pass_draw_state &operator=(const pass_draw_state &) = delete;

      private:
	gs_cull_mode previous_cull_mode;
};
