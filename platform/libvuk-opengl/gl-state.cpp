// Fixed-function state: blending, depth and stencil, culling, colour writes, viewport, scissor
// and the projection stack.
#include "gl-internal.hpp"

#include <cmath>

using namespace vuk_gl;

namespace {

// The switch has no default label, so a compiler can warn about an enumerator that is not handled;
// a value outside the enum falls through to GL_ONE.
GLenum blend_factor(gs_blend_type type)
{
	switch (type) {
	case GS_BLEND_ZERO:
		return GL_ZERO;
	case GS_BLEND_ONE:
		return GL_ONE;
	case GS_BLEND_SRCCOLOR:
		return GL_SRC_COLOR;
	case GS_BLEND_INVSRCCOLOR:
		return GL_ONE_MINUS_SRC_COLOR;
	case GS_BLEND_SRCALPHA:
		return GL_SRC_ALPHA;
	case GS_BLEND_INVSRCALPHA:
		return GL_ONE_MINUS_SRC_ALPHA;
	case GS_BLEND_DSTCOLOR:
		return GL_DST_COLOR;
	case GS_BLEND_INVDSTCOLOR:
		return GL_ONE_MINUS_DST_COLOR;
	case GS_BLEND_DSTALPHA:
		return GL_DST_ALPHA;
	case GS_BLEND_INVDSTALPHA:
		return GL_ONE_MINUS_DST_ALPHA;
	case GS_BLEND_SRCALPHASAT:
		return GL_SRC_ALPHA_SATURATE;
	}
	return GL_ONE;
}

GLenum blend_equation(gs_blend_op_type op)
{
	switch (op) {
	case GS_BLEND_OP_ADD:
		return GL_FUNC_ADD;
	case GS_BLEND_OP_SUBTRACT:
		return GL_FUNC_SUBTRACT;
	case GS_BLEND_OP_REVERSE_SUBTRACT:
		return GL_FUNC_REVERSE_SUBTRACT;
	case GS_BLEND_OP_MIN:
		return GL_MIN;
	case GS_BLEND_OP_MAX:
		return GL_MAX;
	}
	return GL_FUNC_ADD;
}

GLenum comparison(gs_depth_test test)
{
	switch (test) {
	case GS_NEVER:
		return GL_NEVER;
	case GS_LESS:
		return GL_LESS;
	case GS_LEQUAL:
		return GL_LEQUAL;
	case GS_EQUAL:
		return GL_EQUAL;
	case GS_GEQUAL:
		return GL_GEQUAL;
	case GS_GREATER:
		return GL_GREATER;
	case GS_NOTEQUAL:
		return GL_NOTEQUAL;
	case GS_ALWAYS:
		return GL_ALWAYS;
	}
	return GL_ALWAYS;
}

GLenum stencil_operation(gs_stencil_op_type op)
{
	switch (op) {
	case GS_KEEP:
		return GL_KEEP;
	case GS_ZERO:
		return GL_ZERO;
	case GS_REPLACE:
		// Writes the reference value, which is 0 as device_stencil_function sets it.
		return GL_REPLACE;
	case GS_INCR:
		// GL_INCR stops at the largest stencil value and GL_DECR at 0; neither wraps around.
		return GL_INCR;
	case GS_DECR:
		return GL_DECR;
	case GS_INVERT:
		return GL_INVERT;
	}
	return GL_KEEP;
}

GLenum stencil_face(gs_stencil_side side)
{
	switch (side) {
	case GS_STENCIL_FRONT:
		return GL_FRONT;
	case GS_STENCIL_BACK:
		return GL_BACK;
	case GS_STENCIL_BOTH:
		return GL_FRONT_AND_BACK;
	}
	return GL_FRONT_AND_BACK;
}

void enable(GLenum capability, bool on)
{
	if (on)
		glEnable(capability);
	else
		glDisable(capability);
}

// Windows count rows from the bottom; textures are drawn top down, see the vertex shader's flip.
GLint window_y(const gs_device *device, const gs_rectangle &rect)
{
	// Rows already run top down when drawing is flipped, and without a swap chain there is no
	// window height to count from, so y passes unchanged.
	if (device->flipped || !device->swapchain)
		return rect.y;
	// The lower edge of the rectangle becomes its GL origin. In a window 1080 high, y = 100 with
	// height 200 gives 1080 - 100 - 200 = 780.
	return (GLint)device->swapchain->cy - rect.y - rect.height;
}

} // namespace

namespace vuk_gl {

// The GL rectangle depends on flipped and on the swap chain's height as well as on the stored
// viewport, so it has to be applied again when one of those changes.
void apply_viewport(gs_device *device)
{
	const gs_rectangle &rect = device->viewport;
	glViewport(rect.x, window_y(device, rect), rect.width, rect.height);
}

// A rectangle is sent only while the test is on; like the viewport, it depends on the current
// target's direction and height.
void apply_scissor(gs_device *device)
{
	enable(GL_SCISSOR_TEST, device->scissor);
	if (device->scissor) {
		const gs_rectangle &rect = device->scissor_rect;
		glScissor(rect.x, window_y(device, rect), rect.width, rect.height);
	}
}

void apply_cull_mode(gs_device *device)
{
	// Front faces wind clockwise on screen; drawing rows top down mirrors the winding.
	glFrontFace(device->flipped ? GL_CCW : GL_CW);
	// The winding is set before this return, so it is right even while culling is off.
	if (device->cull_mode == GS_NEITHER) {
		glDisable(GL_CULL_FACE);
		return;
	}
	glEnable(GL_CULL_FACE);
	glCullFace(device->cull_mode == GS_FRONT ? GL_FRONT : GL_BACK);
}

} // namespace vuk_gl

void device_set_cull_mode(gs_device *device, enum gs_cull_mode mode)
{
	// The mode is stored because apply_cull_mode has to run again, without a new mode, when
	// flipped changes.
	device->cull_mode = mode;
	apply_cull_mode(device);
}

enum gs_cull_mode device_get_cull_mode(const gs_device *device)
{
	return device->cull_mode;
}

void device_enable_blending(gs_device *device, bool enable_blending)
{
	device->blend.enabled = enable_blending;
	enable(GL_BLEND, enable_blending);
}

// Unlike blending, this switch goes to GL alone and leaves no record in the device.
void device_enable_depth_test(gs_device *, bool enable_test)
{
	enable(GL_DEPTH_TEST, enable_test);
}

void device_enable_stencil_test(gs_device *, bool enable_test)
{
	enable(GL_STENCIL_TEST, enable_test);
}

void device_enable_stencil_write(gs_device *device, bool enable_write)
{
	device->stencil_write = enable_write;
	// Zero stops all stencil writes while the test itself can stay on. The mask holds for stencil
	// clears too, so a clear with writes off changes nothing.
	glStencilMask(enable_write ? 0xFF : 0);
}

void device_enable_color(gs_device *device, bool red, bool green, bool blue, bool alpha)
{
	device->color_mask[0] = red;
	device->color_mask[1] = green;
	device->color_mask[2] = blue;
	device->color_mask[3] = alpha;
	// GL applies this mask to colour clears as well as to draws; a channel turned off keeps its
	// old contents through both.
	glColorMask(red, green, blue, alpha);
}

void device_blend_function(gs_device *device, enum gs_blend_type src, enum gs_blend_type dest)
{
	device_blend_function_separate(device, src, dest, src, dest);
}

void device_blend_function_separate(gs_device *device, enum gs_blend_type src_c, enum gs_blend_type dest_c,
				    enum gs_blend_type src_a, enum gs_blend_type dest_a)
{
	device->blend.src_color = src_c;
	device->blend.dest_color = dest_c;
	device->blend.src_alpha = src_a;
	device->blend.dest_alpha = dest_a;
	// Colour and alpha get separate factors. With GS_BLEND_SRCALPHA and GS_BLEND_INVSRCALPHA under
	// the add operation, a source alpha of 0.25 gives 0.25 of the source plus 0.75 of the target.
	glBlendFuncSeparate(blend_factor(src_c), blend_factor(dest_c), blend_factor(src_a), blend_factor(dest_a));
}

void device_blend_op(gs_device *device, enum gs_blend_op_type op)
{
	device->blend.op = op;
	// One operation serves both colour and alpha. GL ignores the blend factors for min and max.
	glBlendEquation(blend_equation(op));
}

void device_depth_function(gs_device *, enum gs_depth_test test)
{
	glDepthFunc(comparison(test));
}

void device_stencil_function(gs_device *, enum gs_stencil_side side, enum gs_depth_test test)
{
	// GL puts the reference on the left of the comparison, and it is 0 here: GS_LESS passes where
	// the stored value is above 0, GS_EQUAL where it is 0. The mask compares all eight bits.
	glStencilFuncSeparate(stencil_face(side), comparison(test), 0, 0xFF);
}

void device_stencil_op(gs_device *, enum gs_stencil_side side, enum gs_stencil_op_type fail,
		       enum gs_stencil_op_type zfail, enum gs_stencil_op_type zpass)
{
	glStencilOpSeparate(stencil_face(side), stencil_operation(fail), stencil_operation(zfail),
			    stencil_operation(zpass));
}

void device_set_viewport(gs_device *device, int x, int y, int width, int height)
{
	// Stored as given, with y counted from the top, so device_get_viewport returns the caller's
	// numbers and not the ones sent to GL.
	device->viewport = {x, y, width, height};
	apply_viewport(device);
}

void device_get_viewport(const gs_device *device, struct gs_rectangle *rect)
{
	*rect = device->viewport;
}

void device_set_scissor_rect(gs_device *device, const struct gs_rectangle *rect)
{
	// Null turns the test off; the last rectangle stays stored but is not used.
	device->scissor = rect != nullptr;
	if (rect)
		device->scissor_rect = *rect;
	apply_scissor(device);
}

void device_enable_framebuffer_srgb(gs_device *device, bool enable_srgb)
{
	device->framebuffer_srgb = enable_srgb;
	enable(GL_FRAMEBUFFER_SRGB, enable_srgb);
}

bool device_framebuffer_srgb_enabled(gs_device *device)
{
	return device->framebuffer_srgb;
}

// Projections map z from near..far to -1..1 and keep the core's row-vector layout.
void device_ortho(gs_device *device, float left, float right, float top, float bottom, float znear, float zfar)
{
	// Replaces the current projection in place and leaves the stack alone. Each pair of bounds
	// must differ, since their differences are divisors.
	matrix4 &m = device->projection;
	const float rml = right - left;
	const float tmb = top - bottom;
	const float fmn = zfar - znear;
	vec4_set(&m.x, 2.0f / rml, 0.0f, 0.0f, 0.0f);
	vec4_set(&m.y, 0.0f, 2.0f / tmb, 0.0f, 0.0f);
	vec4_set(&m.z, 0.0f, 0.0f, 2.0f / fmn, 0.0f);
	// The offsets centre the range. For left 0 and right 1920, x = 0 gives -1 and x = 1920 gives 2
	// - 1 = 1. For top 0 and bottom 1080 the y scale is negative, so y = 0 lands on 1 and y = 1080
	// on -1.
	vec4_set(&m.t, -(right + left) / rml, -(top + bottom) / tmb, -(zfar + znear) / fmn, 1.0f);
}

void device_frustum(gs_device *device, float left, float right, float top, float bottom, float znear, float zfar)
{
	matrix4 &m = device->projection;
	const float rml = right - left;
	const float tmb = top - bottom;
	const float fmn = zfar - znear;
	vec4_set(&m.x, 2.0f * znear / rml, 0.0f, 0.0f, 0.0f);
	vec4_set(&m.y, 0.0f, 2.0f * znear / tmb, 0.0f, 0.0f);
	// The final 1 copies z into w, and the later division by w makes distant things smaller. The
	// bounds therefore describe the edges at the near plane: at z = znear, x = left comes out as
	// -1.
	vec4_set(&m.z, -(right + left) / rml, -(top + bottom) / tmb, (zfar + znear) / fmn, 1.0f);
	// With znear 1 and zfar 3 the z scale is 2 and this offset -3: z = 1 gives -1 / 1 = -1, and z
	// = 3 gives 3 / 3 = 1.
	vec4_set(&m.t, 0.0f, 0.0f, -2.0f * zfar * znear / fmn, 0.0f);
}

void device_projection_push(gs_device *device)
{
	// Saves a copy; the current projection stays in force until it is set anew.
	device->projection_stack.push_back(device->projection);
}

void device_projection_pop(gs_device *device)
{
	// A pop without a matching push keeps the current projection.
	if (device->projection_stack.empty())
		return;
	device->projection = device->projection_stack.back();
	device->projection_stack.pop_back();
}
