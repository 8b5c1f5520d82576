// C-like tokens: kinds, merged blanks, comments, continuations, strings and positions;
// quoted literals turned into plain strings.
#include <gtest/gtest.h>

#include "libvuk/util/cf-lexer.h"

#include <string>
#include <vector>

namespace {

// Runs short texts through cf_lexer and compares the kind and text of each token, then checks
// cf_literal_to_str() on quoted literals. lex() handles one text with a lexer of its own and
// copies the tokens out; tests that look at positions or at the lexer's state keep the lexer
// themselves. The token list of a lexed text ends with an empty CFTOKEN_NONE token. A token
// carries two texts: str after continuations and comments are resolved, and unmerged_str as
// written.
struct token_case {
	std::string input;
	std::vector<std::pair<cf_token_type, std::string>> tokens;
};

std::string text_of(const strref &str)
{
	// A strref is a pointer with a length, so len sets the end and not a terminator.
	return std::string(str.array, str.len);
}

std::vector<std::pair<cf_token_type, std::string>> lex(const std::string &input, bool *result = nullptr)
{
	cf_lexer lexer;
	cf_lexer_init(&lexer);
	bool lexed = cf_lexer_lex(&lexer, input.c_str(), "test.effect");
	if (result)
		*result = lexed;

	// Copied into strings before the lexer is freed, as the token texts must not be used after
	// that.
	std::vector<std::pair<cf_token_type, std::string>> tokens;
	for (size_t i = 0; i < lexer.tokens.num; i++)
		tokens.emplace_back(lexer.tokens.array[i].type, text_of(lexer.tokens.array[i].str));
	cf_lexer_free(&lexer);
	return tokens;
}

constexpr auto NAME = CFTOKEN_NAME;
constexpr auto NUM = CFTOKEN_NUM;
constexpr auto SPACE = CFTOKEN_SPACETAB;
constexpr auto LINE = CFTOKEN_NEWLINE;
constexpr auto STR = CFTOKEN_STRING;
constexpr auto OTHER = CFTOKEN_OTHER;
constexpr auto NONE = CFTOKEN_NONE;

} // namespace

TEST(CfLexer, CutsTextIntoTokensOfEachKind)
{
	const token_case cases[] = {
		{"a/*x*/b", {{NAME, "a"}, {SPACE, " "}, {NAME, "b"}, {NONE, ""}}},
		{"x  \t  y", {{NAME, "x"}, {SPACE, "  \t  "}, {NAME, "y"}, {NONE, ""}}},
		{"x\r\ny", {{NAME, "x"}, {LINE, "\r\n"}, {NAME, "y"}, {NONE, ""}}},
		{"x\n\ny", {{NAME, "x"}, {LINE, "\n"}, {LINE, "\n"}, {NAME, "y"}, {NONE, ""}}},
		{"ab\\\ncd", {{NAME, "abcd"}, {NONE, ""}}},
		{"ab\\\r\ncd", {{NAME, "abcd"}, {NONE, ""}}},
		{"1.5e3", {{NUM, "1.5e3"}, {NONE, ""}}},
		{"1e-5", {{NUM, "1e"}, {OTHER, "-"}, {NUM, "5"}, {NONE, ""}}},
		{".5", {{NUM, ".5"}, {NONE, ""}}},
		{".5f", {{NUM, ".5f"}, {NONE, ""}}},
		{"0x1F", {{NUM, "0x1F"}, {NONE, ""}}},
		{"a.b", {{NAME, "a"}, {OTHER, "."}, {NAME, "b"}, {NONE, ""}}},
		{"_tex2 += 1",
		 {{NAME, "_tex2"}, {SPACE, " "}, {OTHER, "+"}, {OTHER, "="}, {SPACE, " "}, {NUM, "1"}, {NONE, ""}}},
		{"\"a\\\"b\" c", {{STR, "\"a\\\"b\""}, {SPACE, " "}, {NAME, "c"}, {NONE, ""}}},
		{"\"a\\\\\"b", {{STR, "\"a\\\\\""}, {NAME, "b"}, {NONE, ""}}},
		{"'x' y", {{STR, "'x'"}, {SPACE, " "}, {NAME, "y"}, {NONE, ""}}},
		{"\"open\nx", {{STR, "\"open"}, {LINE, "\n"}, {NAME, "x"}, {NONE, ""}}},
		{"a // note\nb", {{NAME, "a"}, {SPACE, "  "}, {LINE, "\n"}, {NAME, "b"}, {NONE, ""}}},
		{"a // note \\\n still\nb", {{NAME, "a"}, {SPACE, "  "}, {LINE, "\n"}, {NAME, "b"}, {NONE, ""}}},
		{"a /* x */ /* y */ b", {{NAME, "a"}, {SPACE, "     "}, {NAME, "b"}, {NONE, ""}}},
		{"a</b", {{NAME, "a"}, {OTHER, "<"}, {OTHER, "/"}, {NAME, "b"}, {NONE, ""}}},
		{"#include <x.h>", {{OTHER, "#"}, {NAME, "include"}, {SPACE, " "}, {STR, "<x.h>"}, {NONE, ""}}},
		{"# import \"a\\b.h\"",
		 {{OTHER, "#"}, {SPACE, " "}, {NAME, "import"}, {SPACE, " "}, {STR, "\"a\\b.h\""}, {NONE, ""}}},
		{"x #include <y>",
		 {{NAME, "x"},
		  {SPACE, " "},
		  {OTHER, "#"},
		  {NAME, "include"},
		  {SPACE, " "},
		  {OTHER, "<"},
		  {NAME, "y"},
		  {OTHER, ">"},
		  {NONE, ""}}},
		{"\xc3\xa9", {{OTHER, "\xc3"}, {OTHER, "\xa9"}, {NONE, ""}}},
	};

	for (const auto &c : cases)
		EXPECT_EQ(lex(c.input), c.tokens) << "input " << c.input;
}

// On an ordinary line the same \" would be an escaped quote, and the string would run on.
TEST(CfLexer, IncludeLineStringKeepsBackslashesAsWritten)
{
	// On an include line a backslash escapes nothing, so the quote after it ends the string.
	EXPECT_EQ(lex("#include \"a\\\" b"), (std::vector<std::pair<cf_token_type, std::string>>{{OTHER, "#"},
												 {NAME, "include"},
												 {SPACE, " "},
												 {STR, "\"a\\\""},
												 {SPACE, " "},
												 {NAME, "b"},
												 {NONE, ""}}));
}

TEST(CfLexer, UnclosedBlockCommentStillGivesTokensButFails)
{
	// Starts as true so that the failure is seen to be written.
	bool result = true;
	EXPECT_EQ(lex("a/*x", &result),
		  (std::vector<std::pair<cf_token_type, std::string>>{{NAME, "a"}, {SPACE, " "}, {NONE, ""}}));
	EXPECT_FALSE(result);

	EXPECT_EQ(lex("a/*/b", &result),
		  (std::vector<std::pair<cf_token_type, std::string>>{{NAME, "a"}, {SPACE, " "}, {NONE, ""}}));
	EXPECT_FALSE(result);

	lex("a/**/", &result);
	EXPECT_TRUE(result);
}

TEST(CfLexer, EmptyOrNullTextFails)
{
	cf_lexer lexer;
	cf_lexer_init(&lexer);
	EXPECT_FALSE(cf_lexer_lex(&lexer, "", "f"));
	EXPECT_FALSE(cf_lexer_lex(&lexer, nullptr, "f"));
	// A refused text leaves no tokens and no file name behind, and the lexer can still be freed.
	EXPECT_EQ(lexer.tokens.num, 0u);
	EXPECT_EQ(lexer.file, nullptr);
	cf_lexer_free(&lexer);
}

TEST(CfLexer, TokensKeepTheirExtentAsWrittenForPositions)
{
	cf_lexer lexer;
	cf_lexer_init(&lexer);
	ASSERT_TRUE(cf_lexer_lex(&lexer, "ab\\\ncd /*c*/\n  e", nullptr));

	const cf_token *tokens = lexer.tokens.array;
	// The name, a blank, the newline, a blank, "e" and the end token.
	ASSERT_EQ(lexer.tokens.num, 6u);
	EXPECT_EQ(text_of(tokens[0].unmerged_str), "ab\\\ncd");
	EXPECT_EQ(text_of(tokens[1].unmerged_str), " /*c*/");
	// One written blank and one standing for the comment.
	EXPECT_EQ(text_of(tokens[1].str), "  ");
	EXPECT_EQ(tokens[1].lex, &lexer);

	uint32_t row = 0, column = 0;
	// Positions are looked up in the text as written, so the pointer comes from unmerged_str.
	lexer_getstroffset(&lexer.base_lexer, tokens[4].unmerged_str.array, &row, &column);
	EXPECT_EQ(text_of(tokens[4].str), "e");
	// The line break of the continuation counts as a row although it is gone from the merged text.
	EXPECT_EQ(row, 3u);
	EXPECT_EQ(column, 3u);

	EXPECT_EQ(tokens[5].type, CFTOKEN_NONE);
	// The end token points at the text's terminator, which gives messages about the end a
	// position.
	EXPECT_EQ(tokens[5].unmerged_str.array, lexer.base_lexer.text + strlen(lexer.base_lexer.text));
	cf_lexer_free(&lexer);
}

struct literal_case {
	std::string literal;
	const char *expected; // null: not a literal
	// Length of the expected text; unused when expected is null.
	size_t expected_len;
};

TEST(CfLexer, LiteralToStrResolvesEscapesBetweenTheQuotes)
{
	// \x41 and \101 both give 65, "A". An unknown escape such as \q vanishes with its letter. The
	// comparison reads up to the first zero, so \0 hides the "yz" behind it.
	const literal_case cases[] = {
		{"\"a\\nb\"", "a\nb", 3},
		{"'it\\'s'", "it's", 4},
		{"\"\\\"\\?\\\\\"", "\"?\\", 3},
		{"\"\\a\\b\\f\\r\\t\\v\"", "\a\b\f\r\t\v", 6},
		{"\"\\x41\\X4a\"", "AJ", 2},
		{"\"x\\0yz\"", "x", 1},
		{"\"\\101\"", "A", 1},
		{"\"a\\qb\"", "ab", 2},
		{"\"\"", "", 0},
		{"abc", nullptr, 0},
		{"\"x", nullptr, 0},
		{"\"x'", nullptr, 0},
		{"\"", nullptr, 0},
		// An incomplete \x keeps its characters, and nothing past the closing quote is read.
		{"\"\\x\"", "\\x", 2},
		{"\"\\x4\"", "\\x4", 3},
		{"\"ab\\\"", "ab\\", 3},
	};

	for (const auto &c : cases) {
		// Length 0 makes the function take the text up to its terminator.
		char *result = cf_literal_to_str(c.literal.c_str(), 0);
		if (!c.expected) {
			EXPECT_EQ(result, nullptr) << c.literal;
		} else {
			ASSERT_NE(result, nullptr) << c.literal;
			EXPECT_EQ(std::string(result), std::string(c.expected, c.expected_len)) << c.literal;
		}
		// The caller owns the result; bfree() accepts the null of a refused literal.
		bfree(result);
	}
}

TEST(CfLexer, LiteralToStrTakesOnlyTheGivenLength)
{
	// The length ends the literal even though the text goes on.
	char *result = cf_literal_to_str("\"\\x4\"1\"", 5);
	// Five characters reach from the first quote to the one after the 4, so \x4 lacks a second
	// digit and stays as written.
	ASSERT_NE(result, nullptr);
	EXPECT_STREQ(result, "\\x4");
	bfree(result);
}
