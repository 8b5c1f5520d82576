// The direct JSON reader must accept exactly what jansson accepts and read it to the same tree.
#include "libvuk/jansson-test-support.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-data-test-support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Feeds the same text to jansson and to the settings reader and compares the results as compact
// JSON text, or as "refused" when a parser rejects it. The jansson tree is first reduced to what
// settings keep, by two functions that call each other, which is why this one is declared ahead. A
// fixed list covers known edge cases, and a seeded generator adds thousands of mostly valid
// documents.
json_t *expected_object(json_t *object);

// What settings keep of a value: objects, and arrays with only their object elements.
json_t *expected_value(json_t *value)
{
	jansson_api &j = jansson();
	if (json_is_object(value))
		return expected_object(value);
	if (json_is_array(value)) {
		// Elements that are not objects are dropped, nested arrays included:
		// [{"b":1},3,"x",[{"d":1}]] becomes [{"b":1}].
		json_t *array = j.array();
		for (size_t i = 0; i < j.array_size(value); i++)
			if (json_is_object(j.array_get(value, i)))
				j.array_append_new(array, expected_object(j.array_get(value, i)));
		return array;
	}
	if (json_is_string(value))
		return j.string(j.string_value(value));
	if (json_is_integer(value))
		return j.integer(j.integer_value(value));
	if (json_is_real(value))
		return j.real(j.real_value(value));
	if (json_is_true(value))
		return j.boolean_true();
	if (json_is_false(value))
		return j.boolean_false();
	return j.null();
}

json_t *expected_object(json_t *object)
{
	jansson_api &j = jansson();
	json_t *out = j.object();
	for (void *it = j.object_iter(object); it; it = j.object_iter_next(object, it))
		j.object_set_new(out, j.object_iter_key(it), expected_value(j.object_iter_value(it)));
	return out;
}

// jansson's verdict: the compact text of what settings keep, or "refused".
std::string jansson_verdict(const std::string &text)
{
	jansson_api &j = jansson();
	json_error_t error;
	// Repeated keys within one object are refused, so the settings reader has to refuse them too.
	json_t *root = j.loads(text.c_str(), JSON_REJECT_DUPLICATES, &error);
	if (!root)
		return "refused";
	// A valid root that is not an object counts as accepted but empty, so [{"a":1}] gives {}.
	json_t *kept = json_is_object(root) ? expected_object(root) : j.object();
	// Keeping the key order and leaving out spaces makes the text directly comparable with what
	// vuk_data_get_json returns.
	char *dumped = j.dumps(kept, JSON_PRESERVE_ORDER | JSON_COMPACT);
	std::string out = dumped;
	free(dumped);
	j.remove(kept);
	j.remove(root);
	return out;
}

std::string our_verdict(const std::string &text)
{
	log_capture quiet;
	vuk_data *data = vuk_data_create_from_json(text.c_str());
	if (!data)
		return "refused";
	// Copies the text out before the release, since it belongs to the data object.
	std::string out = vuk_data_get_json(data);
	vuk_data_release(data);
	return out;
}

class random_json {
      public:
	// The seed alone decides the document, so the seed printed by a failing test is enough to
	// produce the same text again.
	explicit random_json(unsigned seed) : rng(seed) {}

	std::string document()
	{
		std::string out;
		object(out, 0);
		// One document in four gets a single random edit, which is the main source of broken
		// structure.
		if (pick(0, 3) == 0)
			mutate(out);
		return out;
	}

      private:
	std::mt19937 rng;

	int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

	void space(std::string &out)
	{
		static const char *const spaces[] = {"", "", " ", "\n", "\t", "\r\n  "};
		out += spaces[pick(0, 5)];
	}

	void string(std::string &out)
	{
		static const char *const pieces[] = {
			"a",
			"key",
			" ",
			"\\\"",
			"\\\\",
			"\\/",
			"\\n",
			"\\t",
			"\\b",
			"\\f",
			"\\r",
			"\\u00e9",
			"\\u20AC",
			"\\ud83d\\ude00",
			"\xc3\xa9",
			"\xf0\x9f\x98\x80",
			"\x7f",
			"\\u0000",
			"\\ud800",
			"\\x",
			"\x01",
			"\xc0\xaf",
			"\xed\xa0\x80",
			"#:",
		};
		out += '"';
		int length = pick(0, 3);
		// In 6 of 7 draws the piece comes from the first 17 entries, which are all valid.
		// Otherwise all 24 are open, including broken escapes, a raw control character and
		// malformed UTF-8. New pieces must go on the matching side of index 16.
		for (int i = 0; i < length; i++)
			out += pieces[pick(0, pick(0, 6) ? 16 : 23)];
		out += '"';
	}

	void number(std::string &out)
	{
		static const char *const numbers[] = {
			"0",
			"-0",
			"1",
			"-17",
			"9223372036854775807",
			"-9223372036854775808",
			"9223372036854775808",
			"2.5",
			"-0.0",
			"1e5",
			"1E-2",
			"1.5e+300",
			"1e400",
			"1e-400",
			"4.9e-324",
			"01",
			"1.",
			".5",
			"+1",
			"0.1",
			"123456789.125e-3",
			"-",
		};
		// Four draws in five use the first 17 entries and the rest use all 22, so the forms at the
		// end turn up less often.
		out += numbers[pick(0, pick(0, 4) ? 16 : 21)];
	}

	void value(std::string &out, int depth)
	{
		// Beyond depth 3 only cases 0 to 5 can be drawn, which excludes objects and arrays and so
		// bounds the nesting.
		switch (pick(0, depth > 3 ? 5 : 7)) {
		case 0:
			string(out);
			break;
		case 1:
		case 2:
			number(out);
			break;
		case 3:
			out += pick(0, 1) ? "true" : "false";
			break;
		case 4:
			out += "null";
			break;
		case 5:
			string(out);
			break;
		case 6:
			object(out, depth + 1);
			break;
		default:
			array(out, depth + 1);
			break;
		}
	}

	void object(std::string &out, int depth)
	{
		out += '{';
		int count = pick(0, 4);
		for (int i = 0; i < count; i++) {
			if (i)
				out += ',';
			space(out);
			// Few distinct keys, so repeats happen.
			out += "\"k" + std::to_string(pick(0, 8)) + "\"";
			space(out);
			out += ':';
			space(out);
			value(out, depth);
			space(out);
		}
		out += '}';
	}

	void array(std::string &out, int depth)
	{
		out += '[';
		int count = pick(0, 3);
		for (int i = 0; i < count; i++) {
			if (i)
				out += ',';
			space(out);
			// Half of the elements are forced to be objects, because arrays keep nothing else and
			// would otherwise often compare as empty.
			if (pick(0, 1))
				object(out, depth);
			else
				value(out, depth);
		}
		out += ']';
	}

	void mutate(std::string &out)
	{
		static const char noise[] = "{}[],:\"\\ 0-e.ntf";
		// Picks an existing character; the check for an empty text avoids a range with an upper
		// end of -1.
		size_t at = out.empty() ? 0 : static_cast<size_t>(pick(0, static_cast<int>(out.size()) - 1));
		switch (pick(0, 2)) {
		case 0:
			out.erase(at, 1);
			break;
		case 1:
			// The array size includes the closing zero byte, so the last usable index is the size
			// minus 2.
			out.insert(at, 1, noise[pick(0, static_cast<int>(sizeof(noise)) - 2)]);
			break;
		default:
			out += noise[pick(0, static_cast<int>(sizeof(noise)) - 2)];
			break;
		}
	}
};

} // namespace

TEST(VukDataJsonReader, AgreesWithJanssonOnEdgeCases)
{
	// Without the loaded library there is nothing to compare with, so the test stops here.
	ASSERT_NE(jansson().library, nullptr);
	const char *const cases[] = {
		R"({"a":1e-400})",
		R"({"a":4.9e-324})",
		R"({"a":-0})",
		R"({"a":1E5})",
		R"({"a":9223372036854775807})",
		R"({"a":9223372036854775808})",
		R"({"a":"\u0000"})",
		R"({"a":"\ud800"})",
		R"({"a":"\/\u00e9\ud83d\ude00"})",
		R"({"a":1e400})",
		R"({"a":01})",
		R"({"a":-0.0})",
		" \n{}\n ",
		"{}x",
		R"({"a":1,})",
		R"({"a":[1,]})",
		R"({"a":tru})",
		"\xef\xbb\xbf{}",
		R"({"a":"\x"})",
		R"({"a":1,"a":2})",
		R"({"a":{"b":1,"b":2}})",
		R"([{"a":1}])",
		"[1,2",
		"5",
		"",
		R"({"a":[{"b":[{"c":null}]},3,"x",[{"d":1}]]})",
		"{\"a\":\"\x01\"}",
		"{\"a\":\"\xc3\"}",
		R"({"a":"\uDE00"})",
		R"({"\ud83d\ude00":true})",
	};
	for (const char *text : cases)
		EXPECT_EQ(our_verdict(text), jansson_verdict(text)) << text;

	// Builds 1500 objects nested in one another to test depth instead of syntax; whatever jansson
	// decides is the expected answer.
	std::string deep;
	for (int i = 0; i < 1500; i++)
		deep += "{\"a\":";
	deep += "1";
	for (int i = 0; i < 1500; i++)
		deep += "}";
	EXPECT_EQ(our_verdict(deep), jansson_verdict(deep));
}

TEST(VukDataJsonReader, AgreesWithJanssonOnRandomTexts)
{
	ASSERT_NE(jansson().library, nullptr);
	int refused = 0;
	for (unsigned seed = 1; seed <= 3000; seed++) {
		std::string text = random_json(seed).document();
		std::string expected = jansson_verdict(text);
		refused += expected == "refused";
		// Stops at the first disagreement and prints its seed and text.
		ASSERT_EQ(our_verdict(text), expected) << "seed " << seed << ": " << text;
	}
	// Both verdicts must have been exercised.
	EXPECT_GT(refused, 100);
	// Together with the line above this demands 101 to 2899 refusals out of 3000, so a generator
	// that drifted to only valid or only broken texts would be noticed.
	EXPECT_LT(refused, 2900);
}
