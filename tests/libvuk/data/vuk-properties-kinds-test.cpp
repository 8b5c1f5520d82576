/*
 * Checks the kind-specific functions of properties: numbers, text, paths, editable lists, item
 * lists, buttons and frame rates. Each test builds its own list in a props_ptr, adds properties to
 * it and reads them back through the C accessors. Many checks ask a property of the wrong kind, or
 * null, to pin down the neutral value that comes back, which differs from kind to kind. The button
 * test also needs a callback: on_click leaves its arguments in last_click, where the test reads
 * them after the click.
 */
#include "libvuk/vuk-properties.h"
#include "libvuk/log-capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Owns one list for the length of a test, so the list and its properties are destroyed even when
// an ASSERT returns early. The conversion operator lets it be passed straight to the C functions.
struct props_ptr {
	vuk_properties *props = vuk_properties_create();
	~props_ptr() { vuk_properties_destroy(props); }
	operator vuk_properties *() const { return props; }
};

} // namespace

TEST(VukPropertyKinds, NumbersCarryLimitsStepsAndSuffixes)
{
	props_ptr props;
	vuk_property *i = vuk_properties_add_int_slider(props, "i", "", -5, 5, 2);
	// All three numbers are sums of powers of two, so a double holds them exactly and plain
	// equality is enough in the checks.
	vuk_property *f = vuk_properties_add_float(props, "f", "", 0.5, 1.5, 0.25);
	EXPECT_EQ(vuk_property_int_min(i), -5);
	EXPECT_EQ(vuk_property_int_max(i), 5);
	EXPECT_EQ(vuk_property_int_step(i), 2);
	EXPECT_EQ(vuk_property_int_type(i), VUK_NUMBER_SLIDER);
	EXPECT_EQ(vuk_property_float_type(f), VUK_NUMBER_SCROLLER);
	EXPECT_EQ(vuk_property_float_step(f), 0.25);
	// Replaces minimum, maximum and step together. The step of 3 is wider than the range from 1 to
	// 2, and the maximum is still stored as given.
	vuk_property_int_set_limits(i, 1, 2, 3);
	EXPECT_EQ(vuk_property_int_max(i), 2);
	vuk_property_float_set_suffix(f, " dB");
	EXPECT_STREQ(vuk_property_float_suffix(f), " dB");
	// Null takes the suffix away again, and the getter then gives null.
	vuk_property_float_set_suffix(f, nullptr);
	EXPECT_EQ(vuk_property_float_suffix(f), nullptr);

	// Accessors of another kind give neutral values and change nothing.
	EXPECT_EQ(vuk_property_int_min(f), 0);
	EXPECT_EQ(vuk_property_float_max(i), 0.0);
	// The int setter must not touch a float property: the minimum read next is still 0.5, not 9.
	vuk_property_int_set_limits(f, 9, 9, 9);
	EXPECT_EQ(vuk_property_float_min(f), 0.5);
	vuk_property_int_set_suffix(f, "x");
	EXPECT_EQ(vuk_property_int_suffix(f), nullptr);
}

TEST(VukPropertyKinds, TextDefaultsAndNeutralValues)
{
	props_ptr props;
	vuk_property *text = vuk_properties_add_text(props, "t", "", VUK_TEXT_INFO);
	vuk_property *flag = vuk_properties_add_bool(props, "b", "");
	EXPECT_EQ(vuk_property_text_type(text), VUK_TEXT_INFO);
	// Word wrap is on unless it was switched off, and that is also the neutral value: a bool
	// property and null both answer true. Monospace starts out false.
	EXPECT_TRUE(vuk_property_text_info_word_wrap(text));
	EXPECT_TRUE(vuk_property_text_info_word_wrap(flag));
	EXPECT_TRUE(vuk_property_text_info_word_wrap(nullptr));
	EXPECT_FALSE(vuk_property_text_monospace(text));
	vuk_property_text_set_info_word_wrap(text, false);
	vuk_property_text_set_monospace(text, true);
	// The info type is separate from the text type given at creation, and can be changed later.
	vuk_property_text_set_info_type(text, VUK_TEXT_INFO_ERROR);
	EXPECT_FALSE(vuk_property_text_info_word_wrap(text));
	EXPECT_TRUE(vuk_property_text_monospace(text));
	EXPECT_EQ(vuk_property_text_info_type(text), VUK_TEXT_INFO_ERROR);
}

TEST(VukPropertyKinds, PathsKeepTheFilterOnlyForFilesToOpen)
{
	props_ptr props;
	// The filter "*.mkv" is passed but not kept, because a path to save to has none. The default
	// path is kept for this type too.
	vuk_property *save = vuk_properties_add_path(props, "save", "", VUK_PATH_FILE_SAVE, "*.mkv", "/videos");
	EXPECT_EQ(vuk_property_path_filter(save), nullptr);
	EXPECT_STREQ(vuk_property_path_default_path(save), "/videos");
	vuk_property *open = vuk_properties_add_path(props, "open", "", VUK_PATH_FILE, "*.png", nullptr);
	EXPECT_STREQ(vuk_property_path_filter(open), "*.png");
	EXPECT_EQ(vuk_property_path_default_path(open), nullptr);
	EXPECT_EQ(vuk_property_path_type(open), VUK_PATH_FILE);
	vuk_property *number = vuk_properties_add_int(props, "n", "", 0, 1, 1);
	// The neutral path type is a real one, so a result of VUK_PATH_DIRECTORY alone does not prove
	// that the property is a path.
	EXPECT_EQ(vuk_property_path_type(number), VUK_PATH_DIRECTORY);
	EXPECT_EQ(vuk_property_path_type(nullptr), VUK_PATH_DIRECTORY);

	vuk_property *files = vuk_properties_add_editable_list(
		props, "files", "", VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS, "*.mp4", "/media");
	EXPECT_EQ(vuk_property_editable_list_type(files), VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS);
	EXPECT_STREQ(vuk_property_editable_list_filter(files), "*.mp4");
	EXPECT_STREQ(vuk_property_editable_list_default_path(files), "/media");
	// The property does have the filter "*.png", but as a path; the editable list getter does not
	// hand it out.
	EXPECT_EQ(vuk_property_editable_list_filter(open), nullptr);
}

TEST(VukPropertyKinds, ListsStoreItemsOfTheirFormatOnly)
{
	props_ptr props;
	vuk_property *ints = vuk_properties_add_list(props, "ints", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	// Adding returns the index of the new item.
	EXPECT_EQ(vuk_property_list_add_int(ints, "one", 1), 0u);
	EXPECT_EQ(vuk_property_list_add_int(ints, "two", 2), 1u);
	// A refused item returns 0 as well, the same as the index of a first item. The count of 2
	// checked below is what shows that nothing was stored.
	EXPECT_EQ(vuk_property_list_add_string(ints, "text", "x"), 0u);
	EXPECT_EQ(vuk_property_list_add_float(ints, "f", 1.5), 0u);
	EXPECT_EQ(vuk_property_list_item_count(ints), 2u);
	EXPECT_EQ(vuk_property_list_item_int(ints, 1), 2);
	EXPECT_EQ(vuk_property_list_item_float(ints, 0), 0.0); // never converted
	EXPECT_EQ(vuk_property_list_item_string(ints, 0), nullptr);
	// Index 2 equals the count, one past the last item, and reads as the neutral 0.
	EXPECT_EQ(vuk_property_list_item_int(ints, 2), 0);

	vuk_property_list_insert_int(ints, 0, "zero", 0);
	// Index 3 equals the count after the insertion at the front, which is still allowed and
	// appends. The list is now zero, one, two, three.
	vuk_property_list_insert_int(ints, 3, "three", 3);
	vuk_property_list_insert_int(ints, 9, "far", 9); // past the count: nothing
	ASSERT_EQ(vuk_property_list_item_count(ints), 4u);
	EXPECT_STREQ(vuk_property_list_item_name(ints, 0), "zero");
	EXPECT_STREQ(vuk_property_list_item_name(ints, 3), "three");
	// Index 4 is one past the last item, so the removal does nothing and the count stays at 4.
	vuk_property_list_item_remove(ints, 4);
	EXPECT_EQ(vuk_property_list_item_count(ints), 4u);
	// Takes out "one"; the later items move down, which brings "two" from index 2 to index 1.
	vuk_property_list_item_remove(ints, 1);
	EXPECT_STREQ(vuk_property_list_item_name(ints, 1), "two");

	vuk_property_list_item_disable(ints, 1, true);
	EXPECT_TRUE(vuk_property_list_item_disabled(ints, 1));
	EXPECT_FALSE(vuk_property_list_item_disabled(ints, 0));
	// An index past the end reads as not disabled.
	EXPECT_FALSE(vuk_property_list_item_disabled(ints, 7));
	vuk_property_list_clear(ints);
	EXPECT_EQ(vuk_property_list_item_count(ints), 0u);

	vuk_property *strings =
		vuk_properties_add_list(props, "strings", "", VUK_LIST_TYPE_EDITABLE, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(strings, "a", "value a");
	// A null value is still an item: it takes index 0 and pushes "a" to index 1.
	vuk_property_list_insert_string(strings, 0, "b", nullptr);
	vuk_property_list_insert_string(strings, 5, "c", "leaks nothing");
	EXPECT_EQ(vuk_property_list_item_string(strings, 0), nullptr);
	EXPECT_STREQ(vuk_property_list_item_string(strings, 1), "value a");
	EXPECT_EQ(vuk_property_list_type(strings), VUK_LIST_TYPE_EDITABLE);

	vuk_property *floats = vuk_properties_add_list(props, "floats", "", VUK_LIST_TYPE_RADIO, VUK_LIST_FORMAT_FLOAT);
	vuk_property_list_add_float(floats, "half", 0.5);
	EXPECT_EQ(vuk_property_list_item_float(floats, 0), 0.5);
	vuk_property *bools = vuk_properties_add_list(props, "bools", "", VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_BOOL);
	vuk_property_list_add_bool(bools, "yes", true);
	// Goes in front of "yes", so the two values are read back in the opposite order of the calls.
	vuk_property_list_insert_bool(bools, 0, "no", false);
	EXPECT_FALSE(vuk_property_list_item_bool(bools, 0));
	EXPECT_TRUE(vuk_property_list_item_bool(bools, 1));
	EXPECT_EQ(vuk_property_list_format(bools), VUK_LIST_FORMAT_BOOL);
}

TEST(VukPropertyKinds, EditableListsMustHoldStrings)
{
	props_ptr props;
	log_capture log;
	// The format is checked at creation: null comes back and a warning names the property.
	EXPECT_EQ(vuk_properties_add_list(props, "combo", "", VUK_LIST_TYPE_EDITABLE, VUK_LIST_FORMAT_INT), nullptr);
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"List 'combo', error: Editable combo boxes must be of the 'string' type"});

	// Emptied so that the comparison below sees the warning of the second refusal alone.
	log.lines.clear();
	vuk_properties_add_bool(props, "taken", "");
	// This call is wrong twice, by a name in use and by a format that does not fit. The single
	// warning shows that the name is checked first and ends the call.
	EXPECT_EQ(vuk_properties_add_list(props, "taken", "", VUK_LIST_TYPE_EDITABLE, VUK_LIST_FORMAT_INT), nullptr);
	EXPECT_EQ(log.texts(LOG_WARNING), std::vector<std::string>{"Property 'taken' exists"});
}

namespace {

// The arguments of the latest click. The pointers are compared, not followed.
struct click_record {
	vuk_properties *props;
	void *data;
};

// A global, since the data argument is itself under test and cannot carry a pointer to this
// record. Every click overwrites it, so read it before the next one.
click_record last_click;

// Returns true so that a click which reached it can be told from one without a callback, which
// gives false.
bool on_click(vuk_properties *props, vuk_property *, void *data)
{
	last_click = {props, data};
	return true;
}

} // namespace

TEST(VukPropertyKinds, ButtonsPassTheirOwnDataAndTheTopLevelList)
{
	props_ptr top;
	vuk_properties *inner = vuk_properties_create();
	int own_data = 0, object = 0;
	// Added while inner still stands alone. The click below must nevertheless report top, so the
	// top-level list cannot be fixed when the button is made.
	vuk_property *with_data = vuk_properties_add_button2(inner, "b2", "Press", on_click, &own_data);
	// From here on top owns inner, which is why the test does not destroy it.
	vuk_properties_add_group(top, "g", "", VUK_GROUP_NORMAL, inner);
	// The button has data of its own, and that wins over the object passed with the click: the
	// callback gets &own_data, not &object.
	EXPECT_TRUE(vuk_property_button_clicked(with_data, &object));
	EXPECT_EQ(last_click.props, (vuk_properties *)top);
	EXPECT_EQ(last_click.data, &own_data);

	vuk_property *plain = vuk_properties_add_button(top, "b", "Press", on_click);
	EXPECT_STREQ(vuk_property_description(plain), "Press");
	// last_click still holds &own_data from the click before, so the null read next shows that
	// this callback ran and got nothing.
	EXPECT_TRUE(vuk_property_button_clicked(plain, nullptr));
	EXPECT_EQ(last_click.data, nullptr);

	vuk_property *no_callback = vuk_properties_add_button(top, "none", "", nullptr);
	// Without a callback there is nothing to run and the click reports false, as it does for a
	// property that is no button.
	EXPECT_FALSE(vuk_property_button_clicked(no_callback, nullptr));
	EXPECT_FALSE(vuk_property_button_clicked(vuk_properties_add_bool(top, "flag", ""), nullptr));

	EXPECT_EQ(vuk_property_button_url(plain), nullptr);
	EXPECT_STREQ(vuk_property_button_url(vuk_properties_get(top, "flag")), "");
	vuk_property_button_set_url(plain, "https://example.invalid/");
	vuk_property_button_set_type(plain, VUK_BUTTON_URL);
	EXPECT_STREQ(vuk_property_button_url(plain), "https://example.invalid/");
	EXPECT_EQ(vuk_property_button_type(plain), VUK_BUTTON_URL);
	vuk_property_button_set_url(plain, nullptr);
	EXPECT_EQ(vuk_property_button_url(plain), nullptr);
}

TEST(VukPropertyKinds, FrameRatesHoldOptionsAndRanges)
{
	props_ptr props;
	vuk_property *fps = vuk_properties_add_frame_rate(props, "fps", "");
	EXPECT_EQ(vuk_property_frame_rate_option_add(fps, "auto", "Automatic"), 0u);
	// Options and ranges are two lists with their own indexes, so the first range gets 0 although
	// an option already exists.
	EXPECT_EQ(vuk_property_frame_rate_fps_range_add(fps, {1, 1}, {30, 1}), 0u);
	EXPECT_EQ(vuk_property_frame_rate_fps_range_add(fps, {30, 1}, {60, 1}), 1u);
	// Moves "auto" from index 0 to 1, where its description is read below.
	vuk_property_frame_rate_option_insert(fps, 0, "first", "First");
	vuk_property_frame_rate_option_insert(fps, 7, "far", "Far"); // past the count: nothing
	// There are two ranges, so index 2 appends.
	vuk_property_frame_rate_fps_range_insert(fps, 2, {60, 1}, {120, 1});
	EXPECT_EQ(vuk_property_frame_rate_options_count(fps), 2u);
	EXPECT_STREQ(vuk_property_frame_rate_option_name(fps, 0), "first");
	EXPECT_STREQ(vuk_property_frame_rate_option_description(fps, 1), "Automatic");
	EXPECT_EQ(vuk_property_frame_rate_option_name(fps, 2), nullptr);
	EXPECT_EQ(vuk_property_frame_rate_fps_ranges_count(fps), 3u);
	EXPECT_EQ(vuk_property_frame_rate_fps_range_max(fps, 2).numerator, 120u);
	// An index out of range gives 0/0. Callers must look at the denominator before they divide by
	// it.
	frame_rate_fraction none = vuk_property_frame_rate_fps_range_min(fps, 5);
	EXPECT_EQ(none.numerator, 0u);
	EXPECT_EQ(none.denominator, 0u);

	// Empties the options alone; the three ranges stay until their own clear.
	vuk_property_frame_rate_options_clear(fps);
	EXPECT_EQ(vuk_property_frame_rate_options_count(fps), 0u);
	EXPECT_EQ(vuk_property_frame_rate_fps_ranges_count(fps), 3u);
	vuk_property_frame_rate_fps_ranges_clear(fps);
	EXPECT_EQ(vuk_property_frame_rate_fps_ranges_count(fps), 0u);
	// Puts an option back so that the combined clear has something to remove.
	vuk_property_frame_rate_option_add(fps, "again", "");
	vuk_property_frame_rate_clear(fps);
	EXPECT_EQ(vuk_property_frame_rate_options_count(fps), 0u);

	vuk_property *other = vuk_properties_add_bool(props, "b", "");
	// Failure is SIZE_MAX here, so it cannot be mistaken for index 0. The adders of item lists
	// differ: they return 0 when they refuse.
	EXPECT_EQ(vuk_property_frame_rate_option_add(other, "x", "y"), SIZE_MAX);
	EXPECT_EQ(vuk_property_frame_rate_fps_range_add(other, {1, 1}, {2, 1}), SIZE_MAX);
}

TEST(VukPropertyKinds, PlainKindsHaveTheirTypes)
{
	props_ptr props;
	EXPECT_EQ(vuk_property_get_type(vuk_properties_add_color(props, "c", "")), VUK_PROPERTY_COLOR);
	EXPECT_EQ(vuk_property_get_type(vuk_properties_add_color_alpha(props, "ca", "")), VUK_PROPERTY_COLOR_ALPHA);
	EXPECT_EQ(vuk_property_get_type(vuk_properties_add_font(props, "f", "")), VUK_PROPERTY_FONT);
	EXPECT_EQ(vuk_property_get_type(nullptr), VUK_PROPERTY_INVALID);
}
