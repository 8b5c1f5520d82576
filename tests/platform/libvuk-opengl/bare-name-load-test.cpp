// The back-end is found by its bare name, as the core asks for it, whatever the build's loader
// wrappers make of the core's run path.
#include "libvuk/graphics/graphics.h"

#include <gtest/gtest.h>

TEST(BareNameLoad, GsCreateFindsTheBackEndBesideTheCore)
{
	graphics *context = nullptr;
	ASSERT_EQ(gs_create(&context, "libvuk-opengl", 0), 0);
	ASSERT_NE(context, nullptr);

	gs_enter_context(context);
	gs_texture *texture = gs_texture_create(4, 4, GS_RGBA, 1, nullptr, 0);
	EXPECT_NE(texture, nullptr) << "the loaded module is a working back-end";
	gs_texture_destroy(texture);
	gs_leave_context();
	gs_destroy(context);
}

TEST(BareNameLoad, AnUnknownBareNameIsAMissingModule)
{
	graphics *context = nullptr;
	EXPECT_EQ(gs_create(&context, "libvuk-no-such-backend", 0), -2);
	EXPECT_EQ(context, nullptr);
}
