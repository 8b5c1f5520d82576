// The world transform, viewport and blend-state stacks kept by the core, and the common
// projections.
#include "graphics-internal.hpp"

#include <cmath>

namespace {

// Keeps the stacks in the thread's context. The world matrix is edited in place at the top of its
// stack, and nothing here sends it to the device; gs_matrix_get hands it out. The viewport and
// blend state live in the device too, so their pops send the saved value back through the ordinary
// setters before dropping the entry. The blend setters update the context's snapshot along with
// the device, which lets pushes and resets work without asking the device. The matrix stack keeps
// its bottom entry, while the other two may run empty.
matrix4 *top_matrix(graphics *context)
{
	return &context->matrix_stack.array[context->top_matrix];
}

// Compares the four factors alone. Whether blending is enabled is tested separately by
// gs_reset_blend_state.
bool is_default_blend(const gs_blend_snapshot &blend)
{
	return blend.src_color == GS_BLEND_SRCALPHA && blend.dest_color == GS_BLEND_INVSRCALPHA &&
	       blend.src_alpha == GS_BLEND_ONE && blend.dest_alpha == GS_BLEND_INVSRCALPHA;
}

// With a source alpha of 1 the source factor keeps the source and the target's factor is 0, so
// the sum is the source exactly, in every channel.
bool keeps_opaque_source(const gs_blend_snapshot &blend)
{
	// For a source of 0.6 with alpha 1 over a target of 0.3, SRCALPHA is 1 and INVSRCALPHA is 1 -
	// 1 = 0, giving 0.6 * 1 + 0.3 * 0 = 0.6.
	const auto keeps = [](gs_blend_type factor) { return factor == GS_BLEND_ONE || factor == GS_BLEND_SRCALPHA; };
	const auto drops = [](gs_blend_type factor) {
		return factor == GS_BLEND_ZERO || factor == GS_BLEND_INVSRCALPHA;
	};
	return blend.op == GS_BLEND_OP_ADD && keeps(blend.src_color) && drops(blend.dest_color) &&
	       keeps(blend.src_alpha) && drops(blend.dest_alpha);
}

// In float targets a target pixel of infinity or NaN times 0 stays NaN; unorm ones hold neither.
bool target_holds_only_finite_values()
{
	gs_texture *target = gs_get_render_target();
	// With no target bound there is no format to ask about, and the answer is true.
	if (!target)
		return true;
	switch (gs_texture_get_color_format(target)) {
	case GS_RGBA16F:
	case GS_RGBA32F:
	case GS_RG16F:
	case GS_RG32F:
	case GS_R16F:
	case GS_R32F:
		return false;
	// Formats not listed above count as finite, so a further float format has to be added to the
	// cases.
	default:
		return true;
	}
}

} // namespace

/* World transform: each elementary transform goes in front, so it reaches a vertex first. */

void gs_matrix_push(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// A local copy is pushed because growing the array can move it, which would leave a pointer
	// into it stale.
	const matrix4 current = *top_matrix(context);
	da_push_back(context->matrix_stack, &current);
	context->top_matrix++;
}

void gs_matrix_pop(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// Index 0 is the bottom entry. It stays, so that top_matrix() has something to point to.
	if (context->top_matrix == 0) {
		blog(LOG_ERROR, "Tried to pop last matrix on stack");
		return;
	}
	// Erased while the index still names the top entry. After two pushes from 0 the index is 2, so
	// entry 2 goes and 1 becomes the top.
	da_erase(context->matrix_stack, context->top_matrix);
	context->top_matrix--;
}

void gs_matrix_identity(void)
{
	if (gs_valid(__func__))
		matrix4_identity(top_matrix(thread_graphics));
}

void gs_matrix_transpose(void)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_transpose(top, top);
	}
}

void gs_matrix_set(const matrix4 *matrix)
{
	if (gs_valid(__func__))
		matrix4_copy(top_matrix(thread_graphics), matrix);
}

void gs_matrix_get(matrix4 *dst)
{
	if (gs_valid(__func__))
		matrix4_copy(dst, top_matrix(thread_graphics));
	else if (dst)
		*dst = {};
}

void gs_matrix_mul(const matrix4 *matrix)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		// The new matrix is the left operand and the old top the right one, with the result
		// written back over the top.
		matrix4_mul(top, matrix, top);
	}
}

void gs_matrix_rotquat(const quat *rot)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_rotate_i(top, rot, top);
	}
}

void gs_matrix_rotaa(const axisang *rot)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_rotate_aa_i(top, rot, top);
	}
}

void gs_matrix_translate(const vec3 *pos)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_translate3v_i(top, pos, top);
	}
}

void gs_matrix_scale(const vec3 *scale)
{
	if (gs_valid(__func__)) {
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_scale_i(top, scale, top);
	}
}

void gs_matrix_rotaa4f(float x, float y, float z, float angle)
{
	if (gs_valid(__func__)) {
		axisang aa;
		axisang_set(&aa, x, y, z, angle);
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_rotate_aa_i(top, &aa, top);
	}
}

void gs_matrix_translate3f(float x, float y, float z)
{
	if (gs_valid(__func__)) {
		vec3 pos;
		vec3_set(&pos, x, y, z);
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_translate3v_i(top, &pos, top);
	}
}

// After a translate by 10 in x, a scale by 2 takes a vertex at x = 1 to 1 * 2 + 10 = 12, not to (1
// + 10) * 2 = 22, because the later call acts on the vertex first.
void gs_matrix_scale3f(float x, float y, float z)
{
	if (gs_valid(__func__)) {
		vec3 scale;
		vec3_set(&scale, x, y, z);
		matrix4 *top = top_matrix(thread_graphics);
		matrix4_scale_i(top, &scale, top);
	}
}

/* Viewport and projection. */

void gs_viewport_push(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	gs_rectangle viewport = {};
	// The current viewport is read from the device, as the stack holds just the saved ones.
	context->funcs.device_get_viewport(context->backend_device, &viewport);
	da_push_back(context->viewport_stack, &viewport);
}

void gs_viewport_pop(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// An empty stack leaves the viewport alone and, unlike gs_matrix_pop, logs nothing. The test
	// also keeps num - 1 below from wrapping round.
	if (!context->viewport_stack.num)
		return;

	const gs_rectangle viewport = context->viewport_stack.array[context->viewport_stack.num - 1];
	gs_set_viewport(viewport.x, viewport.y, viewport.width, viewport.height);
	da_erase(context->viewport_stack, context->viewport_stack.num - 1);
}

void gs_reset_viewport(void)
{
	if (!gs_valid(__func__))
		return;

	uint32_t cx = 0, cy = 0;
	thread_graphics->funcs.device_get_size(thread_graphics->backend_device, &cx, &cy);
	gs_set_viewport(0, 0, int(cx), int(cy));
}

void gs_set_2d_mode(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	uint32_t cx = 0, cy = 0;
	context->funcs.device_get_size(context->backend_device, &cx, &cy);
	context->funcs.device_ortho(context->backend_device, 0.0f, float(cx), 0.0f, float(cy), -1.0f, -1024.0f);
}

void gs_perspective(float angle, float aspect, float znear, float zfar)
{
	if (!gs_valid(__func__))
		return;

	// The factor turns degrees into radians, and the angle is halved because the view opens
	// equally above and below the axis. For 90 degrees and znear 1, ymax is tan(45 degrees) = 1,
	// and an aspect of 1.5 makes xmax 1.5.
	const float ymax = znear * tanf(angle * 0.017453292f / 2.0f);
	const float xmax = ymax * aspect;
	graphics *context = thread_graphics;
	context->funcs.device_frustum(context->backend_device, -xmax, xmax, -ymax, ymax, znear, zfar);
}

/* Blend state. */

void gs_enable_blending(bool enable)
{
	if (!gs_valid(__func__))
		return;

	thread_graphics->blend.enabled = enable;
	thread_graphics->funcs.device_enable_blending(thread_graphics->backend_device, enable);
}

void gs_blend_function(gs_blend_type src, gs_blend_type dest)
{
	if (!gs_valid(__func__))
		return;

	gs_blend_snapshot &blend = thread_graphics->blend;
	blend.src_color = src;
	blend.dest_color = dest;
	// The one pair serves colour and alpha alike, so both are recorded; gs_blend_state_pop can
	// then restore it through the separate form.
	blend.src_alpha = src;
	blend.dest_alpha = dest;
	thread_graphics->funcs.device_blend_function(thread_graphics->backend_device, src, dest);
}

void gs_blend_function_separate(gs_blend_type src_c, gs_blend_type dest_c, gs_blend_type src_a, gs_blend_type dest_a)
{
	if (!gs_valid(__func__))
		return;

	gs_blend_snapshot &blend = thread_graphics->blend;
	blend.src_color = src_c;
	blend.dest_color = dest_c;
	blend.src_alpha = src_a;
	blend.dest_alpha = dest_a;
	thread_graphics->funcs.device_blend_function_separate(thread_graphics->backend_device, src_c, dest_c, src_a,
							      dest_a);
}

void gs_blend_op(gs_blend_op_type op)
{
	if (!gs_valid(__func__))
		return;

	thread_graphics->blend.op = op;
	thread_graphics->funcs.device_blend_op(thread_graphics->backend_device, op);
}

void gs_blend_state_push(void)
{
	if (gs_valid(__func__))
		da_push_back(thread_graphics->blend_stack, &thread_graphics->blend);
}

// For a caller about to draw a source whose alpha is 1 throughout; nothing here checks that.
// Blending is switched off where it could not change such a draw. Pair it with gs_blend_state_pop.
void gs_blend_state_push_opaque(void)
{
	if (!gs_valid(__func__))
		return;
	// Saved before the switch below, so the pop turns blending back on.
	gs_blend_state_push();
	if (thread_graphics->blend.enabled && keeps_opaque_source(thread_graphics->blend) &&
	    target_holds_only_finite_values())
		gs_enable_blending(false);
}

void gs_blend_state_pop(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	if (!context->blend_stack.num)
		return;

	const gs_blend_snapshot saved = context->blend_stack.array[context->blend_stack.num - 1];
	// Going through the setters brings the snapshot and the device back together. The entry was
	// copied out first and is erased last.
	gs_enable_blending(saved.enabled);
	gs_blend_function_separate(saved.src_color, saved.dest_color, saved.src_alpha, saved.dest_alpha);
	gs_blend_op(saved.op);
	da_erase(context->blend_stack, context->blend_stack.num - 1);
}

void gs_reset_blend_state(void)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// The tests read the snapshot, so no call goes out when blending is on and the factors are
	// already the default.
	if (!context->blend.enabled)
		gs_enable_blending(true);

	// The operation is reset only together with the factors.
	if (!is_default_blend(context->blend)) {
		gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		gs_blend_op(GS_BLEND_OP_ADD);
	}
}
