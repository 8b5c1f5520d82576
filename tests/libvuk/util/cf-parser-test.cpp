// Cursor operations: where they leave the cursor, what they answer and which messages they record.
#include <gtest/gtest.h>

#include "libvuk/util/cf-parser.h"

#include <string>
#include <vector>

namespace {

// Moves the cursor of a cf_parser over short texts and checks the answer, the token it is left on
// and the messages recorded on the way. The fixture sets up a fresh parser for each test and frees
// it afterwards. A test calls parse() first, which puts the cursor on the first token, blank or
// not. Messages accumulate in the parser's error list, so messages() shows the whole history of
// the test in order.
class CfParser : public ::testing::Test {
      protected:
	cf_parser parser;

	void SetUp() override { cf_parser_init(&parser); }
	void TearDown() override { cf_parser_free(&parser); }

	void parse(const char *text) { ASSERT_TRUE(cf_parser_parse(&parser, text, "cursor.effect")); }

	std::string current() const { return std::string(parser.cur_token->str.array, parser.cur_token->str.len); }

	// "row:column text" per message.
	std::vector<std::string> messages() const
	{
		std::vector<std::string> out;
		for (size_t i = 0; i < parser.error_list.errors.num; i++) {
			// Level and file are left out here; AddErrorFillsTheValues checks them.
			const error_item &item = parser.error_list.errors.array[i];
			out.push_back(std::to_string(item.row) + ":" + std::to_string(item.column) + " " + item.error);
		}
		return out;
	}
};

using strings = std::vector<std::string>;

} // namespace

TEST_F(CfParser, NextTokenPassesBlanksAndReportsTheEnd)
{
	parse("a \n b");
	EXPECT_EQ(current(), "a");
	EXPECT_TRUE(cf_next_token(&parser));
	EXPECT_EQ(current(), "b");
	EXPECT_FALSE(cf_next_token(&parser));
	EXPECT_EQ(parser.cur_token->type, CFTOKEN_NONE);
	// The position is that of the end token, one column behind the "b" in the second row.
	EXPECT_EQ(messages(), (strings{"2:3 Unexpected EOF"}));
}

TEST_F(CfParser, NextTokenFromABlankOnlyPassesBlanks)
{
	parse("  x y");
	// The cursor starts on the blank, so the step ends at "x" and does not go on to "y".
	EXPECT_TRUE(cf_next_token(&parser));
	EXPECT_EQ(current(), "x");
}

TEST_F(CfParser, SkipTokenStopsAtTheEndWithoutAMessage)
{
	parse("last");
	// Unlike cf_next_token(), which records a message at the end.
	EXPECT_FALSE(cf_skip_token(&parser));
	EXPECT_TRUE(messages().empty());
}

TEST_F(CfParser, ShouldBeWithoutResumeStaysOnTheWrongToken)
{
	parse("a }");
	// The cursor moves to "}" before the comparison; without a resume token it stays there and the
	// message points at it.
	EXPECT_EQ(cf_next_token_should_be(&parser, ";", nullptr, nullptr), CF_CONTINUE);
	EXPECT_EQ(current(), "}");
	EXPECT_EQ(messages(), (strings{"1:3 Expected ';'"}));
}

TEST_F(CfParser, ShouldBeResumesAtTheGivenTokenAndRecordsThere)
{
	parse("a b c ; d");
	EXPECT_EQ(cf_next_token_should_be(&parser, "=", ";", nullptr), CF_CONTINUE);
	EXPECT_EQ(current(), ";");
	// Column 7 is the ";" where parsing resumes, not column 3, where the wrong "b" stands.
	EXPECT_EQ(messages(), (strings{"1:7 Expected '='"}));

	EXPECT_EQ(cf_next_token_should_be(&parser, "d", nullptr, nullptr), CF_OK);
}

TEST_F(CfParser, ShouldBeAnswersEofWhenTheResumeTokenNeverComes)
{
	parse("a b c");
	EXPECT_EQ(cf_next_token_should_be(&parser, "=", ";", nullptr), CF_EOF);
	// The search for the resume token ran to the end, and then the mismatch itself is not recorded
	// either.
	EXPECT_TRUE(messages().empty());

	cf_parser_free(&parser);
	cf_parser_init(&parser);
	parse("a");
	EXPECT_EQ(cf_next_token_should_be(&parser, "=", ";", nullptr), CF_EOF);
	// Here the text ends before there is a token to compare, and that does leave a message.
	EXPECT_EQ(messages(), (strings{"1:2 Unexpected EOF"}));
}

TEST_F(CfParser, SeekPassesBraceGroupsWhole)
{
	parse("a { ; } x ; y");
	EXPECT_TRUE(cf_seek_token(&parser, ";", nullptr));
	EXPECT_EQ(current(), ";");
	// Offset 10 is the second ";"; the one at offset 4 lies inside the braces.
	EXPECT_EQ(parser.cur_token->unmerged_str.array - parser.lex.base_lexer.text, 10);
}

TEST_F(CfParser, SeekPassesAResumeTokenRightBehindAClosingBrace)
{
	parse("a {b}; c ; d");
	EXPECT_TRUE(cf_go_to_token(&parser, ";", "d"));
	// The ";" at offset 5 touches the closing brace and is passed with the group, so the search
	// ends at offset 9, ahead of the "d".
	EXPECT_EQ(parser.cur_token->unmerged_str.array - parser.lex.base_lexer.text, 9);
}

TEST_F(CfParser, SeekFailsOnAnUnclosedGroup)
{
	parse("a { ; ");
	EXPECT_FALSE(cf_seek_token(&parser, ";", nullptr));
	EXPECT_TRUE(messages().empty());
}

TEST_F(CfParser, PassPairLeavesTheCursorAfterTheMatchingClose)
{
	parse("{ a { b } c } d");
	EXPECT_TRUE(cf_pass_pair(&parser, '{', '}'));
	// The inner pair is counted, so the cursor stops behind the last brace, on the blank that
	// follows it.
	EXPECT_EQ(parser.cur_token->type, CFTOKEN_SPACETAB);
	EXPECT_TRUE(cf_next_token(&parser));
	EXPECT_EQ(current(), "d");

	// Not on the opening character: nothing is passed.
	EXPECT_TRUE(cf_pass_pair(&parser, '{', '}'));
	EXPECT_EQ(current(), "d");
}

TEST_F(CfParser, PassPairFailsAtTheEnd)
{
	parse("{ a { b }");
	// Two braces open and only one closes, so the search runs to the end.
	EXPECT_FALSE(cf_pass_pair(&parser, '{', '}'));
	EXPECT_EQ(parser.cur_token->type, CFTOKEN_NONE);
	// On the end token the answer is still false, whereas on any other non-opening token, as with
	// "d" above, it is true.
	EXPECT_FALSE(cf_pass_pair(&parser, '{', '}'));
}

TEST_F(CfParser, LookAheadDoesNotMove)
{
	parse("a b");
	cf_token next;
	EXPECT_TRUE(cf_look_ahead(&parser, &next));
	EXPECT_EQ(std::string(next.str.array, next.str.len), "b");
	EXPECT_EQ(current(), "a");

	cf_next_token(&parser);
	EXPECT_FALSE(cf_look_ahead(&parser, &next));
	EXPECT_EQ(current(), "b");
	// The message points at "b", the token under the cursor, since looking ahead did not move it.
	EXPECT_EQ(messages(), (strings{"1:3 Unexpected EOF"}));
}

TEST_F(CfParser, ExpectTokenKindResumesOrReportsTheEnd)
{
	parse("5 x ; y");
	// Tests the current token without stepping first. The message is recorded at the "5" before
	// the cursor goes on to ";".
	EXPECT_EQ(cf_expect_token_kind(&parser, CFTOKEN_NAME, "name", ";"), CF_CONTINUE);
	EXPECT_EQ(current(), ";");
	EXPECT_EQ(cf_expect_token_kind(&parser, CFTOKEN_OTHER, "other", nullptr), CF_OK);
	EXPECT_EQ(cf_expect_token_kind(&parser, CFTOKEN_NUM, "number", nullptr), CF_CONTINUE);
	// The cursor already stands on ";", but the search starts behind it and finds no other, so
	// both a mismatch and the end are recorded.
	EXPECT_EQ(cf_expect_token_kind(&parser, CFTOKEN_NUM, "number", ";"), CF_EOF);
	EXPECT_EQ(messages(), (strings{"1:1 Expected 'name'", "1:5 Expected 'number'", "1:5 Expected 'number'",
				       "1:8 Unexpected EOF"}));
}

TEST_F(CfParser, ExpectNameCopiesTheName)
{
	parse("float value 3");
	char *name = nullptr;
	// Steps to the next token before testing it, so "value" is taken and not "float".
	EXPECT_EQ(cf_expect_name(&parser, &name, "name", nullptr), CF_OK);
	EXPECT_STREQ(name, "value");
	// The name is a copy that the caller must free.
	bfree(name);

	name = nullptr;
	EXPECT_EQ(cf_expect_name(&parser, &name, "type name", nullptr), CF_CONTINUE);
	// A failed call leaves the pointer alone, so there is nothing to free.
	EXPECT_EQ(name, nullptr);
	EXPECT_EQ(cf_expect_name(&parser, &name, "name", nullptr), CF_EOF);
	EXPECT_EQ(messages(), (strings{"1:13 Expected 'type name'", "1:14 Unexpected EOF"}));
}

TEST_F(CfParser, AddErrorFillsTheValues)
{
	parse("x");
	cf_adderror(&parser, "'$1' and '$2' then $3", LEX_WARNING, "a", "b", "c");
	cf_adderror(&parser, "plain $1", LEX_ERROR, nullptr, nullptr, nullptr);
	// A null value leaves its placeholder in the text as it stands.
	EXPECT_EQ(messages(), (strings{"1:1 'a' and 'b' then c", "1:1 plain $1"}));
	EXPECT_EQ(parser.error_list.errors.array[0].level, LEX_WARNING);
	EXPECT_STREQ(parser.error_list.errors.array[0].file, "cursor.effect");
	EXPECT_TRUE(error_data_has_errors(&parser.error_list));
}

TEST_F(CfParser, DupTokenOfTheEndIsNull)
{
	parse("x");
	cf_skip_token(&parser);
	// A non-null start value, never dereferenced, shows that null is really written.
	char *text = reinterpret_cast<char *>(1);
	cf_dup_token(&parser, &text);
	EXPECT_EQ(text, nullptr);
	// The end token has an empty text, so it compares equal to "".
	EXPECT_TRUE(cf_token_is(&parser, ""));
}
