// The preprocessor: includes and their paths, definitions, macro arguments, conditional
// blocks, and every message with its file, row and column.
#include <gtest/gtest.h>

#include "libvuk/util/cf-parser.h"
#include "tests/libvuk/util/temp-folder.hpp"

#include <string>
#include <vector>

namespace {

// The strings are copies, so a message outlives the parser it was read from. Equality covers all
// five fields: a right text at a wrong column still fails a case.
struct message {
	std::string text;
	std::string file;
	uint32_t row;
	uint32_t column;
	int level;

	bool operator==(const message &other) const
	{
		return text == other.text && file == other.file && row == other.row && column == other.column &&
		       level == other.level;
	}
};

// GoogleTest finds this operator by argument-dependent lookup and prints a failed comparison as
// "main.effect (2, 6): text [0]" instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const message &m)
{
	return out << m.file << " (" << m.row << ", " << m.column << "): " << m.text << " [" << m.level << "]";
}

struct result {
	std::string output;
	std::vector<message> messages;
};

// Joins the text of the tokens left after preprocessing, white space and newlines included, and
// copies the messages in list order. The return value of cf_parser_parse is dropped, so a caller
// judges a run only by its output and messages.
result preprocess(const std::string &text, const std::string &file = "main.effect")
{
	cf_parser parser;
	cf_parser_init(&parser);
	cf_parser_parse(&parser, text.c_str(), file.c_str());

	result r;
	for (size_t i = 0; i < parser.pp.tokens.num; i++) {
		const strref &str = parser.pp.tokens.array[i].str;
		// Appends by length, because a strref is a pointer with a length and its text need not end
		// there.
		r.output.append(str.array, str.len);
	}
	for (size_t i = 0; i < parser.error_list.errors.num; i++) {
		const error_item &item = parser.error_list.errors.array[i];
		// A null text or file becomes an empty string, since building a std::string from a null
		// pointer is undefined.
		r.messages.push_back(
			{item.error ? item.error : "", item.file ? item.file : "", item.row, item.column, item.level});
	}
	// Has to follow both loops, which read arrays that belong to the parser.
	cf_parser_free(&parser);
	return r;
}

struct pp_case {
	std::string input;
	std::string output;
	std::vector<message> messages;
};

const std::string F = "main.effect";

// Taking the array by reference lets N be deduced. The input is printed with each failure because
// the cases share the same two assertions.
template <size_t N> void expect_cases(const pp_case (&cases)[N])
{
	for (const auto &c : cases) {
		result r = preprocess(c.input);
		EXPECT_EQ(r.output, c.output) << "input " << c.input;
		EXPECT_EQ(r.messages, c.messages) << "input " << c.input;
	}
}

} // namespace

TEST(CfPreprocessor, ExpandsDefinitionsAndReportsBadDirectives)
{
	// Expected text is exact to the space: one use of A gives two spaces and then 1. Rows and
	// columns count from 1, so the wrong argument count in F(1,2) is reported at the closing
	// parenthesis, column 6. A space before the parameter list in a definition still makes a macro
	// with parameters, while a space before the arguments of a call is an error. Self-reference
	// ends the expansion: R gives R+1 once, and A goes to B and back to A. Redefinition is level
	// 1, and the newer value wins.
	const pp_case cases[] = {
		{"#define A 1\nA+A", "\n  1+  1", {}},
		{"#define A\nxAx A", "\nxAx  ", {}},
		{"#define F(a, b) a*b\nF(1,2)", "\n   1 * 2 ", {}},
		{"#define F(a) [a]\nF((x, y))", "\n  [ (x, y) ]", {}},
		{"#define G(x) F(x)\n#define F(a) <a>\nG(1)", "\n\n    <  1  >", {}},
		{"#define F (a) a\nF (1)", "\n  a (1)", {{"Expected '('", F, 2, 2, 0}}},
		{"#define F(a) a\nF(1,2)", "\n   1 ", {{"Mismatching number of macro parameters", F, 2, 6, 0}}},
		{"#define F(a,b) a\nF(1)", "\n   1 ", {{"Mismatching number of macro parameters", F, 2, 4, 0}}},
		{"#define F(a) a\nF(1",
		 "\n   1 ",
		 {{"Unexpected end of file", F, 2, 4, 0}, {"Expected ',' or ')'", F, 2, 4, 0}}},
		{"#define F() x\n", "\n", {{"Expected identifier", F, 1, 11, 0}}},
		{"#define F(a b) x\n", "\n", {{"Expected ',' or ')'", F, 1, 13, 0}}},
		{"#define 5\n", "\n", {{"Expected identifier", F, 1, 9, 0}}},
		{"#define A 1\n#define A 2\nA",
		 "\n\n  2",
		 {{"Token A already defined", F, 2, 9, 1}, {"Previous definition of A is here", F, 1, 9, 1}}},
		{"#define A 1\n#undef A\nA", "\n\nA", {}},
		{"#undef\n", "\n", {{"Expected identifier", F, 1, 7, 0}}},
		{"#pragma once\n", "\n", {{"Unexpected token after preprocessor, expected newline", F, 1, 9, 0}}},
		{"#\nx", "\nx", {}},
		{"  #define A 1\nA", "  \n  1", {}},
		{"#endif\n", "\n", {{"#endif outside of #if/#ifdef/#ifndef block", F, 1, 2, 0}}},
		{"#else", "", {{"#else outside of #if/#ifdef/#ifndef block", F, 1, 2, 0}}},
		{"#define R R+1\nR", "\n  R+1", {}},
		{"#define A B\n#define B A\nA", "\n\n    A", {}},
	};

	expect_cases(cases);
}

TEST(CfPreprocessor, ConditionalBlocksFollowTheirDefinitions)
{
	const pp_case cases[] = {
		{"#define A\n#ifdef A\nyes\n#else\nno\n#endif\n", "\n\nyes\n\n", {}},
		{"#ifdef A\nyes\n#else\nno\n#endif\n", "\nno\n\n", {}},
		{"#ifndef A\nyes\n#endif\nafter", "\nyes\n\nafter", {}},
		{"#ifdef A\n#ifdef B\nx\n#endif\n#define C\n#endif\n#ifdef C\nc\n#endif\n", "\n\n", {}},
		{"#ifdef A\n#include \"missing.h\"\n#pragma x\n#endif\n",
		 "\n",
		 {{"Unexpected token after preprocessor, expected newline", F, 3, 9, 0}}},
		{"#ifdef A\nx", "", {{"Unexpected end of file before #endif", F, 2, 2, 0}}},
		{"#ifdef A", "", {}},
		{"#ifdef\n", "\n", {{"Expected identifier", F, 1, 7, 0}}},
		{"#ifndef A\nx\n#endif junk\n",
		 "\nx\n\n",
		 {{"Unexpected token after preprocessor, expected newline", F, 3, 8, 0}}},
	};

	expect_cases(cases);
}

TEST(CfPreprocessor, IncludesResolveAgainstTheTopFileFolder)
{
	temp_folder folder;
	std::filesystem::create_directories(folder.path("sub"));
	folder.write("sub/x.h", "X_BODY");
	folder.write("sub/guarded.h", "#ifndef G\n#define G\nonce\n#endif\n");
	folder.write("sub/nested.h", "#include \"x.h\"\n");
	folder.write("sub/bad.h", "\n  #undef 1\n");

	// This file is never written to disk. The text comes from the string, and the path only
	// supplies the folder for includes.
	std::string main = folder.path("sub/main.effect");
	result r = preprocess("#include \"x.h\"\n#include <x.h>\n#include \"nested.h\"\n", main);
	// The <x.h> line leaves just its newline: the angle form is accepted without a message, but
	// the file is not pulled in. The last two newlines end the line in nested.h and the line that
	// included it.
	EXPECT_EQ(r.output, "X_BODY\n\nX_BODY\n\n");
	EXPECT_TRUE(r.messages.empty());

	r = preprocess("#include \"guarded.h\"\n#include \"guarded.h\"\n", main);
	// The first include gives "once" and a newline for the directive lines around it. The second
	// finds G defined and leaves two newlines, one from the #endif line of guarded.h and one from
	// the including line.
	EXPECT_EQ(r.output, "\n\nonce\n\n\n\n\n");

	// Messages inside an included file name that file and its own rows.
	r = preprocess("#include \"bad.h\"\n", main);
	// The leading newline of bad.h puts the directive on row 2, and two spaces, "#undef" and a
	// space put the 1 at column 10.
	EXPECT_EQ(r.messages, (std::vector<message>{{"Expected identifier", folder.path("sub/bad.h"), 2, 10, 0}}));
}

TEST(CfPreprocessor, IncludeErrorsSkipTheRestOfTheLine)
{
	// "#include " takes nine columns, so the name starts at column 10. One message for 'x.h' y
	// shows that the trailing y is skipped after an error, whereas after a valid <x.h> it is
	// reported at its own column 16.
	const pp_case cases[] = {
		{"#include \"nope.h\"\n", "\n", {{"Could not open file '\"nope.h\"'", F, 1, 10, 0}}},
		{"#include 'x.h' y\n", "\n", {{"Invalid or incomplete string", F, 1, 10, 0}}},
		{"#include \"x.h\n", "\n", {{"Invalid or incomplete string", F, 1, 10, 0}}},
		{"#include x.h\n", "\n", {{"Expected string", F, 1, 10, 0}}},
		{"#include <x.h> y\n", "\n", {{"Unexpected token after preprocessor, expected newline", F, 1, 16, 0}}},
	};

	expect_cases(cases);
}

TEST(CfPreprocessor, IncludeCyclesAreReportedInsteadOfRecursing)
{
	temp_folder folder;
	folder.write("self.h", "s\n#include \"self.h\"\n");
	folder.write("a.h", "a\n#include \"b.h\"\n");
	folder.write("b.h", "b\n#include \"a.h\"\n");

	result r = preprocess("#include \"self.h\"\n", folder.path("main.effect"));
	// The refused include still leaves its newline: "s" and its line end, then one newline from
	// self.h and one from the top text.
	EXPECT_EQ(r.output, "s\n\n\n");
	EXPECT_EQ(r.messages,
		  (std::vector<message>{{"Recursive include of file '\"self.h\"'", folder.path("self.h"), 2, 10, 0}}));

	r = preprocess("#include \"a.h\"\n", folder.path("main.effect"));
	EXPECT_EQ(r.output, "a\nb\n\n\n\n");
	// The message names b.h, where the cycle closes, and not a.h, where it began.
	EXPECT_EQ(r.messages,
		  (std::vector<message>{{"Recursive include of file '\"a.h\"'", folder.path("b.h"), 2, 10, 0}}));

	// The top file including itself is a cycle too.
	folder.write("main.effect", "#include \"main.effect\"\n");
	r = preprocess("#include \"main.effect\"\n", folder.path("main.effect"));
	EXPECT_EQ(r.messages.size(), 1u);
}

TEST(CfPreprocessor, ResultFollowsTheLexerNotTheMessages)
{
	cf_lexer lexer;
	cf_preprocessor pp;
	error_data errors;
	cf_lexer_init(&lexer);
	cf_preprocessor_init(&pp);
	error_data_init(&errors);

	// The lexer has not lexed a text yet, so there is nothing to preprocess and the result is
	// false.
	EXPECT_FALSE(cf_preprocess(&pp, &lexer, &errors));

	cf_lexer_lex(&lexer, "#endif\nx", "f");
	EXPECT_TRUE(cf_preprocess(&pp, &lexer, &errors));
	EXPECT_EQ(errors.errors.num, 1u);
	// The token array ends with a CFTOKEN_NONE token, which readers can use as the stop mark.
	EXPECT_EQ(pp.tokens.array[pp.tokens.num - 1].type, CFTOKEN_NONE);
	// The preprocessor is freed and set up again between runs so that it starts without the tokens
	// of the first. The lexer is reused as it is.
	cf_preprocessor_free(&pp);

	cf_preprocessor_init(&pp);
	cf_lexer_lex(&lexer, "x /* open", "f");
	// The unclosed comment makes the result false, whereas the stray #endif above only added a
	// message.
	EXPECT_FALSE(cf_preprocess(&pp, &lexer, &errors));

	cf_preprocessor_free(&pp);
	cf_lexer_free(&lexer);
	error_data_free(&errors);
}

TEST(CfPreprocessor, DefinitionsCanBeAddedAndRemovedByName)
{
	cf_parser parser;
	cf_parser_init(&parser);
	ASSERT_TRUE(cf_parser_parse(&parser, "#define ONE 1\n#define TWO 2\n", "f"));
	ASSERT_EQ(parser.pp.defines.num, 2u);

	cf_preprocessor_remove_def(&parser.pp, "ONE");
	ASSERT_EQ(parser.pp.defines.num, 1u);
	// Removal closes the gap, so TWO is now at index 0. The ASSERT on the count guards this
	// access.
	EXPECT_EQ(strref_cmp(&parser.pp.defines.array[0].name.str, "TWO"), 0);
	cf_preprocessor_remove_def(&parser.pp, "MISSING");
	EXPECT_EQ(parser.pp.defines.num, 1u);
	cf_parser_free(&parser);
}
