// Frames and scenes: beginning them, drawing, clearing, presenting and flushing.
#include "graphics-calls-internal.hpp"

// Frame and scene calls go to the back end after the clear bookkeeping is settled. A held clear is
// made before a draw, a swap chain switch, a present or a flush, so that it lands on the right
// target in the right order.
void gs_begin_frame(void)
{
	if (gs_valid(__func__))
		backend().device_begin_frame(device());
}

void gs_begin_scene(void)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	backend().device_begin_scene(device());
}

void gs_draw(gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	// Draws into the swap chain's image may paint over the kept colour; with a render target set,
	// the record stays.
	forget_kept_clear_under_draws(thread_graphics);
	backend().device_draw(device(), draw_mode, start_vert, num_verts);
}

void gs_end_scene(void)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	backend().device_end_scene(device());
}

void gs_load_swapchain(gs_swapchain *swapchain)
{
	if (!gs_valid(__func__))
		return;
	// This must come before loaded_swapchain changes, since it drops the kept record under that
	// key.
	make_held_clear(thread_graphics);
	thread_graphics->loaded_swapchain = swapchain;
	backend().device_load_swapchain(device(), swapchain);
}

void gs_clear(uint32_t clear_flags, const vec4 *color, float depth, uint8_t stencil)
{
	if (!gs_valid(__func__) || hold_back_clear(thread_graphics, clear_flags, color, depth, stencil))
		return;
	// An older held clear goes first, or it would later overwrite this one.
	make_held_clear(thread_graphics);
	if (clear_flags & GS_CLEAR_COLOR)
		forget_kept_clear_under_draws(thread_graphics);
	backend().device_clear(device(), clear_flags, color, depth, stencil);
}

bool gs_is_present_ready(void)
{
	return gs_valid(__func__) ? backend().device_is_present_ready(device()) : false;
}

void gs_present(void)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	backend().device_present(device());
}

void gs_flush(void)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	backend().device_flush(device());
}
