// Render-to-texture: when a begin is refused, when the target is reused, and what an end restores.
#include "graphics-test-support.hpp"

#include <cstring>

using namespace graphics_test;

namespace {

class TexrenderTest : public GraphicsTest {
      protected:
	// The target goes first, before the base class tears down its own state. Tests that never
	// created one, or already destroyed it, pass null here, which is accepted.
	void TearDown() override
	{
		gs_texrender_destroy(texrender);
		GraphicsTest::TearDown();
	}

	// Counts the textures still alive, not the creation calls, so a leaked or wrongly released one
	// shows up.
	size_t textures() { return rec().live("texture"); }

	// A test that destroys the target itself must set this back to null, or TearDown would destroy
	// it again.
	gs_texrender *texrender = nullptr;
};

} // namespace

TEST_F(TexrenderTest, RefusedBeginsHaveNoEffect)
{
	texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	EXPECT_FALSE(gs_texrender_begin(nullptr, 100, 100));
	EXPECT_FALSE(gs_texrender_begin(texrender, 0, 100));
	EXPECT_FALSE(gs_texrender_begin(texrender, 100, 0));
	// Covers gs_texrender_create as well: no device call is made until a begin is accepted, so no
	// texture exists yet.
	EXPECT_TRUE(rec().calls.empty());
	EXPECT_EQ(gs_texrender_get_texture(texrender), nullptr);
	EXPECT_EQ(gs_texrender_get_texture(nullptr), nullptr);
	EXPECT_EQ(gs_texrender_get_format(texrender), GS_RGBA);
}

TEST_F(TexrenderTest, ARenderedTargetIsReusedOnlyAfterAReset)
{
	texrender = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
	ASSERT_TRUE(gs_texrender_begin(texrender, 100, 100));
	gs_texture *first = gs_texrender_get_texture(texrender);
	// The label is taken while the texture is alive; once it is destroyed, the back-end would
	// answer "foreign" for its address.
	const std::string first_label = rec().label(first);
	EXPECT_EQ(rec().last("device_texture_create"), "device1, 100, 100, 5, 1, null, 4");
	gs_texrender_end(texrender);

	// After an end, the finished picture is kept: another begin is refused until a reset. The
	// reset keeps the texture, so a begin at the same size draws into it again.
	EXPECT_FALSE(gs_texrender_begin(texrender, 100, 100));
	gs_texrender_reset(texrender);
	ASSERT_TRUE(gs_texrender_begin(texrender, 100, 100));
	gs_texrender_end(texrender);
	EXPECT_EQ(gs_texrender_get_texture(texrender), first);
	EXPECT_EQ(rec().count("device_texture_create"), 1u);

	gs_texrender_reset(texrender);
	// A new width replaces the texture: the first one is destroyed and only the 200 wide one stays
	// alive.
	ASSERT_TRUE(gs_texrender_begin(texrender, 200, 100));
	gs_texrender_end(texrender);
	EXPECT_EQ(rec().last("device_texture_create"), "device1, 200, 100, 5, 1, null, 4");
	EXPECT_EQ(rec().last("gs_texture_destroy"), first_label);
	EXPECT_EQ(textures(), 1u);
	EXPECT_EQ(gs_texture_get_width(gs_texrender_get_texture(texrender)), 200u);
}

TEST_F(TexrenderTest, WithoutADepthFormatNoDepthBufferIsMade)
{
	texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	ASSERT_TRUE(gs_texrender_begin_with_color_space(texrender, 64, 64, GS_CS_709_SCRGB));
	EXPECT_EQ(rec().count("device_zstencil_create"), 0u);
	// The depth slot is passed as null, so a depth buffer bound earlier does not stay attached.
	EXPECT_EQ(rec().last("device_set_render_target_with_color_space"),
		  "device1, " + rec().label(gs_texrender_get_texture(texrender)) + ", null, 3");
	EXPECT_EQ(rec().last("device_set_viewport"), "device1, 0, 0, 64, 64");
	gs_texrender_end(texrender);
}

// Sets a target, viewport, colour space and matrix unlike those of the begin, changes state again
// in between, and then compares. Distinct numbers such as 5, 6, 700 and 800 would expose swapped
// fields.
TEST_F(TexrenderTest, EndRestoresWhatTheBeginFound)
{
	gs_texture *screen = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_zstencil *screen_depth = gs_zstencil_create(16, 16, GS_Z24_S8);
	gs_set_render_target_with_color_space(screen, screen_depth, GS_CS_SRGB_16F);
	gs_set_viewport(5, 6, 700, 800);
	gs_ortho(0, 700, 0, 800, -100, 100);
	gs_matrix_translate3f(3, 4, 0);
	matrix4 before;
	gs_matrix_get(&before);
	const std::string projection = rec().projection;

	texrender = gs_texrender_create(GS_RGBA, GS_Z24_S8);
	ASSERT_TRUE(gs_texrender_begin(texrender, 32, 32));
	matrix4 inside;
	gs_matrix_get(&inside);
	// The translation by 3 does not carry over into the target's own matrix.
	EXPECT_EQ(inside.t.x, 0.0f);
	EXPECT_EQ(rec().projection_depth, 1);
	EXPECT_EQ(rec().last("device_zstencil_create"), "device1, 32, 32, 2");
	// A plain begin selects sRGB instead of inheriting the 16F space of the surrounding target.
	EXPECT_EQ(rec().color_space, GS_CS_SRGB);
	gs_ortho(0, 32, 0, 32, -100, 100);
	gs_matrix_translate3f(9, 9, 0);
	gs_set_viewport(1, 1, 2, 2);
	gs_texrender_end(texrender);

	EXPECT_EQ(rec().render_target, static_cast<void *>(screen));
	EXPECT_EQ(rec().zstencil_target, static_cast<void *>(screen_depth));
	EXPECT_EQ(rec().color_space, GS_CS_SRGB_16F);
	EXPECT_EQ(rec().last("device_set_viewport"), "device1, 5, 6, 700, 800");
	EXPECT_EQ(rec().projection_depth, 0);
	EXPECT_EQ(rec().last("device_projection_pop"), "device1");
	matrix4 after;
	gs_matrix_get(&after);
	// The matrix must come back bit for bit, so the translation by 9 leaves no trace.
	EXPECT_EQ(memcmp(&before, &after, sizeof(matrix4)), 0);
	EXPECT_TRUE(log.lines.empty());

	gs_texture_destroy(screen);
	gs_zstencil_destroy(screen_depth);
}

TEST_F(TexrenderTest, AFailedCreationIsNotRetriedAtTheSameSize)
{
	texrender = gs_texrender_create(GS_RGBA, GS_Z24_S8);
	rec().fail_zstencil_create = true;
	EXPECT_FALSE(gs_texrender_begin(texrender, 50, 50));
	// The texture is made before the depth buffer, so it has to be released again when the latter
	// fails. The refusal comes before any projection push, so no end may follow it.
	EXPECT_EQ(textures(), 0u);
	EXPECT_EQ(gs_texrender_get_texture(texrender), nullptr);
	EXPECT_EQ(rec().count("device_projection_push"), 0u);

	rec().fail_zstencil_create = false;
	// The failed size is remembered: creation would work now, but 50 by 50 is refused without
	// another attempt, and the count stays at 1.
	EXPECT_FALSE(gs_texrender_begin(texrender, 50, 50));
	EXPECT_EQ(rec().count("device_texture_create"), 1u);

	rec().fail_texture_create = true;
	EXPECT_FALSE(gs_texrender_begin(texrender, 60, 50));
	rec().fail_texture_create = false;
	// Uses 70 because 60 has just failed and is now the remembered size. A changed size is what
	// allows a new attempt.
	EXPECT_TRUE(gs_texrender_begin(texrender, 70, 50));
	gs_texrender_end(texrender);
	EXPECT_EQ(textures(), 1u);
	EXPECT_EQ(rec().live("zstencil"), 1u);
}

TEST_F(TexrenderTest, DestroyReleasesTheTargets)
{
	texrender = gs_texrender_create(GS_RGBA, GS_Z32F);
	ASSERT_TRUE(gs_texrender_begin(texrender, 8, 8));
	gs_texrender_end(texrender);
	EXPECT_EQ(textures(), 1u);
	EXPECT_EQ(rec().live("zstencil"), 1u);

	gs_texrender_destroy(texrender);
	// Keeps TearDown from destroying the same target twice.
	texrender = nullptr;
	EXPECT_EQ(textures(), 0u);
	EXPECT_EQ(rec().live("zstencil"), 0u);
	gs_texrender_destroy(nullptr);
	gs_texrender_end(nullptr);
	gs_texrender_reset(nullptr);
}
