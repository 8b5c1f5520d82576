// Immediate-mode batches, saved vertex buffers and sprites, as the back-end receives them.
#include "graphics-test-support.hpp"

#include "util/bmem.h"

using namespace graphics_test;

namespace {

// Runs batches and sprites through the core and checks what the recording back-end received:
// argument strings through rec().last() and rec().count(), and vertex data through the flushed
// arrays of the core's own buffers. A batch runs from gs_render_start, which chooses the immediate
// or the saved kind, through the value calls to gs_render_stop or gs_render_save. The fixture has
// already entered a context and cleared the calls made while creating it. The four buffer helpers
// tell the core's buffers apart by creation flags alone and give null when nothing matches, which
// callers dereference unchecked.
class ImmediateTest : public GraphicsTest {
      protected:
	const recording::FakeObject *immediate() { return buffer_with_flags(GS_DYNAMIC); }
	const recording::FakeObject *unit_quad() { return buffer_with_flags(GS_DUP_BUFFER); }
	const recording::FakeObject *subregion_quad() { return buffer_with_flags(GS_DUP_BUFFER | GS_DYNAMIC); }
	// Saved batches are also created with flags 0, so this lookup is unambiguous only while a test
	// holds no saved buffer.
	const recording::FakeObject *flipped_quad() { return buffer_with_flags(0); }

	std::vector<std::string> errors() { return log.texts(LOG_ERROR); }
};

// The x and y of every vertex in order (sprite quads lie in the z = 0 plane).
template <typename Vector> std::vector<float> flat(const std::vector<Vector> &vectors)
{
	// Only x and y are read, so the same template serves vec2 and vec3 arrays; four corners become
	// eight floats in vertex order.
	std::vector<float> out;
	for (const auto &v : vectors) {
		out.push_back(v.x);
		out.push_back(v.y);
	}
	return out;
}

} // namespace

TEST_F(ImmediateTest, ABatchDrawsAtMostTheBufferSize)
{
	gs_render_start(false);
	// The vertex with i = 512 is the 513th and the only one over the limit, hence exactly one
	// error below.
	for (int i = 0; i < 513; i++)
		gs_vertex2f(float(i), 1.0f);
	gs_render_stop(GS_LINESTRIP);

	EXPECT_EQ(errors(), (std::vector<std::string>{"gs_vertex: tried to use over 512 for immediate rendering"}));
	EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + immediate()->label);
	EXPECT_EQ(rec().last("device_load_indexbuffer"), "device1, null");
	// After the device come the mode (2 for GS_LINESTRIP), the first vertex and the count, which
	// stays at the 512 accepted.
	EXPECT_EQ(rec().last("device_draw"), "device1, 2, 0, 512");
	// The last slot holds 511, so the surplus vertex was dropped rather than written over an
	// earlier one.
	EXPECT_EQ(immediate()->flushed_points[511].x, 511.0f);
}

TEST_F(ImmediateTest, EveryKindOfValueHasTheSameLimit)
{
	gs_render_start(false);
	// Two rounds past 512 make each of the four kinds complain twice, which gives the eight lines
	// counted below.
	for (int i = 0; i < 514; i++) {
		gs_vertex3f(0, 0, 0);
		gs_normal3f(0, 0, 1);
		gs_color(0xFF0000FF);
		gs_texcoord(0, 0, 0);
	}
	gs_render_stop(GS_POINTS);

	const auto lines = errors();
	EXPECT_EQ(lines.size(), 8u);
	for (const char *name : {"gs_vertex", "gs_normal", "gs_color", "gs_texcoord"})
		EXPECT_EQ(log.count(std::string(name) + ": tried to use over 512 for immediate rendering"), 2u) << name;
	EXPECT_EQ(rec().last("device_draw"), "device1, 0, 0, 512");
}

TEST_F(ImmediateTest, VerticesWithoutColoursDrawWhite)
{
	gs_render_start(false);
	// This colour lands in the shared immediate buffer, so the next batch would show it on its
	// first vertex if the colours were not reset to white.
	gs_color(0x11223344);
	gs_vertex2f(0, 0);
	gs_render_stop(GS_POINTS);

	gs_render_start(false);
	for (int i = 0; i < 4; i++)
		gs_vertex2f(float(i), 0);
	gs_render_stop(GS_TRISTRIP);

	EXPECT_TRUE(errors().empty());
	// The whole 512-entry array is flushed even though four vertices are drawn. The assertion also
	// guards the indexing that follows.
	ASSERT_EQ(immediate()->flushed_colors.size(), 512u);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(immediate()->flushed_colors[i], 0xFFFFFFFFu) << i;
	EXPECT_EQ(rec().last("device_draw"), "device1, 4, 0, 4");
}

TEST_F(ImmediateTest, MismatchedCountsDrawTheSmallest)
{
	gs_render_start(false);
	// The counts fall from 6 vertices to 5 normals, 4 colours and 3 texture coordinates, so each
	// kind disagrees with the vertex count and has its own error.
	for (int i = 0; i < 6; i++)
		gs_vertex2f(0, 0);
	for (int i = 0; i < 5; i++)
		gs_normal3f(0, 0, 1);
	for (int i = 0; i < 4; i++)
		gs_color(0xFFFFFFFF);
	for (int i = 0; i < 3; i++)
		gs_texcoord(0, 0, 0);
	gs_render_stop(GS_TRIS);

	const std::vector<std::string> expected = {
		"gs_render_stop: normal count does not match vertex count",
		"gs_render_stop: color count does not match vertex count",
		"gs_render_stop: texture vertex count does not match vertex count",
	};
	EXPECT_EQ(errors(), expected);
	// The first 3 is the mode for GS_TRIS and the last is the count, the smallest of 6, 5, 4 and
	// 3. Drawing more would use vertices that lack a texture coordinate.
	EXPECT_EQ(rec().last("device_draw"), "device1, 3, 0, 3");
}

TEST_F(ImmediateTest, SavedBatchesHaveNoLimit)
{
	// Passing true gathers the values for a saved buffer, which is not bound to the 512 slots of
	// the immediate one.
	gs_render_start(true);
	for (int i = 0; i < 600; i++) {
		gs_vertex2f(float(i), 0);
		gs_color(0xFF00FF00);
	}
	// The caller owns the returned buffer and has to destroy it, as the end of the test does.
	gs_vertexbuffer *saved = gs_render_save();
	ASSERT_NE(saved, nullptr);
	EXPECT_TRUE(errors().empty());

	const gs_vb_data *data = gs_vertexbuffer_get_data(saved);
	EXPECT_EQ(data->num, 600u);
	EXPECT_EQ(data->points[599].x, 599.0f);
	EXPECT_EQ(data->colors[599], 0xFF00FF00u);
	// Kinds that were never supplied stay null and are not filled with defaults.
	EXPECT_EQ(data->normals, nullptr);
	EXPECT_EQ(data->tangents, nullptr);
	EXPECT_EQ(data->num_tex, 0u);
	EXPECT_EQ(rec().last("device_vertexbuffer_create"), "device1, vb_data(600), 0");
	gs_vertexbuffer_destroy(saved);
}

TEST_F(ImmediateTest, SavedTextureArraysStopAtTheFirstEmptyUnit)
{
	gs_render_start(true);
	for (int i = 0; i < 3; i++) {
		gs_vertex2f(0, 0);
		gs_texcoord(0.5f, 0.25f, 0);
		// Unit 2 is filled while unit 1 stays empty. Arrays are taken from unit 0 upwards until
		// the first gap, so only unit 0 survives and num_tex is 1.
		gs_texcoord(1, 1, 2);
	}
	gs_vertexbuffer *saved = gs_render_save();
	const gs_vb_data *data = gs_vertexbuffer_get_data(saved);
	ASSERT_EQ(data->num_tex, 1u);
	EXPECT_EQ(data->tvarray[0].width, 2u);
	// With two floats per vertex, index 5 is 2 * 2 + 1, the v of the third vertex.
	EXPECT_EQ(static_cast<const float *>(data->tvarray[0].array)[5], 0.25f);
	gs_vertexbuffer_destroy(saved);
}

TEST_F(ImmediateTest, ShortSavedArraysArePaddedToTheVertexCount)
{
	gs_render_start(true);
	for (int i = 0; i < 4; i++)
		gs_vertex2f(0, 0);
	// Three colours for four vertices: the mismatch is reported, yet the buffer is still created
	// with all 4 vertices instead of being cut to 3 as an immediate batch would be.
	for (int i = 0; i < 3; i++)
		gs_color(0xFF0000FF);
	gs_render_stop(GS_TRISTRIP);

	EXPECT_EQ(errors(), (std::vector<std::string>{"gs_render_stop: color count does not match vertex count"}));
	EXPECT_EQ(rec().last("device_draw"), "device1, 4, 0, 0");
	EXPECT_EQ(rec().last("device_vertexbuffer_create"), "device1, vb_data(4), 0");
	// Stopping a saved batch builds a temporary buffer, draws it and destroys it, so nothing is
	// left for the caller to free.
	EXPECT_EQ(rec().count("gs_vertexbuffer_destroy"), 1u);
}

TEST_F(ImmediateTest, SavingAnImmediateBatchGivesNothing)
{
	gs_render_start(false);
	gs_vertex2f(0, 0);
	// Only a batch started with true can be saved; for an immediate one the answer is null, and
	// nothing is logged.
	EXPECT_EQ(gs_render_save(), nullptr);
	EXPECT_TRUE(log.lines.empty());
	gs_render_stop(GS_POINTS);
}

TEST_F(ImmediateTest, EmptySavedBatchesDrawNothingAndFreeWhatTheyGathered)
{
	// The baseline has to be read before the batch starts, because equality afterwards is what
	// shows that the gathered arrays were freed.
	const long before = bnum_allocs();
	gs_render_start(true);
	gs_color(0xFFFFFFFF);
	gs_normal3f(0, 0, 1);
	// Colours and normals without a single vertex make an empty batch: no buffer is created and
	// nothing is drawn, but the arrays still have to go.
	gs_render_stop(GS_TRIS);
	EXPECT_EQ(bnum_allocs(), before);

	gs_render_start(true);
	EXPECT_EQ(gs_render_save(), nullptr);
	EXPECT_EQ(bnum_allocs(), before);
	EXPECT_EQ(rec().count("device_draw"), 0u);
	EXPECT_EQ(rec().count("device_vertexbuffer_create"), 0u);
}

TEST_F(ImmediateTest, AbandonedSavedBatchesAreFreed)
{
	const long before = bnum_allocs();
	gs_render_start(true);
	for (int i = 0; i < 10; i++) {
		gs_vertex2f(0, 0);
		gs_color(0);
		gs_texcoord(0, 0, 0);
	}
	// Starting a new batch discards whatever an unfinished one had gathered, here ten vertices
	// with colours and texture coordinates.
	gs_render_start(false);
	gs_render_stop(GS_POINTS);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST_F(ImmediateTest, SpriteMisuseDrawsNothing)
{
	gs_texture *cube = gs_cubetexture_create(16, GS_RGBA, 1, nullptr, 0);
	rec().calls.clear();

	// Without a texture both sizes must be given; a height of 10 with a width of 0 is refused.
	gs_draw_sprite(nullptr, 0, 0, 10);
	// A size of 0 is acceptable for a texture, so it is the cube type that gets this call refused.
	gs_draw_sprite(cube, 0, 0, 0);
	gs_draw_sprite_subregion(cube, 0, 0, 0, 4, 4);
	const std::vector<std::string> expected = {
		"A sprite cannot be drawn without a width/height",
		"A sprite must be a 2D texture",
		"A sprite must be a 2D texture",
	};
	EXPECT_EQ(errors(), expected);
	EXPECT_EQ(rec().count("device_draw"), 0u);
	gs_cubetexture_destroy(cube);
}

TEST_F(ImmediateTest, SpritesTakeTheTextureSizeAndAnyFlipMirrorsVertically)
{
	gs_texture *tex = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, 0);
	struct Case {
		uint32_t flip, width, height;
		const recording::FakeObject *buffer;
		float scale_x, scale_y;
	};
	// A size of 0 means the texture's own size, decided for each axis separately: width 100 with
	// height 0 gives 100 by 32. Either flip flag selects the same flipped buffer.
	const Case cases[] = {
		{0, 0, 0, unit_quad(), 64, 32},
		{GS_FLIP_V, 0, 0, flipped_quad(), 64, 32},
		{GS_FLIP_U, 0, 0, flipped_quad(), 64, 32},
		{0, 100, 0, unit_quad(), 100, 32},
		{0, 0, 10, unit_quad(), 64, 10},
	};
	matrix4 before;
	gs_matrix_get(&before);
	for (const auto &c : cases) {
		gs_draw_sprite(tex, c.flip, c.width, c.height);
		EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + c.buffer->label) << c.flip;
		EXPECT_EQ(rec().last("device_draw"), "device1, 4, 0, 0");
		// The quad is one unit wide and high and the matrix stretches it, so the diagonal holds
		// the drawn size.
		EXPECT_EQ(rec().draw_matrix.x.x, c.scale_x);
		EXPECT_EQ(rec().draw_matrix.y.y, c.scale_y);
		EXPECT_EQ(rec().draw_matrix.z.z, 1.0f);
	}
	matrix4 after;
	gs_matrix_get(&after);
	// The scale is applied on a pushed matrix and popped again, so the caller's transform must
	// come back bit for bit.
	EXPECT_EQ(memcmp(&before, &after, sizeof(matrix4)), 0);
	EXPECT_TRUE(errors().empty());

	// A null texture is allowed when both sizes are given, and the fractional width reaches the
	// matrix unrounded.
	gs_draw_quadf(nullptr, 0, 2.5f, 4.0f);
	EXPECT_EQ(rec().draw_matrix.x.x, 2.5f);
	EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + unit_quad()->label);
	gs_texture_destroy(tex);
}

TEST_F(ImmediateTest, RectangleTexturesAreAddressedInTexels)
{
	// The flag affects the next texture created, so it has to be set before gs_texture_create.
	rec().next_texture_is_rect = true;
	gs_texture *tex = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, 0);
	struct Case {
		uint32_t flip;
		std::vector<float> uvs;
	};
	// Coordinates run to 64 and 32 instead of 1. GS_FLIP_U swaps the two u values, so the first
	// corner reads (64, 0) instead of (0, 0).
	const Case cases[] = {
		{0, {0, 0, 64, 0, 0, 32, 64, 32}},
		{GS_FLIP_U, {64, 0, 0, 0, 64, 32, 0, 32}},
		{GS_FLIP_V, {0, 32, 64, 32, 0, 0, 64, 0}},
		{GS_FLIP_U | GS_FLIP_V, {64, 32, 0, 32, 64, 0, 0, 0}},
	};
	for (const auto &c : cases) {
		gs_draw_sprite(tex, c.flip, 0, 0);
		EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + subregion_quad()->label);
		EXPECT_EQ(flat(subregion_quad()->flushed_uvs), c.uvs) << c.flip;
		// Only the texture coordinates are in texels; positions stay in the unit square and the
		// matrix supplies the 64.
		EXPECT_EQ(flat(subregion_quad()->flushed_points), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
		EXPECT_EQ(rec().draw_matrix.x.x, 64.0f);
	}
	gs_texture_destroy(tex);
}

TEST_F(ImmediateTest, SubregionsSampleTheirPartAtPixelSize)
{
	gs_texture *tex = gs_texture_create(64, 32, GS_RGBA, 1, nullptr, 0);

	// A region that covers the whole texture is drawn like an ordinary sprite, with the static
	// unit quad and a scaled matrix.
	gs_draw_sprite_subregion(tex, 0, 0, 0, 64, 32);
	EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + unit_quad()->label);
	EXPECT_EQ(rec().draw_matrix.x.x, 64.0f);

	struct Case {
		uint32_t flip, x, y, width, height;
		std::vector<float> points, uvs;
	};
	// For x 16, y 8 and 16 by 16 pixels of a 64 by 32 texture, u runs from 16/64 = 0.25 to 32/64 =
	// 0.5 and v from 8/32 = 0.25 to 24/32 = 0.75. A flip swaps the ends of its own axis only.
	const Case cases[] = {
		{0, 0, 0, 32, 32, {0, 0, 32, 0, 0, 32, 32, 32}, {0, 0, 0.5f, 0, 0, 1, 0.5f, 1}},
		{GS_FLIP_U,
		 16,
		 8,
		 16,
		 16,
		 {0, 0, 16, 0, 0, 16, 16, 16},
		 {0.5f, 0.25f, 0.25f, 0.25f, 0.5f, 0.75f, 0.25f, 0.75f}},
		{GS_FLIP_V,
		 16,
		 8,
		 16,
		 16,
		 {0, 0, 16, 0, 0, 16, 16, 16},
		 {0.25f, 0.75f, 0.5f, 0.75f, 0.25f, 0.25f, 0.5f, 0.25f}},
	};
	for (const auto &c : cases) {
		gs_draw_sprite_subregion(tex, c.flip, c.x, c.y, c.width, c.height);
		EXPECT_EQ(rec().last("device_load_vertexbuffer"), "device1, " + subregion_quad()->label);
		EXPECT_EQ(rec().last("device_draw"), "device1, 4, 0, 0");
		EXPECT_EQ(flat(subregion_quad()->flushed_points), c.points) << c.flip;
		EXPECT_EQ(flat(subregion_quad()->flushed_uvs), c.uvs) << c.flip;
		// Positions are in pixels, so the transform is left unscaled.
		EXPECT_EQ(rec().draw_matrix.x.x, 1.0f);
	}
	gs_texture_destroy(tex);
}

TEST(Immediate, WithoutAContextTheInnerCallsReport)
{
	LogCapture log;
	vec2 uv = {};
	vec3 point = {};
	gs_render_start(false);
	gs_vertex2f(0, 0);
	gs_vertex3f(0, 0, 0);
	gs_vertex2v(&uv);
	gs_vertex3v(&point);
	gs_normal3f(0, 0, 1);
	gs_normal3v(&point);
	gs_color(0);
	gs_texcoord(0, 0, 0);
	gs_texcoord2v(&uv, 1);
	gs_render_stop(GS_POINTS);
	EXPECT_EQ(gs_render_save(), nullptr);

	// The shorthand calls forward to the vector versions, which do the reporting, so all four
	// vertex calls log gs_vertex3v and both texture calls log gs_texcoord2v.
	const std::vector<std::string> names = {"gs_render_start", "gs_vertex3v",   "gs_vertex3v",    "gs_vertex3v",
						"gs_vertex3v",     "gs_normal3v",   "gs_normal3v",    "gs_color",
						"gs_texcoord2v",   "gs_texcoord2v", "gs_render_stop", "gs_render_save"};
	std::vector<std::string> expected;
	for (const auto &name : names)
		expected.push_back(name + ": called while not in a graphics context");
	EXPECT_EQ(log.texts(LOG_DEBUG), expected);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());

	log.clear();
	// The address is no texture; it only has to be non-null, since the type query reports the
	// missing context first. The sprite call then carries on, and its push and draw each log once.
	gs_draw_sprite(reinterpret_cast<gs_texture *>(&log), 0, 0, 0);
	const auto lines = log.texts(LOG_DEBUG);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0], "gs_get_texture_type: called while not in a graphics context");
	EXPECT_EQ(log.count("gs_matrix_push: called while not in a graphics context"), 1u);
	EXPECT_EQ(log.count("gs_draw: called while not in a graphics context"), 1u);
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
}
