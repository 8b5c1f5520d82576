// The front-end library as plug-ins see it: empty answers without a window, the window's table
// while it runs, nothing again after its shutdown; and the table's fixed slot order.
#include "frontend-api-fixture.hpp"
#include "libvuk/util/bmem.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// With the Itanium C++ ABI a pointer to a virtual member holds 1 plus its byte offset in the
// vtable; the destructor takes the first two entries.
template <typename Member> size_t LibrarySlotIndex(Member member)
{
	// The arithmetic below relies on a member pointer being two words, the first for the function
	// and the second for the adjustment of this.
	static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t));
	ptrdiff_t words[2];
	std::memcpy(words, &member, sizeof(words));
	// Taking off the 1 and dividing by the pointer size gives the vtable entry; one more comes off
	// so that the destructor's two entries count as slot 0. With 8-byte pointers a first word of
	// 17 gives 16 / 8 = 2, and so slot 1.
	return size_t(words[0] - 1) / sizeof(void *) - 1;
}

// Takes over the list. The strings are copied out before the single bfree(), which releases the
// pointers and the characters together, so the entries must not be freed one by one. A null list
// gives an empty vector.
std::vector<std::string> LibraryStrings(char **list)
{
	std::vector<std::string> strings;
	for (char **entry = list; entry && *entry; entry++)
		strings.emplace_back(*entry);
	bfree(list);
	return strings;
}

using FrontendApiWindow = FrontendApiTest<MainWindowTest>;

} // namespace

// Uses no fixture, so there is no window to install a table. Pointers come back null, flags false
// and numbers 0.
TEST(FrontendApiLibrary, WithoutATableEveryCallAnswersEmpty)
{
	EXPECT_EQ(vuk_frontend_get_main_window(), nullptr);
	EXPECT_EQ(vuk_frontend_get_system_tray(), nullptr);
	EXPECT_FALSE(vuk_frontend_streaming_active());
	EXPECT_FALSE(vuk_frontend_recording_split_file());
	EXPECT_EQ(vuk_frontend_get_transition_duration(), 0);
	EXPECT_EQ(vuk_frontend_reset_video(), 0);
	EXPECT_EQ(vuk_frontend_get_profiles(), nullptr);
	EXPECT_EQ(vuk_frontend_get_scene_collections(), nullptr);
	EXPECT_EQ(vuk_frontend_get_scene_names(), nullptr);
	EXPECT_EQ(vuk_frontend_get_current_profile(), nullptr);
	// Null here, whereas with a window running an unknown key comes back as it was passed.
	EXPECT_EQ(vuk_frontend_get_locale_string("Basic.Main.Controls"), nullptr);
	EXPECT_EQ(vuk_frontend_get_user_config(), nullptr);
	// Calls without a result are dropped.
	vuk_frontend_streaming_start();
	vuk_frontend_pop_ui_translation();
}

TEST(FrontendApiLibrary, TheTableKeepsTheLibrarysSlotOrder)
{
	using T = vuk_frontend_callbacks;
	// The first member after the destructor. A virtual member inserted ahead of any of those
	// listed raises its index by one and fails the check, as does swapping two of them.
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_main_window), 1u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_scenes), 4u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_scene_collections), 15u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_profiles), 19u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_streaming_start), 26u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_recording_add_chapter), 35u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_add_dock_by_id), 42u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_add_event_callback), 45u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_open_projector), 53u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_push_ui_translation), 61u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_set_current_preview_scene), 72u);
	EXPECT_EQ(LibrarySlotIndex(&T::on_load), 73u);
	EXPECT_EQ(LibrarySlotIndex(&T::on_preload), 74u);
	EXPECT_EQ(LibrarySlotIndex(&T::on_save), 75u);
	EXPECT_EQ(LibrarySlotIndex(&T::on_event), 76u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_take_screenshot), 77u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_reset_video), 83u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_locale_string), 89u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_add_undo_redo_action), 94u);
	EXPECT_EQ(LibrarySlotIndex(&T::vuk_frontend_get_canvases), 97u);
}

TEST_F(FrontendApiWindow, TheWindowServesTheLibraryUntilItsShutdown)
{
	// Checked before the window opens, so that the answer after it can only come from the table
	// the window installed.
	EXPECT_EQ(vuk_frontend_get_main_window(), nullptr);
	VUKBasic &basic = OpenWindow();
	EXPECT_EQ(vuk_frontend_get_main_window(), &basic);
	EXPECT_EQ(vuk_frontend_get_user_config(), app->GetUserConfig());
	EXPECT_EQ(vuk_frontend_get_app_config(), app->GetAppConfig());
	EXPECT_EQ(vuk_frontend_get_profile_config(), basic.Config());
	EXPECT_FALSE(vuk_frontend_streaming_active());

	// Kept aside because the window clears its own pointer during Shutdown(), and the last check
	// still needs the table.
	VUKStudioAPI *table = basic.api;
	ASSERT_NE(table, nullptr);
	basic.Shutdown();
	EXPECT_EQ(basic.api, nullptr);
	EXPECT_EQ(vuk_frontend_get_main_window(), nullptr);
	// Withdrawn, not deleted: the table still answers for its window.
	EXPECT_EQ(table->vuk_frontend_get_main_window(), &basic);
}

TEST_F(FrontendApiWindow, ProfilesComeInNameOrderAsOneBlockOfCopies)
{
	VUKBasic &basic = OpenWindow();
	// Added out of order next to "Test", which OpenWindow() made, so the sorted result cannot come
	// from the order of insertion.
	for (const char *name : {"Zed", "Alpha", "Mid"})
		basic.profiles.emplace(
			name, VUKProfile{name, name, studio_config / name, studio_config / name / "basic.ini"});
	EXPECT_EQ(LibraryStrings(vuk_frontend_get_profiles()),
		  (std::vector<std::string>{"Alpha", "Mid", "Test", "Zed"}));

	// The strings returned here belong to the caller, and each is released with bfree().
	char *current = vuk_frontend_get_current_profile();
	EXPECT_STREQ(current, "Test");
	bfree(current);
	char *path = vuk_frontend_get_current_profile_path();
	// Only the end is compared, since the configuration folder in front of it depends on the
	// test's root.
	EXPECT_TRUE(std::string(path).ends_with("basic/profiles/Test")) << path;
	bfree(path);
	char *last = vuk_frontend_get_last_recording();
	// Before any recording the answer is an empty string rather than null.
	EXPECT_STREQ(last, "");
	bfree(last);
}

TEST_F(FrontendApiWindow, AnUnknownLocaleKeyComesBackItself)
{
	OpenWindow();
	const char *key = "No.Such.Key";
	// Compares addresses and not characters: the very pointer passed in must come back. The result
	// is therefore not for the caller to free, and lasts only as long as the key does.
	EXPECT_EQ(vuk_frontend_get_locale_string(key), key);
	EXPECT_STREQ(vuk_frontend_get_locale_string("Basic.Main.Controls"), "Controls");
}
