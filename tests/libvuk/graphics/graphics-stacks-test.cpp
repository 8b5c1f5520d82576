// The transform, viewport and blend-state stacks, the projections set from the swap-chain size, and
// whether a sprite drawn now covers its target pixel for pixel.
#include "graphics-test-support.hpp"

#include <cmath>
#include <functional>

using namespace graphics_test;

namespace {

// Exercises the state the core keeps on stacks (transforms, viewports, blend states, projections)
// and checks it from two sides: matrices are read back through the core and applied to a point,
// while the rest is judged by the calls that reach the recorder. A push saves the current state
// and a pop restores it, sending viewports and blend states to the device again. The table-driven
// tests therefore have to bring the state back to a known start before each row. The last fixture
// test combines these states in a single yes-or-no answer about pixel mapping.
class StacksTest : public GraphicsTest {};

// Sends a point through the matrix on top of the stack, translation included. It reads the matrix
// with gs_matrix_get, so a context must be entered.
vec3 transformed(float x, float y, float z)
{
	matrix4 current;
	gs_matrix_get(&current);
	vec3 point, out;
	vec3_set(&point, x, y, z);
	vec3_transform(&out, &point, &current);
	return out;
}

} // namespace

TEST_F(StacksTest, TheLastMatrixCannotBePopped)
{
	gs_matrix_translate3f(5, 0, 0);
	gs_matrix_pop();
	EXPECT_EQ(log.texts(LOG_ERROR), (std::vector<std::string>{"Tried to pop last matrix on stack"}));
	// The refused pop leaves the matrix untouched, so the origin still lands at 5.
	EXPECT_EQ(transformed(0, 0, 0).x, 5.0f);
}

TEST_F(StacksTest, TheNewestTransformReachesAVertexFirst)
{
	gs_matrix_push();
	gs_matrix_translate3f(10, 0, 0);
	gs_matrix_scale3f(2, 2, 1);
	const vec3 moved = transformed(1, 0, 0);
	// The scale was added last but acts first: 1 * 2 + 10 = 12. The opposite order would give (1 +
	// 10) * 2 = 22.
	EXPECT_FLOAT_EQ(moved.x, 12.0f);
	EXPECT_FLOAT_EQ(moved.y, 0.0f);

	gs_matrix_pop();
	const vec3 back = transformed(1, 0, 0);
	EXPECT_FLOAT_EQ(back.x, 1.0f);
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(StacksTest, ElementaryTransformsMatchTheMathLibrary)
{
	const float half_pi = float(M_PI / 2);
	struct Case {
		const char *name;
		std::function<void()> apply;
		vec3 expected; // where (1, 2, 3) lands
	};
	matrix4 doubling;
	matrix4_identity(&doubling);
	// Only the three scale entries change; the rest stays identity, so no translation is added.
	doubling.x.x = doubling.y.y = doubling.z.z = 2.0f;
	// The expected points come from quarter turns worked by hand. About z, (x, y) becomes (-y, x),
	// so (1, 2, 3) lands at (-2, 1, 3); about x it lands at (1, -3, 2) and about y at (3, 2, -1).
	// The fourth number in each vector is not compared.
	const Case cases[] = {
		{"rotaa4f about z", [=] { gs_matrix_rotaa4f(0, 0, 1, half_pi); }, {{{-2, 1, 3, 0}}}},
		{"rotaa about x",
		 [=] {
			 axisang aa;
			 axisang_set(&aa, 1, 0, 0, half_pi);
			 gs_matrix_rotaa(&aa);
		 },
		 {{{1, -3, 2, 0}}}},
		{"rotquat about y",
		 [=] {
			 axisang aa;
			 axisang_set(&aa, 0, 1, 0, half_pi);
			 quat q;
			 quat_from_axisang(&q, &aa);
			 gs_matrix_rotquat(&q);
		 },
		 {{{3, 2, -1, 0}}}},
		{"translate",
		 [] {
			 vec3 v;
			 vec3_set(&v, 1, 1, 1);
			 gs_matrix_translate(&v);
		 },
		 {{{2, 3, 4, 0}}}},
		{"scale",
		 [] {
			 vec3 v;
			 vec3_set(&v, 2, 3, 4);
			 gs_matrix_scale(&v);
		 },
		 {{{2, 6, 12, 0}}}},
		{"mul", [&] { gs_matrix_mul(&doubling); }, {{{2, 4, 6, 0}}}},
		{"set", [&] { gs_matrix_set(&doubling); }, {{{2, 4, 6, 0}}}},
	};
	for (const auto &c : cases) {
		// Each row works on its own pushed copy of the identity, so one row's transform cannot
		// leak into the next. It is also why mul and set give the same result here.
		gs_matrix_push();
		c.apply();
		const vec3 out = transformed(1, 2, 3);
		// The angle is a rounded float, so the turned coordinates are compared with a tolerance.
		EXPECT_NEAR(out.x, c.expected.x, 1e-5) << c.name;
		EXPECT_NEAR(out.y, c.expected.y, 1e-5) << c.name;
		EXPECT_NEAR(out.z, c.expected.z, 1e-5) << c.name;
		gs_matrix_identity();
		EXPECT_FLOAT_EQ(transformed(1, 2, 3).y, 2.0f) << c.name;
		gs_matrix_pop();
	}

	gs_matrix_translate3f(7, 0, 0);
	gs_matrix_transpose();
	matrix4 current;
	gs_matrix_get(&current);
	// The translation is kept in row t, so transposing moves the 7 from t.x to x.w.
	EXPECT_EQ(current.x.w, 7.0f);
	EXPECT_EQ(current.t.x, 0.0f);
}

TEST_F(StacksTest, ViewportsAreSavedAndRestored)
{
	// With nothing saved, the pop must not send a viewport to the device.
	gs_viewport_pop();
	EXPECT_EQ(rec().count("device_set_viewport"), 0u);

	gs_set_viewport(1, 2, 300, 400);
	gs_viewport_push();
	gs_set_viewport(0, 0, 10, 10);
	gs_viewport_pop();
	EXPECT_EQ(rec().last("device_set_viewport"), "device1, 1, 2, 300, 400");
	gs_viewport_pop();
	// Two explicit sets and one restoring pop make three; the second pop found the stack empty and
	// added none.
	EXPECT_EQ(rec().count("device_set_viewport"), 3u);
}

TEST_F(StacksTest, ProjectionsComeFromTheSwapChainSize)
{
	gs_reset_viewport();
	EXPECT_EQ(rec().last("device_set_viewport"), "device1, 0, 0, 1920, 1080");
	gs_set_2d_mode();
	// The 2D projection spans the swap chain's width and height, with a fixed depth range from -1
	// to -1024.
	EXPECT_EQ(rec().last("device_ortho"), "device1, 0, 1920, 0, 1080, -1, -1024");

	rec().calls.clear();
	gs_perspective(90, 2, 1, 100);
	ASSERT_EQ(rec().calls.size(), 1u);
	EXPECT_EQ(rec().calls[0].name, "device_frustum");
	// With a 90 degree angle and the near plane at 1, the top is 1 * tan(45°) = 1, and the aspect
	// of 2 makes the right edge 2. The bottom and left are their negatives.
	EXPECT_EQ(rec().calls[0].args, "device1, -2, 2, -1, 1, 1, 100");
}

TEST_F(StacksTest, PoppingABlendStateReappliesIt)
{
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	EXPECT_EQ(rec().last("device_blend_function"), "device1, 1, 5");
	gs_blend_state_push();
	// The function, the enabled flag and the operation are all changed after the push, so the pop
	// has something to undo in each.
	gs_blend_function(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA);
	gs_enable_blending(false);
	gs_blend_op(GS_BLEND_OP_MAX);
	rec().calls.clear();

	gs_blend_state_pop();
	ASSERT_EQ(rec().calls.size(), 3u);
	EXPECT_EQ(rec().calls[0].name, "device_enable_blending");
	EXPECT_EQ(rec().calls[0].args, "device1, true");
	EXPECT_EQ(rec().calls[1].name, "device_blend_function_separate");
	// The pair set by gs_blend_function comes back through the separate call, with 1 and 5
	// repeated for alpha.
	EXPECT_EQ(rec().calls[1].args, "device1, 1, 5, 1, 5");
	EXPECT_EQ(rec().calls[2].name, "device_blend_op");
	EXPECT_EQ(rec().calls[2].args, "device1, 0");

	rec().calls.clear();
	// The stack is empty again, and a further pop neither reaches the device nor logs.
	gs_blend_state_pop();
	EXPECT_TRUE(rec().calls.empty());
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(StacksTest, ResettingTheBlendStateKeepsAnOperationSetAlone)
{
	gs_blend_op(GS_BLEND_OP_REVERSE_SUBTRACT);
	rec().calls.clear();
	// A changed operation alone does not make the reset act, so nothing is sent. The push and pop
	// that follow make the core resend its state, which shows that operation 2 is still held.
	gs_reset_blend_state();
	EXPECT_TRUE(rec().calls.empty());
	gs_blend_state_push();
	gs_blend_state_pop();
	EXPECT_EQ(rec().last("device_blend_op"), "device1, 2");

	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ONE);
	gs_enable_blending(false);
	rec().calls.clear();
	// Now the factors and the enabled flag differ from the defaults, so the reset sends all three
	// settings, and this time the operation returns to 0 as well.
	gs_reset_blend_state();
	std::vector<std::string> sent;
	// Joining name and arguments lets one comparison cover the calls, their values and their
	// order.
	for (const auto &call : rec().calls)
		sent.push_back(call.name + "(" + call.args + ")");
	const std::vector<std::string> expected = {
		"device_enable_blending(device1, true)",
		"device_blend_function_separate(device1, 4, 5, 1, 5)",
		"device_blend_op(device1, 0)",
	};
	EXPECT_EQ(sent, expected);
}

TEST(Stacks, WithoutAContextEveryCallOnlyLogs)
{
	matrix4 m;
	// The matrix starts as identity so that the zero found after the loop can only have been
	// written by a call.
	matrix4_identity(&m);
	vec3 v = {};
	quat q;
	quat_identity(&q);
	axisang aa = {};
	const std::pair<const char *, std::function<void()>> calls[] = {
		{"gs_matrix_push", [] { gs_matrix_push(); }},
		{"gs_matrix_pop", [] { gs_matrix_pop(); }},
		{"gs_matrix_identity", [] { gs_matrix_identity(); }},
		{"gs_matrix_transpose", [] { gs_matrix_transpose(); }},
		{"gs_matrix_set", [&] { gs_matrix_set(&m); }},
		{"gs_matrix_get", [&] { gs_matrix_get(&m); }},
		{"gs_matrix_mul", [&] { gs_matrix_mul(&m); }},
		{"gs_matrix_rotquat", [&] { gs_matrix_rotquat(&q); }},
		{"gs_matrix_rotaa", [&] { gs_matrix_rotaa(&aa); }},
		{"gs_matrix_translate", [&] { gs_matrix_translate(&v); }},
		{"gs_matrix_scale", [&] { gs_matrix_scale(&v); }},
		{"gs_matrix_rotaa4f", [] { gs_matrix_rotaa4f(0, 0, 1, 1); }},
		{"gs_matrix_translate3f", [] { gs_matrix_translate3f(1, 1, 1); }},
		{"gs_matrix_scale3f", [] { gs_matrix_scale3f(1, 1, 1); }},
		{"gs_viewport_push", [] { gs_viewport_push(); }},
		{"gs_viewport_pop", [] { gs_viewport_pop(); }},
		{"gs_reset_viewport", [] { gs_reset_viewport(); }},
		{"gs_set_2d_mode", [] { gs_set_2d_mode(); }},
		{"gs_perspective", [] { gs_perspective(90, 1, 1, 10); }},
		{"gs_enable_blending", [] { gs_enable_blending(true); }},
		{"gs_blend_function", [] { gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO); }},
		{"gs_blend_function_separate",
		 [] { gs_blend_function_separate(GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_ONE, GS_BLEND_ZERO); }},
		{"gs_blend_op", [] { gs_blend_op(GS_BLEND_OP_ADD); }},
		{"gs_blend_state_push", [] { gs_blend_state_push(); }},
		{"gs_blend_state_pop", [] { gs_blend_state_pop(); }},
		{"gs_reset_blend_state", [] { gs_reset_blend_state(); }},
	};
	for (const auto &[name, call] : calls) {
		// A fresh capture for each row, made before the call, is what allows the check for exactly
		// one line under the function's own name.
		LogCapture log;
		call();
		EXPECT_EQ(log.texts(LOG_DEBUG),
			  (std::vector<std::string>{std::string(name) + ": called while not in a graphics context"}));
		EXPECT_EQ(log.lines.size(), 1u) << name;
	}
	// The getter answers zeros rather than leaving the caller's matrix as it was.
	EXPECT_EQ(m.x.x, 0.0f);
}

TEST_F(StacksTest, ASpriteMapsPixelForPixelOnlyOntoAPlainOrthoOfItsWholeTarget)
{
	gs_texture *target = gs_texture_create(64, 32, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	// The sides are swapped, so the area is equal and only a comparison of width and height can
	// tell the two targets apart.
	gs_texture *other = gs_texture_create(32, 64, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_zstencil *depth = gs_zstencil_create(64, 32, GS_Z24_S8);
	ASSERT_NE(target, nullptr);
	const gs_rectangle corner = {0, 0, 8, 8};
	struct Case {
		const char *name;
		std::function<void()> change;
		bool maps;
	};
	// Each false row breaks one condition of an otherwise matching set-up. Sprites lie at z = 0,
	// for instance, so a depth range of 1 to 100 would clip them. The two projection rows show
	// that the top of the stack is what counts: a changed one spoils the mapping, and popping it
	// restores the mapping.
	const Case cases[] = {
		{"the plain ortho of the target", [] {}, true},
		{"no target", [] { gs_set_render_target(nullptr, nullptr); }, false},
		{"a target of another size", [&] { gs_set_render_target(other, nullptr); }, false},
		{"a depth buffer", [&] { gs_set_render_target(target, depth); }, false},
		{"an ortho of half the width", [] { gs_ortho(0, 32, 0, 32, -100, 100); }, false},
		{"a frustum", [] { gs_frustum(0, 64, 0, 32, -100, 100); }, false},
		{"a depth range without 0", [] { gs_ortho(0, 64, 0, 32, 1, 100); }, false},
		{"a viewport moved right", [] { gs_set_viewport(1, 0, 64, 32); }, false},
		{"a scissor", [&] { gs_set_scissor_rect(&corner); }, false},
		{"alpha not written", [] { gs_enable_color(true, true, true, false); }, false},
		{"a moved world", [] { gs_matrix_translate3f(1, 0, 0); }, false},
		{"a pushed projection changed",
		 [] {
			 gs_projection_push();
			 gs_ortho(0, 32, 0, 16, -100, 100);
		 },
		 false},
		{"a pushed projection popped",
		 [] {
			 gs_projection_push();
			 gs_ortho(0, 32, 0, 16, -100, 100);
			 gs_projection_pop();
		 },
		 true},
	};
	for (const Case &c : cases) {
		// The rows leave their changes in place, so target, projection, viewport, scissor, colour
		// mask and world matrix are all set again before each one.
		gs_set_render_target(target, nullptr);
		gs_ortho(0, 64, 0, 32, -100, 100);
		gs_set_viewport(0, 0, 64, 32);
		gs_set_scissor_rect(nullptr);
		gs_enable_color(true, true, true, true);
		gs_matrix_push();
		gs_matrix_identity();
		c.change();
		EXPECT_EQ(gs_maps_pixel_for_pixel(64, 32), c.maps) << c.name;
		gs_matrix_pop();
	}
	// The target is unbound before the textures and the depth buffer are destroyed.
	gs_set_render_target(nullptr, nullptr);
	gs_zstencil_destroy(depth);
	gs_texture_destroy(other);
	gs_texture_destroy(target);
}
