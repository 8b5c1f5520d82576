/*
 * Checks property lists as a tree: order, unique names, search, removal, group ownership,
 * callbacks and the release of memory. A list becomes a child by being added as a group, after
 * which the parent list owns and destroys it; a refused group stays with the caller. Names are
 * compared over the whole tree, while a search goes downwards only. Callbacks are plain functions
 * that report through g_calls or static variables, so a test must set these up before it triggers
 * them.
 */
#include "libvuk/util/bmem.h"
#include "libvuk/vuk-properties.h"
#include "libvuk/log-capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Destroys the list at the end of the test. Tests that check the destruction itself use raw
// pointers instead, to choose the moment.
struct properties_ptr {
	vuk_properties *props = vuk_properties_create();
	~properties_ptr() { vuk_properties_destroy(props); }
	operator vuk_properties *() const { return props; }
};

// Collects the names in list order by following vuk_property_next until it sets p to null. A null
// list has no first property and gives an empty vector.
std::vector<std::string> names(vuk_properties *props)
{
	std::vector<std::string> out;
	for (vuk_property *p = vuk_properties_first(props); p; vuk_property_next(&p))
		out.push_back(vuk_property_name(p));
	return out;
}

// Points to a vector in the running test. It must be set before either recorder below is called,
// as they use it without a check.
std::vector<std::string> *g_calls;

bool record_call(vuk_properties *, vuk_property *p, vuk_data *)
{
	g_calls->push_back(vuk_property_name(p));
	return true;
}

// Expects priv to be a zero-ended string and puts it in front of the name, so the log proves that
// the private data arrived. It returns false where record_call returns true; the walk over the
// settings must go on after both.
bool record_call2(void *priv, vuk_properties *, vuk_property *p, vuk_data *)
{
	g_calls->push_back(std::string(static_cast<const char *>(priv)) + vuk_property_name(p));
	return false;
}

} // namespace

TEST(VukProperties, KeepsTheOrderOfAdding)
{
	properties_ptr props;
	vuk_properties_add_bool(props, "b", "B");
	vuk_properties_add_int(props, "a", "A", 0, 10, 1);
	vuk_properties_add_text(props, "c", nullptr, VUK_TEXT_DEFAULT);
	// The order is that of the calls, not of the alphabet: "b" was added before "a".
	EXPECT_EQ(names(props), (std::vector<std::string>{"b", "a", "c"}));
	vuk_property *c = vuk_properties_get(props, "c");
	EXPECT_EQ(vuk_property_description(c), nullptr);
	// A new property is visible and enabled without any call.
	EXPECT_TRUE(vuk_property_visible(c));
	EXPECT_TRUE(vuk_property_enabled(c));
	EXPECT_EQ(vuk_property_get_type(c), VUK_PROPERTY_TEXT);

	vuk_properties_remove_by_name(props, "a");
	// A name that is not there is ignored.
	vuk_properties_remove_by_name(props, "absent");
	EXPECT_EQ(names(props), (std::vector<std::string>{"b", "c"}));
	EXPECT_EQ(vuk_properties_first(nullptr), nullptr);
	vuk_property *none = nullptr;
	// A pointer that is already null ends a walk with false instead of being followed.
	EXPECT_FALSE(vuk_property_next(&none));
}

TEST(VukProperties, NamesAreUniqueAcrossTheWholeTree)
{
	properties_ptr top;
	vuk_properties *inner = vuk_properties_create();
	vuk_properties_add_bool(inner, "inside", "");
	ASSERT_NE(vuk_properties_add_group(top, "group", "", VUK_GROUP_NORMAL, inner), nullptr);
	vuk_properties_add_bool(top, "x", "");

	log_capture log;
	// The clash is with the parent list, so the check has to climb from inner to top before it
	// searches.
	EXPECT_EQ(vuk_properties_add_bool(inner, "x", ""), nullptr);
	// The opposite direction: the name is taken inside a group of this list.
	EXPECT_EQ(vuk_properties_add_int(top, "inside", "", 0, 1, 1), nullptr);
	// The name of the group that holds inner counts too.
	EXPECT_EQ(vuk_properties_add_bool(inner, "group", ""), nullptr);
	EXPECT_EQ(log.texts(LOG_WARNING), (std::vector<std::string>{"Property 'x' exists", "Property 'inside' exists",
								    "Property 'group' exists"}));
	EXPECT_EQ(names(inner), std::vector<std::string>{"inside"});
	EXPECT_EQ(vuk_properties_add_bool(nullptr, "y", ""), nullptr);
}

TEST(VukProperties, GetSearchesGroupsDepthFirstButNotUpwards)
{
	properties_ptr top;
	vuk_properties *middle = vuk_properties_create();
	vuk_properties *deepest = vuk_properties_create();
	vuk_properties_add_bool(deepest, "deep", "");
	// The tree is put together from the bottom up: middle takes deepest here, and top takes middle
	// further down. One destroy of top then frees all three.
	vuk_properties_add_group(middle, "g2", "", VUK_GROUP_NORMAL, deepest);
	vuk_properties_add_bool(top, "shallow", "");
	vuk_properties_add_group(top, "g1", "", VUK_GROUP_CHECKABLE, middle);

	vuk_property *deep = vuk_properties_get(top, "deep");
	ASSERT_NE(deep, nullptr);
	// A search starts at the list it is given and never climbs to the parent, unlike the check for
	// unique names.
	EXPECT_EQ(vuk_properties_get(deepest, "shallow"), nullptr);
	EXPECT_EQ(vuk_properties_get_parent(deepest), middle);
	EXPECT_EQ(vuk_properties_get_parent(middle), (vuk_properties *)top);
	EXPECT_EQ(vuk_properties_get_parent(top), nullptr);
	EXPECT_EQ(vuk_property_group_type(vuk_properties_get(top, "g1")), VUK_GROUP_CHECKABLE);
	EXPECT_EQ(vuk_property_group_content(vuk_properties_get(top, "g1")), middle);
	// The property is no group, so it has no content.
	EXPECT_EQ(vuk_property_group_content(deep), nullptr);

	// Removal descends into groups; removing a group destroys its content.
	vuk_properties_remove_by_name(top, "deep");
	EXPECT_EQ(vuk_properties_get(top, "deep"), nullptr);
	// Destroys middle and deepest along with the group. Neither pointer may be used after this
	// line.
	vuk_properties_remove_by_name(top, "g1");
	EXPECT_EQ(names(top), std::vector<std::string>{"shallow"});
	EXPECT_EQ(vuk_properties_get(top, "g2"), nullptr);
	// The name went away with the nested group and is free again.
	EXPECT_NE(vuk_properties_add_bool(top, "g2", ""), nullptr);
}

TEST(VukProperties, GroupsRefuseCycles)
{
	properties_ptr top;
	// A list inside itself would have no end for a search and no single owner.
	EXPECT_EQ(vuk_properties_add_group(top, "self", "", VUK_GROUP_NORMAL, top), nullptr);
	EXPECT_EQ(vuk_properties_add_group(top, "none", "", VUK_GROUP_NORMAL, nullptr), nullptr);

	vuk_properties *content = vuk_properties_create();
	ASSERT_NE(vuk_properties_add_group(top, "g", "", VUK_GROUP_NORMAL, content), nullptr);
	// top already holds content, so this would close a loop of two lists.
	EXPECT_EQ(vuk_properties_add_group(content, "back", "", VUK_GROUP_NORMAL, top), nullptr);

	// A list owned by a group already would be destroyed twice.
	properties_ptr other;
	EXPECT_EQ(vuk_properties_add_group(other, "again", "", VUK_GROUP_NORMAL, content), nullptr);

	vuk_properties *clashing = vuk_properties_create();
	vuk_properties_add_bool(clashing, "g", "");
	log_capture log;
	// The name "g3" is free, but the content brings a "g" that top already has. Names inside the
	// new list are therefore checked before it is taken in.
	EXPECT_EQ(vuk_properties_add_group(top, "g3", "", VUK_GROUP_NORMAL, clashing), nullptr);
	EXPECT_EQ(log.texts(LOG_WARNING), std::vector<std::string>{"Property 'g' exists"});
	// The refused list still belongs to the test, which has to destroy it.
	vuk_properties_destroy(clashing);
	EXPECT_EQ(names(top), std::vector<std::string>{"g"});
}

TEST(VukProperties, ApplySettingsCallsTheTreeFromLastToFirst)
{
	std::vector<std::string> calls;
	g_calls = &calls;
	properties_ptr top;
	vuk_property *a = vuk_properties_add_bool(top, "A", "");
	vuk_property_set_modified_callback(a, record_call);
	vuk_properties *inner = vuk_properties_create();
	vuk_property *b = vuk_properties_add_bool(inner, "B", "");
	vuk_property_set_modified_callback(b, record_call);
	// Has no callback, so the walk passes it without leaving an entry.
	vuk_properties_add_bool(inner, "quiet", "");
	vuk_property *g = vuk_properties_add_group(top, "G", "", VUK_GROUP_NORMAL, inner);
	// Not const, because the private data is handed over as a plain void pointer.
	static char prefix[] = "data:";
	vuk_property_set_modified_callback2(g, record_call2, prefix);
	vuk_property *c = vuk_properties_add_bool(top, "C", "");
	vuk_property_set_modified_callback(c, record_call);

	vuk_properties_apply_settings(top, nullptr);
	// Added as A, G with B and quiet, then C. Walking back gives C, then G itself, then the
	// content of G from its end, then A. A group's own callback thus runs before those inside it.
	EXPECT_EQ(calls, (std::vector<std::string>{"C", "data:G", "B", "A"}));
	vuk_properties_apply_settings(nullptr, nullptr);
}

TEST(VukProperties, ModifiedPassesTheTopLevelList)
{
	// Static, so that the lambda can write to it without a capture; a lambda with captures would
	// not convert to a function pointer.
	static vuk_properties *seen;
	properties_ptr top;
	vuk_properties *inner = vuk_properties_create();
	vuk_property *p = vuk_properties_add_bool(inner, "p", "");
	vuk_properties_add_group(top, "g", "", VUK_GROUP_NORMAL, inner);
	vuk_property_set_modified_callback(p, [](vuk_properties *props, vuk_property *, vuk_data *) {
		seen = props;
		return true;
	});
	EXPECT_TRUE(vuk_property_modified(p, nullptr));
	EXPECT_EQ(seen, (vuk_properties *)top);
	// The group has no callback, and no callback means not modified.
	EXPECT_FALSE(vuk_property_modified(vuk_properties_get(top, "g"), nullptr));
	EXPECT_FALSE(vuk_property_modified(nullptr, nullptr));
}

TEST(VukProperties, DescriptionsClearOnEmptyText)
{
	properties_ptr props;
	vuk_property *p = vuk_properties_add_bool(props, "p", "label");
	EXPECT_STREQ(vuk_property_description(p), "label");
	vuk_property_set_description(p, "");
	EXPECT_EQ(vuk_property_description(p), nullptr);
	vuk_property_set_long_description(p, "tip");
	EXPECT_STREQ(vuk_property_long_description(p), "tip");
	// Null clears the text that was set just before.
	vuk_property_set_long_description(p, nullptr);
	EXPECT_EQ(vuk_property_long_description(p), nullptr);
	vuk_property_set_visible(p, false);
	vuk_property_set_enabled(p, false);
	EXPECT_FALSE(vuk_property_visible(p));
	EXPECT_FALSE(vuk_property_enabled(p));
	EXPECT_EQ(vuk_property_name(nullptr), nullptr);
	EXPECT_FALSE(vuk_property_visible(nullptr));
}

TEST(VukProperties, ParamDestructorRunsOncePerParam)
{
	static std::vector<intptr_t> destroyed;
	// The vector is static and would keep its entries if the test ran again in the same process.
	destroyed.clear();
	auto destroy = [](void *param) { destroyed.push_back(reinterpret_cast<intptr_t>(param)); };

	// The params are small numbers dressed as pointers. They are never followed, just recorded, so
	// each one can be recognised.
	vuk_properties *props = vuk_properties_create_param(reinterpret_cast<void *>(1), destroy);
	// Replacing a param destroys the old one with its own destructor. That puts 1 in the record
	// before 2, which goes with the list.
	vuk_properties_set_param(props, reinterpret_cast<void *>(2), destroy);
	EXPECT_EQ(vuk_properties_get_param(props), reinterpret_cast<void *>(2));
	vuk_properties_set_flags(props, VUK_PROPERTIES_DEFER_UPDATE);
	EXPECT_EQ(vuk_properties_get_flags(props), (uint32_t)VUK_PROPERTIES_DEFER_UPDATE);
	vuk_properties_destroy(props);
	EXPECT_EQ(destroyed, (std::vector<intptr_t>{1, 2}));

	destroyed.clear();
	// Without a destructor the param is left alone, so 3 is never recorded.
	props = vuk_properties_create_param(reinterpret_cast<void *>(3), nullptr);
	vuk_properties_destroy(props);
	EXPECT_TRUE(destroyed.empty());
	EXPECT_EQ(vuk_properties_get_flags(nullptr), 0u);
	EXPECT_EQ(vuk_properties_get_param(nullptr), nullptr);
}

TEST(VukProperties, DestroyingATreeFreesEverything)
{
	// Taken before the first allocation of the test, so the count must come back to exactly this
	// number.
	long before = bnum_allocs();
	vuk_properties *top = vuk_properties_create();
	vuk_properties *inner = vuk_properties_create();
	// The properties from here on carry memory of their own: items, options, ranges, a suffix,
	// paths, a long description and a URL. Each is a place where a destroy could miss something.
	vuk_property *list = vuk_properties_add_list(inner, "list", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(list, "one", "1");
	vuk_property *fps = vuk_properties_add_frame_rate(inner, "fps", "");
	vuk_property_frame_rate_option_add(fps, "auto", "Automatic");
	vuk_property_frame_rate_fps_range_add(fps, {1, 1}, {60, 1});
	// Hands inner to top, so the one destroy below has to reach the list and frame rate properties
	// through the group.
	vuk_properties_add_group(top, "g", "", VUK_GROUP_NORMAL, inner);
	vuk_property *i = vuk_properties_add_int(top, "i", "", 0, 1, 1);
	vuk_property_int_set_suffix(i, " px");
	vuk_property *path = vuk_properties_add_path(top, "path", "", VUK_PATH_FILE, "*.png", "/tmp");
	vuk_property_set_long_description(path, "pick one");
	vuk_property *button = vuk_properties_add_button(top, "button", "Go", nullptr);
	vuk_property_button_set_url(button, "https://example.invalid/");
	vuk_properties_add_editable_list(top, "files", "", VUK_EDITABLE_LIST_TYPE_FILES, "*", "/");
	vuk_properties_destroy(top);
	EXPECT_EQ(bnum_allocs(), before);
}
