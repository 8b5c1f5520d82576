/*
 * These tests cover the vuk_data tree in memory: items with a user, a default and an autoselect
 * layer, nested objects and arrays, and the handles used to walk them. A plain read takes the user
 * value first, then the default, then the autoselect value, and falls back to an empty value.
 * Objects, arrays and item handles come back as counted references that the test has to release,
 * while strings are borrowed from the tree. Where leaks matter, bnum_allocs is compared around an
 * inner scope, so the data_ptr has to be destroyed before the second count.
 */
#include "libvuk/util/bmem.h"
#include "libvuk/vuk-data-test-support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

TEST(VukData, ReadsUserThenDefaultThenAutoselect)
{
	data_ptr data;
	// The layers are set from the lowest priority upwards, so each set changes what the plain
	// getter returns; the unsets below uncover them again in reverse.
	vuk_data_set_autoselect_int(data, "n", 3);
	EXPECT_EQ(vuk_data_get_int(data, "n"), 3);
	vuk_data_set_default_int(data, "n", 2);
	EXPECT_EQ(vuk_data_get_int(data, "n"), 2);
	EXPECT_FALSE(vuk_data_has_user_value(data, "n"));
	vuk_data_set_int(data, "n", 1);
	EXPECT_EQ(vuk_data_get_int(data, "n"), 1);
	EXPECT_EQ(vuk_data_get_default_int(data, "n"), 2);
	EXPECT_EQ(vuk_data_get_autoselect_int(data, "n"), 3);

	vuk_data_unset_user_value(data, "n");
	EXPECT_EQ(vuk_data_get_int(data, "n"), 2);
	vuk_data_unset_default_value(data, "n");
	EXPECT_EQ(vuk_data_get_int(data, "n"), 3);
	EXPECT_TRUE(vuk_data_has_autoselect_value(data, "n"));
	vuk_data_unset_autoselect_value(data, "n");
	// With no layer left the read gives 0, yet the item itself stays listed under its name.
	EXPECT_EQ(vuk_data_get_int(data, "n"), 0);
	EXPECT_EQ(item_names(data), std::vector<std::string>{"n"});
}

// Each step sets or unsets one layer of strings of different lengths; every layer must read back
// intact.
TEST(VukData, LayersSurviveEverySequenceOfSetsAndUnsets)
{
	struct Step {
		char op; // 'u', 'd', 'a' set that layer; 'U', 'D', 'A' unset it
		const char *value;
	};
	// The orders add layers before, between and after those already present, with short and long
	// texts, so that a layer shifted or resized wrongly would corrupt a neighbour.
	const std::vector<std::vector<Step>> sequences = {
		{{'d', "default"}, {'u', "a user value longer than thirty-two bytes"}, {'a', "auto"}},
		{{'a', "auto"},
		 {'d', "d"},
		 {'u', "u"},
		 {'U', nullptr},
		 {'u', "user again, and longer this time round"}},
		{{'u', "u"}, {'a', "auto select value that is long enough to grow"}, {'d', "middle"}, {'D', nullptr}},
		{{'u', "first"}, {'d', "second"}, {'a', "third"}, {'U', nullptr}, {'D', nullptr}, {'u', "x"}},
		{{'a', "a"},
		 {'A', nullptr},
		 {'d', "dd"},
		 {'u', "uuu"},
		 {'a', "aaaa"},
		 {'d', "a much longer default value"}},
	};
	for (const auto &sequence : sequences) {
		data_ptr data;
		// A model of the item, indexed 0 for user, 1 for default and 2 for autoselect. An absent
		// layer is an empty string, which is also what its getter returns.
		std::string expected[3];
		bool present[3] = {};
		for (const Step &step : sequence) {
			int layer = step.op == 'u' || step.op == 'U' ? 0 : (step.op == 'd' || step.op == 'D' ? 1 : 2);
			if (step.value) {
				if (layer == 0)
					vuk_data_set_string(data, "s", step.value);
				else if (layer == 1)
					vuk_data_set_default_string(data, "s", step.value);
				else
					vuk_data_set_autoselect_string(data, "s", step.value);
				expected[layer] = step.value;
				present[layer] = true;
			} else {
				if (layer == 0)
					vuk_data_unset_user_value(data, "s");
				else if (layer == 1)
					vuk_data_unset_default_value(data, "s");
				else
					vuk_data_unset_autoselect_value(data, "s");
				expected[layer].clear();
				present[layer] = false;
			}
			// All three layers are checked after each step, not only the one just changed, since a
			// step can damage the others.
			EXPECT_EQ(vuk_data_has_user_value(data, "s"), present[0]);
			EXPECT_EQ(vuk_data_has_default_value(data, "s"), present[1]);
			EXPECT_EQ(vuk_data_has_autoselect_value(data, "s"), present[2]);
			EXPECT_EQ(vuk_data_get_default_string(data, "s"), expected[1]);
			EXPECT_EQ(vuk_data_get_autoselect_string(data, "s"), expected[2]);
			// In the fourth sequence the visible text goes "first", then "second" once the user
			// value is unset, "third" once the default is unset, and finally "x".
			std::string first = present[0] ? expected[0] : (present[1] ? expected[1] : expected[2]);
			EXPECT_EQ(vuk_data_get_string(data, "s"), first);
		}
	}
}

TEST(VukData, DefaultSetterLeavesAnItemOfAnotherTypeAlone)
{
	data_ptr data;
	vuk_data_set_string(data, "v", "5");
	// Setting a default must not destroy a stored value of another type, so the call has no effect
	// on this string item.
	vuk_data_set_default_int(data, "v", 7);
	EXPECT_FALSE(vuk_data_has_default_value(data, "v"));
	EXPECT_EQ(vuk_data_get_int(data, "v"), 0); // a text is never converted
	EXPECT_STREQ(vuk_data_get_string(data, "v"), "5");

	// A user setter, in contrast, does change the type: the text is replaced by an integer, and
	// reading a string then gives the empty one.
	vuk_data_set_int(data, "v", 9);
	vuk_data_item *item = vuk_data_item_byname(data, "v");
	EXPECT_EQ(vuk_data_item_gettype(item), VUK_DATA_NUMBER);
	EXPECT_EQ(vuk_data_item_numtype(item), VUK_DATA_NUM_INT);
	vuk_data_item_release(&item);
	EXPECT_STREQ(vuk_data_get_string(data, "v"), "");
}

TEST(VukData, RetypingDropsTheOldLayersInsteadOfReadingThem)
{
	long before = bnum_allocs();
	{
		data_ptr data;
		vuk_data *nested = vuk_data_create();
		// The same object now has three references: one for each layer and the creating one, which
		// is released below.
		vuk_data_set_default_obj(data, "v", nested);
		vuk_data_set_autoselect_obj(data, "v", nested);
		vuk_data_release(nested);

		// If the old layers stayed in place after the change of type, object pointers would be
		// read as integers and their references would leak.
		vuk_data_set_int(data, "v", 4); // the two object references go with the old type
		EXPECT_EQ(vuk_data_get_int(data, "v"), 4);
		EXPECT_FALSE(vuk_data_has_default_value(data, "v"));
		EXPECT_FALSE(vuk_data_has_autoselect_value(data, "v"));
		EXPECT_EQ(vuk_data_get_default_int(data, "v"), 0);

		vuk_data_set_default_string(data, "t", "default text");
		// The autoselect setter retypes an item as the user setter does, so the default text is
		// dropped and the boolean is the only layer left.
		vuk_data_set_autoselect_bool(data, "t", true);
		EXPECT_TRUE(vuk_data_get_bool(data, "t"));
		EXPECT_STREQ(vuk_data_get_default_string(data, "t"), "");
		EXPECT_FALSE(vuk_data_has_default_value(data, "t"));
	}
	// A reference lost while retyping would leave this count higher than before.
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(VukData, NullTextsAndObjectsAreUserValues)
{
	data_ptr data;
	// A null text still creates a user value, so "set to nothing" stays distinct from "not set"
	// even though both read as "".
	vuk_data_set_string(data, "s", nullptr);
	EXPECT_TRUE(vuk_data_has_user_value(data, "s"));
	EXPECT_STREQ(vuk_data_get_string(data, "s"), "");

	vuk_data_set_obj(data, "o", nullptr);
	EXPECT_TRUE(vuk_data_has_user_value(data, "o"));
	EXPECT_EQ(vuk_data_get_obj(data, "o"), nullptr);
	vuk_data_item *item = vuk_data_item_byname(data, "o");
	EXPECT_EQ(vuk_data_item_gettype(item), VUK_DATA_OBJECT);
	vuk_data_item_release(&item);

	// Reads on a null object give the empty value of their type.
	EXPECT_STREQ(vuk_data_get_string(nullptr, "s"), "");
	EXPECT_EQ(vuk_data_get_int(nullptr, "s"), 0);
	EXPECT_FALSE(vuk_data_has_user_value(nullptr, "s"));
	// There is nothing to compare here: the call only has to return.
	vuk_data_set_int(nullptr, "s", 1);
}

TEST(VukData, NumbersConvertBetweenKinds)
{
	struct Case {
		double stored;
		long long as_int;
	};
	// Conversion cuts towards zero, so -2.9 gives -2 and not -3. Values outside the integer range
	// are clamped: 1e30 is far above the 9.2e18 a long long holds and gives LLONG_MAX.
	const Case cases[] = {{2.9, 2}, {-2.9, -2}, {0.5, 0}, {1e30, LLONG_MAX}, {-1e30, LLONG_MIN}};
	data_ptr data;
	for (const Case &c : cases) {
		vuk_data_set_double(data, "d", c.stored);
		EXPECT_EQ(vuk_data_get_int(data, "d"), c.as_int) << c.stored;
	}
	vuk_data_set_int(data, "i", 3);
	EXPECT_EQ(vuk_data_get_double(data, "i"), 3.0);
	// The lowest integer has to come back exactly, without being altered on the way.
	vuk_data_set_int(data, "big", LLONG_MIN);
	EXPECT_EQ(vuk_data_get_int(data, "big"), LLONG_MIN);
}

TEST(VukData, GrowingAnItemMovesItToTheEnd)
{
	data_ptr data;
	vuk_data_set_default_int(data, "a", 1);
	vuk_data_set_int(data, "b", 2);
	// "a" held only a default, so adding the user layer needs more room. The item is then linked
	// in again at the end, turning a, b into b, a, which matters to code that relies on item
	// order.
	vuk_data_set_int(data, "a", 3);
	EXPECT_EQ(item_names(data), (std::vector<std::string>{"b", "a"}));
	EXPECT_EQ(vuk_data_get_int(data, "a"), 3);
	EXPECT_EQ(vuk_data_get_default_int(data, "a"), 1);

	// Setting a value that fits keeps the place.
	vuk_data_set_int(data, "b", 4);
	EXPECT_EQ(item_names(data), (std::vector<std::string>{"b", "a"}));
}

TEST(VukData, ItemSettersFollowTheMovedRecord)
{
	data_ptr data;
	vuk_data_set_string(data, "s", "x");
	vuk_data_set_int(data, "after", 1);
	vuk_data_item *item = vuk_data_item_byname(data, "s");
	// The setter takes the address of the handle because the larger text may move the record;
	// afterwards the handle has to refer to the new record, not the old one.
	vuk_data_item_set_string(&item, "a text long enough to need a larger record than before");
	EXPECT_STREQ(vuk_data_item_get_string(item), "a text long enough to need a larger record than before");
	EXPECT_STREQ(vuk_data_get_string(data, "s"), "a text long enough to need a larger record than before");
	EXPECT_EQ(item_names(data), (std::vector<std::string>{"after", "s"}));
	vuk_data_item_set_default_int(&item, 5); // another type: ignored
	EXPECT_FALSE(vuk_data_item_has_default_value(item));
	vuk_data_item_release(&item);

	// Both a null address and the address of a null handle are accepted and do nothing.
	vuk_data_item_set_int(nullptr, 1);
	vuk_data_item *none = nullptr;
	vuk_data_item_set_int(&none, 1);
}

TEST(VukData, SettingAValueFromItsOwnStorage)
{
	data_ptr data;
	vuk_data_set_default_string(data, "s", "default");
	// The argument points into the very item being changed. The text must still be readable while
	// the record grows, or the new layer would be copied from freed memory.
	vuk_data_set_string(data, "s", vuk_data_get_string(data, "s"));
	EXPECT_STREQ(vuk_data_get_string(data, "s"), "default");
	// The same again with a source in the default layer and a target in the autoselect layer.
	vuk_data_set_autoselect_string(data, "s", vuk_data_get_default_string(data, "s"));
	EXPECT_STREQ(vuk_data_get_autoselect_string(data, "s"), "default");
}

TEST(VukData, SettingTheObjectAlreadyStoredKeepsItAlive)
{
	data_ptr data;
	vuk_data *nested = vuk_data_create();
	vuk_data_set_int(nested, "inner", 11);
	vuk_data_set_obj(data, "o", nested);
	vuk_data_release(nested); // the item holds the only reference now
	// The item holds the last reference to this object, so the setter must add the new reference
	// before it drops the old one. In the other order the count would reach zero and the object
	// would be destroyed while being stored.
	vuk_data_set_obj(data, "o", nested);
	vuk_data *read = vuk_data_get_obj(data, "o");
	ASSERT_EQ(read, nested);
	EXPECT_EQ(vuk_data_get_int(read, "inner"), 11);
	vuk_data_release(read);
}

TEST(VukData, ApplyCopiesUserValuesDeeply)
{
	data_ptr source, target;
	vuk_data *nested = vuk_data_create();
	vuk_data_set_int(nested, "depth", 1);
	vuk_data_set_obj(source, "nested", nested);
	vuk_data_array *array = vuk_data_array_create();
	// The same object is both a member and an array element, so both ways of nesting are checked
	// against one later change.
	vuk_data_array_push_back(array, nested);
	vuk_data_set_array(source, "list", array);
	vuk_data_set_default_int(source, "only_default", 5);
	vuk_data_set_string(source, "text", "hello");
	vuk_data_set_int(target, "kept", 9);

	vuk_data_apply(target, source);
	// Changed after the copy was made: the target must keep showing 1, which proves that it shares
	// neither the object nor the array element.
	vuk_data_set_int(nested, "depth", 2);

	vuk_data *copied = vuk_data_get_obj(target, "nested");
	ASSERT_NE(copied, nested);
	EXPECT_EQ(vuk_data_get_int(copied, "depth"), 1);
	vuk_data_release(copied);
	vuk_data_array *copied_array = vuk_data_get_array(target, "list");
	ASSERT_NE(copied_array, array);
	ASSERT_EQ(vuk_data_array_count(copied_array), 1u);
	vuk_data *element = vuk_data_array_item(copied_array, 0);
	EXPECT_EQ(vuk_data_get_int(element, "depth"), 1);
	vuk_data_release(element);
	vuk_data_array_release(copied_array);
	// An item with only a default is not carried over in any layer, while "kept", which the source
	// lacks, remains in the target.
	EXPECT_FALSE(vuk_data_has_user_value(target, "only_default"));
	EXPECT_FALSE(vuk_data_has_default_value(target, "only_default"));
	EXPECT_STREQ(vuk_data_get_string(target, "text"), "hello");
	EXPECT_EQ(vuk_data_get_int(target, "kept"), 9);

	// Applying an object to itself must leave its items and their order alone, although it would
	// be reading and writing the same list.
	vuk_data_apply(source, source);
	EXPECT_EQ(item_names(source), (std::vector<std::string>{"nested", "list", "only_default", "text"}));
	vuk_data_release(nested);
	vuk_data_array_release(array);
}

TEST(VukData, DefaultsBecomeUserValues)
{
	data_ptr data;
	vuk_data_set_default_string(data, "s", "d");
	vuk_data_set_string(data, "s2", "user only");
	vuk_data_set_default_double(data, "d", 1.5);
	vuk_data_set_int(data, "i", 4); // no default: reads 0
	vuk_data_set_default_bool(data, "b", true);
	vuk_data *nested = vuk_data_create();
	// A default inside a default object, to show that the conversion also goes into nested
	// objects.
	vuk_data_set_default_int(nested, "x", 3);
	vuk_data_set_default_obj(data, "o", nested);
	vuk_data_release(nested);

	// Gives a new object to be released by the caller. It has the same items in the same order,
	// each default now being a user value; items without a default get the empty value of their
	// type, as "s2" and "i" show.
	vuk_data *defaults = vuk_data_get_defaults(data);
	EXPECT_EQ(item_names(defaults), (std::vector<std::string>{"s", "s2", "d", "i", "b", "o"}));
	EXPECT_STREQ(vuk_data_get_string(defaults, "s"), "d");
	EXPECT_STREQ(vuk_data_get_string(defaults, "s2"), "");
	EXPECT_EQ(vuk_data_get_double(defaults, "d"), 1.5);
	EXPECT_TRUE(vuk_data_has_user_value(defaults, "i"));
	EXPECT_EQ(vuk_data_get_int(defaults, "i"), 0);
	EXPECT_TRUE(vuk_data_get_bool(defaults, "b"));
	vuk_data *nested_defaults = vuk_data_get_obj(defaults, "o");
	EXPECT_TRUE(vuk_data_has_user_value(nested_defaults, "x"));
	EXPECT_EQ(vuk_data_get_int(nested_defaults, "x"), 3);
	vuk_data_release(nested_defaults);
	vuk_data_release(defaults);

	// A null source gives an empty object and not null, so the result still has to be released.
	vuk_data *empty = vuk_data_get_defaults(nullptr);
	EXPECT_EQ(vuk_data_first(empty), nullptr);
	vuk_data_release(empty);
}

TEST(VukData, ClearRemovesOnlyUserValues)
{
	data_ptr data;
	vuk_data_set_default_int(data, "a", 1);
	vuk_data_set_int(data, "a", 2);
	vuk_data_set_string(data, "b", "x");
	// Only the user layer is removed: "a" falls back to its default of 1, and "b" stays listed
	// with no value at all.
	vuk_data_clear(data);
	EXPECT_EQ(vuk_data_get_int(data, "a"), 1);
	EXPECT_FALSE(vuk_data_has_user_value(data, "b"));
	EXPECT_EQ(item_names(data), (std::vector<std::string>{"a", "b"}));
}

TEST(VukData, VectorsAndQuaternionsAreNestedObjects)
{
	data_ptr data;
	vec3 v;
	vec3_set(&v, 1.0f, 2.0f, 3.0f);
	vuk_data_set_vec3(data, "v", &v);
	vec3 back;
	// Zeroed first, so a getter that wrote nothing could not pass the comparisons below.
	vec3_zero(&back);
	vuk_data_get_vec3(data, "v", &back);
	EXPECT_EQ(back.x, 1.0f);
	EXPECT_EQ(back.z, 3.0f);
	vuk_data *nested = vuk_data_get_obj(data, "v");
	EXPECT_EQ(item_names(nested), (std::vector<std::string>{"x", "y", "z"}));
	vuk_data_item *x = vuk_data_item_byname(nested, "x");
	EXPECT_EQ(vuk_data_item_numtype(x), VUK_DATA_NUM_DOUBLE);
	vuk_data_item_release(&x);
	vuk_data_release(nested);

	// Filled with odd values to tell "left alone" from "set to zero": a missing item leaves the
	// vector unchanged.
	vec2 untouched = {{{7.0f, 8.0f}}};
	vuk_data_get_vec2(data, "missing", &untouched);
	EXPECT_EQ(untouched.x, 7.0f);
	// An object that exists but lacks a component does overwrite the vector. The absent "y" reads
	// as 0 and replaces the 8, and the integer 5 is converted.
	vuk_data *partial = vuk_data_create();
	vuk_data_set_int(partial, "x", 5);
	vuk_data_set_obj(data, "p", partial);
	vuk_data_release(partial);
	vuk_data_get_vec2(data, "p", &untouched);
	EXPECT_EQ(untouched.x, 5.0f);
	EXPECT_EQ(untouched.y, 0.0f);

	quat q;
	quat_set(&q, 0.5f, 0.25f, 0.125f, 1.0f);
	vuk_data_set_default_quat(data, "q", &q);
	vec4 as_vec4;
	// Quaternions and four-component vectors use the same member names, so one can be read as the
	// other.
	vuk_data_get_default_vec4(data, "q", &as_vec4);
	EXPECT_EQ(as_vec4.w, 1.0f);
	quat q_back;
	// No user value exists for "q", so the plain getter falls back to the default layer.
	vuk_data_get_quat(data, "q", &q_back);
	EXPECT_EQ(q_back.y, 0.25f);
}

TEST(VukData, FrameRatesStoreAnOptionOrAFraction)
{
	data_ptr data;
	frame_rate_fraction fps = {30000, 1001};
	// When an option is given, it alone is stored and the fraction is dropped.
	vuk_data_set_frames_per_second(data, "with_option", fps, "Auto");
	vuk_data *nested = vuk_data_get_obj(data, "with_option");
	EXPECT_EQ(item_names(nested), std::vector<std::string>{"option"});
	vuk_data_release(nested);

	// An unlikely fraction, so the check below can tell that reading an option leaves the fraction
	// untouched.
	frame_rate_fraction read = {1, 2};
	const char *option = nullptr;
	EXPECT_TRUE(vuk_data_get_frames_per_second(data, "with_option", &read, &option));
	EXPECT_STREQ(option, "Auto");
	EXPECT_EQ(read.numerator, 1u);
	// Without a place to put the option the read has nothing to report and fails.
	EXPECT_FALSE(vuk_data_get_frames_per_second(data, "with_option", &read, nullptr));

	vuk_data_set_frames_per_second(data, "fraction", fps, nullptr);
	EXPECT_TRUE(vuk_data_get_frames_per_second(data, "fraction", &read, &option));
	EXPECT_EQ(read.numerator, 30000u);
	EXPECT_EQ(read.denominator, 1001u);

	// A zero denominator is stored as given. Reading it returns false but still fills in 60 and 0,
	// so a caller must check the result before dividing.
	frame_rate_fraction zero_denominator = {60, 0};
	vuk_data_set_frames_per_second(data, "bad", zero_denominator, nullptr);
	EXPECT_FALSE(vuk_data_get_frames_per_second(data, "bad", &read, nullptr));
	EXPECT_EQ(read.numerator, 60u);
	EXPECT_EQ(read.denominator, 0u);

	vuk_data *odd = vuk_data_create();
	// Values outside the unsigned 32-bit range are clamped: 1e12 becomes 4294967295 and -5 becomes
	// 0, and that zero denominator makes the read fail.
	vuk_data_set_double(odd, "numerator", 1e12);
	vuk_data_set_int(odd, "denominator", -5);
	vuk_data_set_obj(data, "odd", odd);
	vuk_data_release(odd);
	EXPECT_FALSE(vuk_data_get_frames_per_second(data, "odd", &read, nullptr));
	EXPECT_EQ(read.numerator, 4294967295u);
	EXPECT_EQ(read.denominator, 0u);

	EXPECT_FALSE(vuk_data_get_frames_per_second(data, "missing", &read, &option));
	// "fraction" already has a user value of 30000/1001; the autoselect getter must return its own
	// layer, 24/1.
	vuk_data_set_autoselect_frames_per_second(data, "fraction", {24, 1}, nullptr);
	EXPECT_TRUE(vuk_data_get_autoselect_frames_per_second(data, "fraction", &read, nullptr));
	EXPECT_EQ(read.numerator, 24u);
}

TEST(VukData, ArraysRefuseOutOfRangeIndexes)
{
	vuk_data_array *array = vuk_data_array_create();
	vuk_data *a = vuk_data_create(), *b = vuk_data_create(), *c = vuk_data_create();
	EXPECT_EQ(vuk_data_array_push_back(array, a), 0u);
	EXPECT_EQ(vuk_data_array_push_back(array, b), 1u);
	// The refused push returns 0, which is also the index of a first element, so the result alone
	// does not reveal the failure.
	EXPECT_EQ(vuk_data_array_push_back(array, nullptr), 0u);
	vuk_data_array_insert(array, 0, c);
	vuk_data_array_insert(array, 9, c); // past the count: nothing
	ASSERT_EQ(vuk_data_array_count(array), 3u);
	EXPECT_EQ(vuk_data_array_item(array, 3), nullptr);
	// Index 3 equals the count and is therefore already out of range; the valid ones are 0 to 2.
	vuk_data_array_erase(array, 3);
	EXPECT_EQ(vuk_data_array_count(array), 3u);

	vuk_data *first = vuk_data_array_item(array, 0);
	EXPECT_EQ(first, c);
	vuk_data_release(first);

	// Appending the array to itself has to stop at the original three elements, or it would chase
	// its own growing end. The order goes from c, a, b to c, a, b, c, a, b.
	vuk_data_array_push_back_array(array, array);
	EXPECT_EQ(vuk_data_array_count(array), 6u);
	vuk_data_array_erase(array, 0);
	std::vector<vuk_data *> seen;
	// The callback has no captures so that it can be passed as a plain function pointer; the
	// vector travels through the parameter. The collected pointers are only compared and never
	// released.
	vuk_data_array_enum(
		array,
		[](vuk_data *obj, void *param) { static_cast<std::vector<vuk_data *> *>(param)->push_back(obj); },
		&seen);
	EXPECT_EQ(seen, (std::vector<vuk_data *>{a, b, c, a, b}));

	vuk_data_release(a);
	vuk_data_release(b);
	vuk_data_release(c);
	vuk_data_array_release(array);
	EXPECT_EQ(vuk_data_array_count(nullptr), 0u);
}

TEST(VukData, ItemHandlesOutliveTheirObjectsLink)
{
	data_ptr data;
	vuk_data_set_int(data, "a", 1);
	vuk_data_set_int(data, "b", 2);

	vuk_data_item *item = vuk_data_item_byname(data, "a");
	// Erasing unlinks the item, but the handle still holds a reference, so its name and value stay
	// readable.
	vuk_data_erase(data, "a");
	EXPECT_EQ(item_names(data), std::vector<std::string>{"b"});
	EXPECT_STREQ(vuk_data_item_get_name(item), "a");
	EXPECT_EQ(vuk_data_item_get_int(item), 1);
	EXPECT_FALSE(vuk_data_item_next(&item)); // detached: no next
	EXPECT_EQ(item, nullptr);

	item = vuk_data_item_byname(data, "b");
	// Removing through a handle unlinks the item without giving up the handle, which still needs
	// its own release below; that release also sets it to null.
	vuk_data_item_remove(&item);
	EXPECT_NE(item, nullptr);
	EXPECT_EQ(vuk_data_first(data), nullptr);
	vuk_data_item_release(&item);
	EXPECT_EQ(item, nullptr);
}

TEST(VukData, NextOnTheLastItemEndsWithANullHandle)
{
	data_ptr data;
	vuk_data_set_int(data, "only", 1);
	vuk_data_item *item = vuk_data_first(data);
	ASSERT_NE(item, nullptr);
	// Moving past the last item releases the handle and nulls it, so a loop that runs to the end
	// has nothing left to release.
	EXPECT_FALSE(vuk_data_item_next(&item));
	EXPECT_EQ(item, nullptr);
	// Both a null handle and a null address give false, so a further call after the end does no
	// harm.
	EXPECT_FALSE(vuk_data_item_next(&item));
	EXPECT_FALSE(vuk_data_item_next(nullptr));
}

TEST(VukData, ReferencesAreReleasedWithTheTree)
{
	long before = bnum_allocs();
	{
		data_ptr data;
		vuk_data *nested = vuk_data_create();
		vuk_data_array *array = vuk_data_array_create();
		vuk_data_array_push_back(array, nested);
		vuk_data_set_obj(nested, "self_free", nullptr);
		// One array is stored in all three layers of the same item, so each layer must hold, and
		// later drop, a reference of its own.
		vuk_data_set_array(data, "a", array);
		vuk_data_set_default_array(data, "a", array);
		vuk_data_set_autoselect_array(data, "a", array);
		vuk_data_set_obj(data, "o", nested);
		// Replacing the object with null has to release the stored reference at once, since the
		// tree no longer leads to it when it is destroyed.
		vuk_data_set_obj(data, "o", nullptr);
		vuk_data_release(nested);
		vuk_data_array_release(array);
		// Erasing an unknown name must change nothing.
		vuk_data_erase(data, "missing");
	}
	// The scope has ended and data is destroyed, so a reference dropped too rarely would show up
	// here as extra allocations.
	EXPECT_EQ(bnum_allocs(), before);
}
