// References, the base lexer's token classes and positions, error lists and number texts.
#include <gtest/gtest.h>

#include "util/lexer.h"

#include <string>
#include <vector>

namespace {

// Holds an owned copy of a token. A `base_token` only refers to bytes in the lexer's text, which
// are gone after `lexer_free`.
struct Token {
	std::string text;
	base_token_type kind;
	bool operator==(const Token &other) const { return text == other.text && kind == other.kind; }
};

// Lets a failed comparison print the tokens in readable form.
std::ostream &operator<<(std::ostream &out, const Token &token)
{
	return out << "{'" << token.text << "', " << token.kind << "}";
}

// Cuts the whole text into tokens. It also checks the end state for each caller: the offset rests
// on the terminator, and asking again still gives no token.
std::vector<Token> tokens_of(const char *text, int ignore_whitespace)
{
	lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, text);
	std::vector<Token> tokens;
	base_token token;
	base_token_clear(&token);
	while (lexer_getbasetoken(&lex, &token, ignore_whitespace))
		tokens.push_back({std::string(token.text.array, token.text.len), token.kind});
	EXPECT_EQ(*lex.offset, 0) << "the offset stays at the terminator";
	EXPECT_FALSE(lexer_getbasetoken(&lex, &token, ignore_whitespace));
	lexer_free(&lex);
	return tokens;
}

} // namespace

TEST(Strref, CompareWithAText)
{
	const char *longer = "abcdef";
	const strref abc = {longer, 3};
	const strref empty = {longer, 0};
	// A null array counts as empty even though its length says 5.
	const strref null_array = {nullptr, 5};
	struct Case {
		const strref *reference;
		const char *text;
		int expected;
	};
	// The reference ends at its length, not at a terminator: `abc` equals "abc" although "def"
	// follows in memory. A prefix is smaller than the longer text, and results are exactly -1, 0
	// or 1.
	const Case cases[] = {
		{&empty, nullptr, 0}, {&empty, "", 0},    {&empty, "a", -1}, {&null_array, "a", -1},
		{&abc, "abc", 0},     {&abc, "abcd", -1}, {&abc, "ab", 1},   {&abc, "abd", -1},
		{&abc, "abb", 1},     {&abc, nullptr, 1}, {&abc, "ABC", 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(strref_cmp(c.reference, c.text), c.expected)
			<< std::string(c.reference->array ? c.reference->array : "",
				       c.reference->array ? c.reference->len : 0)
			<< " vs " << (c.text ? c.text : "(null)");

	EXPECT_EQ(strref_cmpi(&abc, "ABC"), 0);
	EXPECT_EQ(strref_cmpi(&abc, "ABCD"), -1);
	// The underscore (0x5F) lies between the upper and lower case letters, so -1 shows that
	// letters are compared as upper case: 'A' is 0x41, while 'a' is 0x61 and would give 1.
	EXPECT_EQ(strref_cmpi(&abc, "_"), -1);
	EXPECT_EQ(strref_cmpi(&empty, ""), 0);
	EXPECT_EQ(strref_cmp(nullptr, "x"), -1);
}

TEST(Strref, CompareTwoReferencesWhereAnEmptySideIsAlwaysSmaller)
{
	const strref a = {"a", 1};
	const strref abc = {"abcdef", 3};
	const strref ab = {"abz", 2};
	const strref upper = {"ABC", 3};
	const strref empty = {"", 0};
	// An empty side gives -1 in either position, so the sign can't tell which of the two was
	// empty.
	EXPECT_EQ(strref_cmp_strref(&a, &empty), -1);
	EXPECT_EQ(strref_cmp_strref(&empty, &a), -1);
	EXPECT_EQ(strref_cmp_strref(&empty, &empty), 0);
	EXPECT_EQ(strref_cmp_strref(&abc, &ab), 1);
	EXPECT_EQ(strref_cmp_strref(&ab, &abc), -1);
	EXPECT_EQ(strref_cmp_strref(&abc, &abc), 0);
	EXPECT_EQ(strref_cmp_strref(&abc, &upper), 1);
	EXPECT_EQ(strref_cmpi_strref(&abc, &upper), 0);
	EXPECT_EQ(strref_cmpi_strref(&empty, &upper), -1);
}

TEST(Strref, InlineOperations)
{
	const char *text = "name=value";
	strref ref;
	strref_set(&ref, text, 4);
	// The second reference starts where the first ends, so adding it just extends the length from
	// 4 to 5 over the same bytes.
	const strref next = {text + 4, 1};
	strref_add(&ref, &next);
	EXPECT_EQ(ref.len, 5u);
	EXPECT_EQ(strref_cmp(&ref, "name="), 0);

	strref copy;
	strref_copy(&copy, &ref);
	// A copy shares the pointer; the characters are not duplicated.
	EXPECT_EQ(copy.array, text);
	EXPECT_FALSE(strref_is_empty(&copy));

	// A zero first byte makes a reference empty whatever its length.
	const strref starts_with_zero = {"\0x", 2};
	EXPECT_TRUE(strref_is_empty(&starts_with_zero));
	strref_clear(&copy);
	EXPECT_TRUE(strref_is_empty(&copy));
	EXPECT_TRUE(strref_is_empty(nullptr));
}

TEST(BaseLexer, CutsLetterAndDigitRunsAndSingleOtherBytes)
{
	const std::vector<Token> with_whitespace = {
		{"ab", BASETOKEN_ALPHA}, {"12", BASETOKEN_DIGIT},        {"_", BASETOKEN_OTHER},
		{"x", BASETOKEN_ALPHA},  {"\r\n", BASETOKEN_WHITESPACE},
	};
	EXPECT_EQ(tokens_of("ab12_x\r\n", PARSE_WHITESPACE), with_whitespace);

	const std::vector<Token> skipping = {
		{"ab", BASETOKEN_ALPHA},
		{"12", BASETOKEN_DIGIT},
		{"_", BASETOKEN_OTHER},
		{"x", BASETOKEN_ALPHA},
	};
	EXPECT_EQ(tokens_of("ab12_x\r\n", IGNORE_WHITESPACE), skipping);
}

TEST(BaseLexer, LineBreakPairsAreOneTokenAndOtherWhitespaceIsSingle)
{
	// Two line break characters pair up only if they differ. The input's "\n\r\r\r\n\n" therefore
	// cuts into "\n\r", a lone "\r" (another "\r" follows it), "\r\n" and a lone "\n". The two
	// bytes of a UTF-8 letter become separate tokens.
	const std::vector<Token> expected = {
		{"\n\r", BASETOKEN_WHITESPACE}, {"\r", BASETOKEN_WHITESPACE}, {"\r\n", BASETOKEN_WHITESPACE},
		{"\n", BASETOKEN_WHITESPACE},   {" ", BASETOKEN_WHITESPACE},  {" ", BASETOKEN_WHITESPACE},
		{"\t", BASETOKEN_WHITESPACE},   {"\xc3", BASETOKEN_OTHER},    {"\xa9", BASETOKEN_OTHER},
		{"Z", BASETOKEN_ALPHA},         {"-", BASETOKEN_OTHER},       {"-", BASETOKEN_OTHER},
	};
	EXPECT_EQ(tokens_of("\n\r\r\r\n\n  \t\xc3\xa9Z--", PARSE_WHITESPACE), expected);

	const std::vector<Token> skipped = {{"a", BASETOKEN_ALPHA}, {"9", BASETOKEN_DIGIT}};
	EXPECT_EQ(tokens_of("  \r\n a \t 9 \n", IGNORE_WHITESPACE), skipped);
}

TEST(BaseLexer, NoTextGivesNoToken)
{
	lexer lex;
	lexer_init(&lex);
	base_token token;
	base_token_clear(&token);
	// A lexer that was never given a text yields no token and leaves the token's kind alone.
	EXPECT_FALSE(lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE));
	EXPECT_EQ(token.kind, BASETOKEN_NONE);

	lexer_start(&lex, "");
	EXPECT_FALSE(lexer_getbasetoken(&lex, &token, PARSE_WHITESPACE));
	lexer_free(&lex);
	EXPECT_EQ(lex.text, nullptr);
}

TEST(BaseLexer, TakingOwnershipOfAText)
{
	// `bnum_allocs` counts live allocations. The lexer takes over the duplicated string, so
	// `lexer_free` must release it and bring the count back.
	const long before = bnum_allocs();
	lexer lex;
	lexer_init(&lex);
	lexer_start_move(&lex, bstrdup("word"));
	base_token token;
	ASSERT_TRUE(lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE));
	EXPECT_EQ(strref_cmp(&token.text, "word"), 0);
	lexer_free(&lex);
	EXPECT_EQ(bnum_allocs(), before);
}

TEST(BaseLexer, RowsAndColumnsCountLineBreakPairsOnce)
{
	struct Case {
		const char *text;
		size_t position;
		uint32_t row, column;
	};
	// Rows and columns start at 1. In "a\r\nb\nc", position 3 is 'b': the pair before it counts as
	// one break, giving row 2, column 1. Two equal breaks, as in "x\r\ry", count twice and give
	// row 3. A tab is one column wide.
	const Case cases[] = {
		{"a\r\nb\nc", 0, 1, 1}, {"a\r\nb\nc", 1, 1, 2}, {"a\r\nb\nc", 3, 2, 1}, {"a\r\nb\nc", 4, 2, 2},
		{"a\r\nb\nc", 5, 3, 1}, {"x\n\ry", 3, 2, 1},    {"x\r\ry", 3, 3, 1},    {"x\n\ny", 3, 3, 1},
		{"abc\tdef", 7, 1, 8},  {"\r\n\r\n", 4, 3, 1},  {"a\r\nb", 2, 2, 1},
	};
	for (const auto &c : cases) {
		lexer lex;
		lexer_init(&lex);
		lexer_start(&lex, c.text);
		uint32_t row = 0, column = 0;
		// The position has to be a pointer into the lexer's own text, not into `c.text`.
		lexer_getstroffset(&lex, lex.text + c.position, &row, &column);
		EXPECT_EQ(row, c.row) << "position " << c.position << " of " << testing::PrintToString(c.text);
		EXPECT_EQ(column, c.column) << "position " << c.position << " of " << testing::PrintToString(c.text);
		lexer_free(&lex);
	}

	lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, "text");
	// The odd start values show that a null position leaves both outputs untouched.
	uint32_t row = 99, column = 99;
	lexer_getstroffset(&lex, nullptr, &row, &column);
	EXPECT_EQ(row, 99u);
	EXPECT_EQ(column, 99u);
	lexer_free(&lex);
}

TEST(ErrorData, BuildsOneLinePerEntry)
{
	error_data errors;
	error_data_init(&errors);
	// An empty list builds a null pointer, not an empty string; any other result belongs to the
	// caller, who releases it with `bfree`.
	char *text = error_data_buildstring(&errors);
	EXPECT_EQ(text, nullptr);
	EXPECT_FALSE(error_data_has_errors(&errors));

	std::string message = "x";
	error_data_add(&errors, "a.effect", 3, 7, message.c_str(), LEX_WARNING);
	// Reusing the string proves that the list holds its own copy of the message.
	message = "changed after adding";
	// A warning appears in the built text but doesn't count as an error.
	EXPECT_FALSE(error_data_has_errors(&errors));
	text = error_data_buildstring(&errors);
	EXPECT_STREQ(text, "a.effect (3, 7): x\n");
	bfree(text);

	error_data_add(&errors, "b.effect", 10, 1, "Expected '$1'", LEX_ERROR);
	EXPECT_TRUE(error_data_has_errors(&errors));
	ASSERT_EQ(errors.errors.num, 2u);
	EXPECT_EQ(error_data_item(&errors, 1)->row, 10u);
	EXPECT_STREQ(error_data_item(&errors, 1)->file, "b.effect");
	text = error_data_buildstring(&errors);
	EXPECT_STREQ(text, "a.effect (3, 7): x\nb.effect (10, 1): Expected '$1'\n");
	bfree(text);

	error_data_add(&errors, nullptr, 1, 1, nullptr, LEX_WARNING);
	EXPECT_EQ(error_data_item(&errors, 2)->error, nullptr);
	// Adding to a null list does nothing.
	error_data_add(nullptr, "c", 1, 1, "ignored", LEX_ERROR);

	// The third entry's null message allocated nothing, so freeing releases two messages and the
	// array. File names aren't among the releases: the list merely points to them, and they must
	// outlive it.
	const long before = bnum_allocs();
	error_data_free(&errors);
	EXPECT_EQ(bnum_allocs(), before - 3) << "two messages and the array";
	EXPECT_EQ(errors.errors.num, 0u);
}

// A count of 0 means the text is checked up to its terminator; otherwise only that many characters
// are looked at, so "12a" passes with a count of 2.
struct NumberCase {
	const char *text;
	size_t count;
	bool expected;
};

TEST(NumberTexts, IntegersAllowOneSignAndDigitsOnly)
{
	const NumberCase cases[] = {
		{"-12", 0, true},  {"+7", 0, true},  {"0", 0, true},      {"-", 0, false},  {"+", 0, false},
		{"12a", 0, false}, {"", 0, false},   {nullptr, 0, false}, {"12a", 2, true}, {"-12a", 2, true},
		{"--1", 0, false}, {" 1", 0, false}, {"1.0", 0, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(valid_int_str(c.text, c.count), c.expected)
			<< (c.text ? c.text : "(null)") << " / " << c.count;
}

TEST(NumberTexts, FloatsNeedADigitBeforeTheDotAndAfterTheExponent)
{
	// The rules are uneven: "1." passes without a digit after the dot, but "1e" fails without an
	// exponent digit. Only a lower case 'e' is accepted, with at most one sign after it, and no
	// dot may follow the exponent.
	const NumberCase cases[] = {
		{"1.5", 0, true},    {"1e5", 0, true},     {"1e-5", 0, true},   {"1e+5", 0, true},
		{"-.0", 0, false},   {"1.", 0, true},      {"1e", 0, false},    {"1.5.2", 0, false},
		{"1E5", 0, false},   {"-2.5e10", 0, true}, {"1e5.0", 0, false}, {"1e5e2", 0, false},
		{"1-5", 0, false},   {"1e-+5", 0, false},  {"1e5-", 0, false},  {"", 0, false},
		{nullptr, 0, false}, {"+", 0, false},      {"2.5x", 3, true},   {"1.5f", 0, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(valid_float_str(c.text, c.count), c.expected)
			<< (c.text ? c.text : "(null)") << " / " << c.count;
}
