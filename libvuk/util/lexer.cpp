// Reference comparisons, the base lexer, parse-message lists and number-text checks.
#include "lexer.h"
#include "dstr.h"

#include <cctype>

namespace {

// Compares text references, cuts a lexer's text into base tokens, turns positions into rows and
// columns, collects parse messages and checks number text. The exported comparisons are thin
// entries into two shared helpers, which settle empty sides first and then meet in one byte loop.
// Tokenising keeps its state in the lexer's offset: a caller starts the lexer with a text and asks
// for tokens until false comes back. Token texts point into the lexer's own buffer and last no
// longer than it does.
bool is_whitespace(char ch)
{
	return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool is_digit(char ch)
{
	return ch >= '0' && ch <= '9';
}

bool is_letter(char ch)
{
	return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool is_line_break_pair(const char *text)
{
	return (text[0] == '\r' && text[1] == '\n') || (text[0] == '\n' && text[1] == '\r');
}

base_token_type classify(char ch)
{
	if (is_letter(ch))
		return BASETOKEN_ALPHA;
	if (is_digit(ch))
		return BASETOKEN_DIGIT;
	if (is_whitespace(ch))
		return BASETOKEN_WHITESPACE;
	return BASETOKEN_OTHER;
}

// Bytes are compared as signed char, so those from 0x80 up count as negative and sort before
// ASCII. The step through unsigned char is needed because toupper is undefined for negative values
// other than EOF.
signed char compared_byte(char ch, bool ignore_case)
{
	if (ignore_case)
		ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
	return static_cast<signed char>(ch);
}

// Compares two texts each ending at its length or terminator; a text that ends first is smaller.
int compare_texts(const char *text1, size_t len1, const char *text2, size_t len2, bool ignore_case)
{
	// The loop needs no bound of its own, since the end checks return at the latest where the
	// shorter text ends. For "ab" against "abc", i = 2 finds the first text ended and answers -1.
	for (size_t i = 0;; i++) {
		const bool end1 = i >= len1;
		const bool end2 = i >= len2 || !text2[i];
		if (end1 && end2)
			return 0;
		if (end1)
			return -1;
		if (end2)
			return 1;

		const signed char ch1 = compared_byte(text1[i], ignore_case);
		const signed char ch2 = compared_byte(text2[i], ignore_case);
		if (ch1 != ch2)
			return ch1 < ch2 ? -1 : 1;
	}
}

int compare_with_text(const strref *str1, const char *str2, bool ignore_case)
{
	// Settled before the loop, because an empty reference may hold a null array.
	if (strref_is_empty(str1))
		return (str2 && *str2) ? -1 : 0;
	if (!str2)
		str2 = "";
	// SIZE_MAX leaves the terminator as the one end of str2.
	return compare_texts(str1->array, str1->len, str2, SIZE_MAX, ignore_case);
}

// An empty side always answers -1 against a non-empty one, whichever side it is on.
int compare_references(const strref *str1, const strref *str2, bool ignore_case)
{
	const bool empty1 = strref_is_empty(str1);
	const bool empty2 = strref_is_empty(str2);
	if (empty1)
		return empty2 ? 0 : -1;
	if (empty2)
		return -1;
	return compare_texts(str1->array, str1->len, str2->array, str2->len, ignore_case);
}

// The sign is skipped without counting against the limit; 0 means the whole text.
const char *skip_sign(const char *str)
{
	return (*str == '+' || *str == '-') ? str + 1 : str;
}

} // namespace

extern "C" {

int strref_cmp(const struct strref *str1, const char *str2)
{
	return compare_with_text(str1, str2, false);
}

int strref_cmpi(const struct strref *str1, const char *str2)
{
	return compare_with_text(str1, str2, true);
}

int strref_cmp_strref(const struct strref *str1, const struct strref *str2)
{
	return compare_references(str1, str2, false);
}

int strref_cmpi_strref(const struct strref *str1, const struct strref *str2)
{
	return compare_references(str1, str2, true);
}

// Wants digits after an optional sign: "-12" passes, "+" and "1.5" fail. With n = 2 even "-12x"
// passes, as the two counted bytes are the digits.
bool valid_int_str(const char *str, size_t n)
{
	if (!str || !*str)
		return false;

	const size_t limit = n ? n : SIZE_MAX;
	str = skip_sign(str);
	if (!*str)
		return false;

	for (size_t i = 0; i < limit && str[i]; i++) {
		if (!is_digit(str[i]))
			return false;
	}
	return true;
}

// One pass with three flags. "1.5e-3" and "5." pass; ".5" fails because a dot needs a digit before
// it, and "1E3" fails because the exponent letter must be lower case.
bool valid_float_str(const char *str, size_t n)
{
	if (!str || !*str)
		return false;

	const size_t limit = n ? n : SIZE_MAX;
	str = skip_sign(str);

	bool digit_seen = false;
	bool dot_seen = false;
	bool exponent_seen = false;
	for (size_t i = 0; i < limit && str[i]; i++) {
		const char ch = str[i];
		if (ch == '.') {
			if (dot_seen || exponent_seen || !digit_seen)
				return false;
			dot_seen = true;
		} else if (ch == 'e') {
			if (exponent_seen || !digit_seen)
				return false;
			exponent_seen = true;
			// Clearing the flag demands new digits after the exponent, so "1e" and "1e+" end with
			// it false and are refused.
			digit_seen = false;
		} else if (ch == '+' || ch == '-') {
			if (!exponent_seen || i == 0 || str[i - 1] != 'e')
				return false;
		} else if (is_digit(ch)) {
			digit_seen = true;
		} else {
			return false;
		}
	}
	return digit_seen;
}

bool lexer_getbasetoken(struct lexer *lex, struct base_token *t, int ignore_whitespace)
{
	if (!lex->text || !lex->offset)
		return false;

	const char *offset = lex->offset;
	if (ignore_whitespace == IGNORE_WHITESPACE) {
		while (is_whitespace(*offset))
			offset++;
	}
	// Stored before the end check, so a call that fails at the end leaves the offset on the
	// terminator and a repeated call fails too.
	lex->offset = offset;
	if (!*offset)
		return false;

	const base_token_type kind = classify(*offset);
	const char *end = offset + 1;
	// Letters and digits are gathered into runs, so "ab12" gives "ab" and then "12".
	if (kind == BASETOKEN_ALPHA || kind == BASETOKEN_DIGIT) {
		while (*end && classify(*end) == kind)
			end++;
	} else if (kind == BASETOKEN_WHITESPACE && is_line_break_pair(offset)) {
		// A two-byte line break in either order is one token, while "\n\n" gives two.
		end++;
	}

	strref_set(&t->text, offset, static_cast<size_t>(end - offset));
	t->kind = kind;
	lex->offset = end;
	return true;
}

void lexer_getstroffset(const struct lexer *lex, const char *str, uint32_t *row, uint32_t *col)
{
	// A null position leaves row and col unwritten.
	if (!str)
		return;

	uint32_t current_row = 1;
	uint32_t current_column = 1;
	for (const char *position = lex->text; position && position < str; position++) {
		if (*position == '\r' || *position == '\n') {
			current_row++;
			current_column = 1;
			// The pair counts as one row: in "a\r\nb" the b is at row 2, column 1. The bound stops
			// the extra step from passing a str that points at the pair's second byte.
			if (position + 1 < str && is_line_break_pair(position))
				position++;
		} else {
			current_column++;
		}
	}
	*row = current_row;
	*col = current_column;
}

void error_data_add(struct error_data *ed, const char *file, uint32_t row, uint32_t column, const char *msg, int level)
{
	if (!ed)
		return;

	struct error_item item;
	// This copy is what error_data_free releases; the file pointer has to outlive the list.
	item.error = bstrdup(msg);
	item.file = file;
	item.row = row;
	item.column = column;
	item.level = level;
	da_push_back(ed->errors, &item);
}

char *error_data_buildstring(struct error_data *ed)
{
	struct dstr text = {};
	for (size_t i = 0; i < ed->errors.num; i++) {
		const error_item &item = ed->errors.array[i];
		dstr_catf(&text, "%s (%u, %u): %s\n", item.file ? item.file : "(null)", item.row, item.column,
			  item.error ? item.error : "(null)");
	}
	return text.array;
}

} // extern "C"
