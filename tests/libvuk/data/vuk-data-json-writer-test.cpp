// The settings JSON writer must give jansson's own text for every tree: checked against jansson's
// dump.
#include "libvuk/jansson-test-support.hpp"
#include "libvuk/vuk-data-test-support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// Declared ahead because objects and items convert each other recursively.
json_t *to_jansson(vuk_data *data, bool with_defaults);

// Returns a new jansson reference, or null when the item has no JSON form: jansson refuses text
// that is not valid UTF-8 and reals that are NaN or infinite. The caller then leaves the member
// out.
json_t *item_to_jansson(vuk_data_item *item, bool with_defaults)
{
	jansson_api &j = jansson();
	switch (vuk_data_item_gettype(item)) {
	case VUK_DATA_STRING:
		return j.string(vuk_data_item_get_string(item));
	case VUK_DATA_NUMBER:
		// Integers and reals need separate jansson types, or 1 and 1.0 would be dumped alike.
		if (vuk_data_item_numtype(item) == VUK_DATA_NUM_INT)
			return j.integer(vuk_data_item_get_int(item));
		return j.real(vuk_data_item_get_double(item));
	case VUK_DATA_BOOLEAN:
		return vuk_data_item_get_bool(item) ? j.boolean_true() : j.boolean_false();
	case VUK_DATA_OBJECT: {
		vuk_data *obj = vuk_data_item_get_obj(item);
		json_t *json = obj ? to_jansson(obj, with_defaults) : j.null();
		vuk_data_release(obj);
		return json;
	}
	case VUK_DATA_ARRAY: {
		vuk_data_array *array = vuk_data_item_get_array(item);
		json_t *json = j.array();
		for (size_t i = 0; i < vuk_data_array_count(array); i++) {
			vuk_data *element = vuk_data_array_item(array, i);
			// The array takes over the new reference, so the element is not released on the
			// jansson side.
			j.array_append_new(json, to_jansson(element, with_defaults));
			vuk_data_release(element);
		}
		vuk_data_array_release(array);
		return json;
	}
	case VUK_DATA_NULL:
		break;
	}
	return nullptr;
}

json_t *to_jansson(vuk_data *data, bool with_defaults)
{
	json_t *json = jansson().object();
	// Advancing moves the handle on and sets it to null after the last item, so the loop needs no
	// release of its own.
	for (vuk_data_item *item = vuk_data_first(data); item; vuk_data_item_next(&item)) {
		if (!with_defaults && !vuk_data_item_has_user_value(item))
			continue;
		// The object takes over the value. A name that is not valid UTF-8 is refused by jansson,
		// which drops that member.
		if (json_t *value = item_to_jansson(item, with_defaults))
			jansson().object_set_new(json, vuk_data_item_get_name(item), value);
	}
	return json;
}

std::string jansson_text(vuk_data *data, bool with_defaults, bool pretty)
{
	json_t *json = to_jansson(data, with_defaults);
	char *text = jansson().dumps(json, JSON_PRESERVE_ORDER | (pretty ? JSON_INDENT(4) : JSON_COMPACT));
	// A failed dump becomes an ordinary mismatch instead of building a string from a null pointer.
	std::string out = text ? text : "(null)";
	// The dumped text is allocated for the caller, separately from the tree, so both have to be
	// freed.
	free(text);
	jansson().remove(json);
	return out;
}

// Builds trees from a seeded generator, so the seed printed with a failure is enough to build the
// same tree again with the same test program.
class random_tree {
      public:
	explicit random_tree(unsigned seed) : rng(seed) {}

	// The caller owns the returned object. Nesting stops at depth 3, where the object and array
	// cases add nothing. Names may be empty or repeat, so a later member can overwrite or retype
	// an earlier one.
	vuk_data *make(int depth)
	{
		vuk_data *data = vuk_data_create();
		int count = pick(0, 6);
		for (int i = 0; i < count; i++) {
			std::string name = text();
			switch (pick(0, 9)) {
			case 0:
				vuk_data_set_string(data, name.c_str(), text().c_str());
				break;
			case 1:
				vuk_data_set_int(data, name.c_str(), integer());
				break;
			case 2:
			case 3:
				vuk_data_set_double(data, name.c_str(), real());
				break;
			case 4:
				vuk_data_set_bool(data, name.c_str(), pick(0, 1));
				break;
			case 5:
				vuk_data_set_default_int(data, name.c_str(), integer());
				break;
			case 6:
				vuk_data_set_obj(data, name.c_str(), nullptr);
				break;
			case 7:
				if (depth < 3) {
					vuk_data *nested = make(depth + 1);
					vuk_data_set_obj(data, name.c_str(), nested);
					vuk_data_release(nested);
				}
				break;
			default:
				if (depth < 3) {
					vuk_data_array *array = vuk_data_array_create();
					int elements = pick(0, 3);
					for (int e = 0; e < elements; e++) {
						vuk_data *element = make(depth + 1);
						vuk_data_array_push_back(array, element);
						vuk_data_release(element);
					}
					// One time in six the array member is set to null instead of the array just
					// built.
					vuk_data_set_array(data, name.c_str(), pick(0, 5) ? array : nullptr);
					vuk_data_array_release(array);
				}
				break;
			}
		}
		return data;
	}

      private:
	std::mt19937 rng;

	// Both bounds are inclusive.
	int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

	std::string text()
	{
		static const char *const pieces[] = {
			"a",
			"Z",
			"key",
			" ",
			"\"",
			"\\",
			"/",
			"\n",
			"\t",
			"\x01",
			"\x1f",
			"\x7f",
			"\xc3\xa9",
			"\xe2\x82\xac",
			"\xf0\x9f\x98\x80",
			"\xe2\x80\xa8",
			":",
			"#",
			"\xc0\xaf",
			"\xed\xa0\x80",
			"\xff",
		};
		std::string out;
		int length = pick(0, 4);
		// Entries 0 to 17 are valid UTF-8 and 18 to 20 are not. Nine picks in ten stay within the
		// valid ones, so most texts survive and some members are dropped.
		for (int i = 0; i < length; i++)
			out += pieces[pick(0, pick(0, 9) ? 17 : 20)];
		return out;
	}

	long long integer()
	{
		static const long long edges[] = {0, -1, 1, std::numeric_limits<long long>::min(),
						  std::numeric_limits<long long>::max()};
		// Three times in four a 32-bit draw is shifted down by 2^31, giving -2^31 to 2^31 - 1;
		// otherwise an edge value is taken.
		return pick(0, 3) ? static_cast<long long>(rng()) - (1LL << 31) : edges[pick(0, 4)];
	}

	double real()
	{
		static const double edges[] = {0.0,  -0.0,         30.0,     0.1,       1e30,
					       1e-5, 1e16,         1e17,     5e-324,    1.7976931348623157e308,
					       -2.9, NAN,          INFINITY, -INFINITY, 100.0,
					       1e21, 123456789.125};
		// Two draws in three come from the edge values.
		if (pick(0, 2))
			return edges[pick(0, 16)];
		// Scaling by a random power of two spreads the values from subnormals up to just under the
		// largest double, which a plain uniform range would hardly reach.
		return std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(rng), pick(-1074, 1023));
	}
};

} // namespace

TEST(VukDataJsonWriter, MatchesJanssonOnRandomTrees)
{
	// Nothing below can run without the loaded jansson library.
	ASSERT_NE(jansson().library, nullptr);
	for (unsigned seed = 1; seed <= 400; seed++) {
		random_tree trees(seed);
		data_ptr data(trees.make(0));
		// The flag only switches the indented comparison; the compact texts are written again
		// around it, so a text left over from another mode would show.
		for (bool with_defaults : {false, true}) {
			EXPECT_EQ(std::string(vuk_data_get_json_with_defaults(data)), jansson_text(data, true, false))
				<< "seed " << seed;
			EXPECT_EQ(std::string(with_defaults ? vuk_data_get_json_pretty_with_defaults(data)
							    : vuk_data_get_json_pretty(data)),
				  jansson_text(data, with_defaults, true))
				<< "seed " << seed;
			EXPECT_EQ(std::string(vuk_data_get_json(data)), jansson_text(data, false, false))
				<< "seed " << seed;
		}
		// Stops at the first failing seed, keeping the report to one tree.
		if (HasFailure())
			break;
	}
}
