// The JSON value: parsing with an error text, compact writing and forgiving reading.
#include "app/json-value.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Checks the JSON value in both directions: text is parsed and written again, bad text yields null
// with an error, and values built in code are compared with parsed ones. The helper parses,
// expects no error and returns the compact text, so one table can cover numbers, escapes and key
// order together.
std::string reparsed(const std::string &text)
{
	std::string error;
	const Json value = Json::parse(text, error);
	EXPECT_EQ(error, "") << text;
	return value.dump();
}

} // namespace

TEST(JsonValue, WritesCompactTextWithMembersInKeyOrder)
{
	const std::pair<std::string, std::string> cases[] = {
		{R"( { "b" : 1 , "a" : [ true , false , null ] } )", R"({"a":[true,false,null],"b":1})"},
		{"1.5", "1.5"},
		{"1.0", "1"},
		{"-0.25", "-0.25"},
		{"1e3", "1000"},
		{"2147483647", "2147483647"},
		{"2147483648", "2147483648"},
		{"-2147483649", "-2147483649"},
		{"0.1", "0.10000000000000001"},
		{R"("tab\tquote\"back\\slash\u0001\u00e9")", "\"tab\\tquote\\\"back\\\\slash\\u0001\xc3\xa9\""},
		{R"({"k":1,"k":2})", R"({"k":2})"},
		{"[]", "[]"},
		{"{}", "{}"},
	};
	for (const auto &[text, compact] : cases)
		EXPECT_EQ(reparsed(text), compact) << text;
}

TEST(JsonValue, ParseFailuresGiveNullAndAnError)
{
	for (const std::string text : {"", "{", "[1,]", "{\"a\":1} x", "'a'", "/* c */ 1", "nul"}) {
		// A fresh string each round, so an error left by the text before can't satisfy the check.
		std::string error;
		const Json value = Json::parse(text, error);
		EXPECT_TRUE(value.is_null()) << text;
		EXPECT_NE(error, "") << text;
	}
}

TEST(JsonValue, NestingDeeperThanTwoHundredLevelsIsRefused)
{
	std::string error;
	// Exactly 200 levels are still accepted. The 100000 below would exhaust the stack of a parser
	// that recursed without a limit.
	const std::string deep = std::string(200, '[') + std::string(200, ']');
	EXPECT_FALSE(Json::parse(deep, error).is_null());
	EXPECT_EQ(error, "");
	const std::string deeper = std::string(100000, '[') + std::string(100000, ']');
	EXPECT_TRUE(Json::parse(deeper, error).is_null());
	EXPECT_EQ(error, "exceeded maximum nesting depth");
}

TEST(JsonValue, ReadingTheWrongKindGivesEmptyValues)
{
	std::string error;
	const Json value =
		Json::parse(R"({"n":2.9,"m":-2.9,"big":1e12,"s":"x","b":true,"a":[1],"o":{"k":"v"}})", error);
	// Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
	EXPECT_EQ(value["n"].int_value(), 2);
	EXPECT_EQ(value["m"].int_value(), -2);
	EXPECT_EQ(value["big"].int_value(), 2147483647) << "held to the 32-bit range";
	EXPECT_EQ(value["s"].int_value(), 0);
	EXPECT_EQ(value["s"].number_value(), 0.0);
	EXPECT_EQ(value["n"].string_value(), "");
	EXPECT_FALSE(value["s"].bool_value());
	EXPECT_TRUE(value["b"].bool_value());
	EXPECT_TRUE(value["missing"].is_null());
	// Looking up a key in a string gives null, as does an index past the end, so lookups can be
	// chained without a check at each step.
	EXPECT_TRUE(value["s"]["k"].is_null());
	EXPECT_TRUE(value["a"][5].is_null());
	EXPECT_EQ(value["a"][0].int_value(), 1);
	EXPECT_TRUE(value["o"].array_items().empty());
	EXPECT_TRUE(value["a"].object_items().empty());
	EXPECT_EQ(value["o"]["k"].string_value(), "v");
	EXPECT_EQ(Json().type(), Json::NUL);
}

TEST(JsonValue, BuildsValuesAndComparesThem)
{
	const Json built = Json::object{{"list", Json::array{1, 2.5, "t", false, nullptr}}, {"name", "A"}};
	EXPECT_EQ(built.dump(), R"({"list":[1,2.5,"t",false,null],"name":"A"})");
	std::string error;
	EXPECT_EQ(built, Json::parse(built.dump(), error));
	EXPECT_EQ(Json(1), Json(1.0)) << "numbers compare by value";
	EXPECT_NE(Json(1), Json(true));
	EXPECT_NE(Json("1"), Json(1));
	// JSON has no way to write infinity.
	EXPECT_EQ(Json(std::numeric_limits<double>::infinity()).dump(), "null");
	EXPECT_EQ(Json(std::string("a\xff")).dump(), "\"a\xef\xbf\xbd\"") << "bytes that are no UTF-8 are replaced";
}
