// The fixed state every pass of the core draws with.
#include "vuk-pass-state-internal.hpp"

pass_draw_state::pass_draw_state(bool blending) : previous_cull_mode(gs_get_cull_mode())
{
	gs_blend_state_push();
	gs_enable_blending(blending);
	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);
}

pass_draw_state::~pass_draw_state()
{
	gs_set_cull_mode(previous_cull_mode);
	gs_blend_state_pop();
}
