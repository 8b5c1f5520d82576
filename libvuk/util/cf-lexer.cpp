// Cuts C-like text into tokens, and turns quoted C literals into plain strings.
#include "cf-lexer.h"

#include <cstring>

namespace {

// Cuts text into typed tokens, keeping for each a cleaned text and the extent it was read from.
// cf_lexer_lex drives token_reader, which picks a comment, string or plain reader by the first
// bytes; these copy into one output buffer through a shared write offset and return the new input
// position. Neighbouring blank tokens are merged as the list grows, and the include check looks
// back at that list, so reading and appending must alternate. Separately, cf_literal_to_str
// resolves the escapes of a quoted literal.
bool is_name_start(char ch)
{
	return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}

bool is_decimal_digit(char ch)
{
	return ch >= '0' && ch <= '9';
}

bool is_line_break(char ch)
{
	return ch == '\r' || ch == '\n';
}

bool is_blank(char ch)
{
	return ch == ' ' || ch == '\t';
}

// Length of a line break at pos: CR LF and LF CR count as one.
size_t line_break_length(const char *pos)
{
	if (!is_line_break(pos[0]))
		return 0;
	if (is_line_break(pos[1]) && pos[1] != pos[0])
		return 2;
	return 1;
}

// A backslash directly before a line break joins two lines; answers the bytes it covers.
size_t continuation_length(const char *pos)
{
	if (pos[0] != '\\')
		return 0;
	size_t length = line_break_length(pos + 1);
	return length ? length + 1 : 0;
}

const char *skip_continuations(const char *pos)
{
	size_t length;
	while ((length = continuation_length(pos)) != 0)
		pos += length;
	return pos;
}

// A base piece of text: a run of letters (underscore included) or digits, else one byte or line
// break.
size_t base_length(const char *pos)
{
	const char *end = pos;
	if (is_name_start(*pos)) {
		while (is_name_start(*end))
			end++;
	} else if (is_decimal_digit(*pos)) {
		while (is_decimal_digit(*end))
			end++;
	} else {
		size_t length = line_break_length(pos);
		return length ? length : 1;
	}
	return static_cast<size_t>(end - pos);
}

bool token_is(const cf_token &token, const char *text)
{
	return strref_cmp(&token.str, text) == 0;
}

// '#', an optional blank, "include" or "import", an optional blank, from the start of a line.
bool on_include_line(const cf_lexer *lex)
{
	size_t i = lex->tokens.num;
	const cf_token *tokens = lex->tokens.array;

	// One step back is enough, as cf_lexer_lex has already merged adjacent blanks and comments
	// into one token.
	if (i && tokens[i - 1].type == CFTOKEN_SPACETAB)
		i--;
	if (!i || tokens[i - 1].type != CFTOKEN_NAME ||
	    (!token_is(tokens[i - 1], "include") && !token_is(tokens[i - 1], "import")))
		return false;
	i--;
	if (i && tokens[i - 1].type == CFTOKEN_SPACETAB)
		i--;
	if (!i || !token_is(tokens[i - 1], "#"))
		return false;
	i--;
	return i == 0 || tokens[i - 1].type == CFTOKEN_NEWLINE;
}

class token_reader {
      public:
	token_reader(cf_lexer *lex) : lex(lex) {}

	// Reads the next token; false at the end of the text.
	bool read(cf_token &token)
	{
		const char *pos = skip_continuations(lex->base_lexer.offset);
		lex->base_lexer.offset = pos;
		if (!*pos)
			return false;

		token.lex = lex;
		token.str.array = lex->write_offset;
		token.str.len = 0;
		token.unmerged_str.array = pos;

		// A continuation may split the two characters of a comment opener, so it is looked past
		// before deciding.
		const char *after_slash = skip_continuations(pos + 1);
		if (*pos == '/' && (*after_slash == '/' || *after_slash == '*'))
			pos = read_comment(token, after_slash);
		else if (*pos == '"' || *pos == '\'')
			pos = read_string(token, pos, *pos, !on_include_line(lex));
		else if (*pos == '<' && on_include_line(lex))
			pos = read_string(token, pos, '>', false);
		else
			pos = read_plain(token, pos);

		token.unmerged_str.len = static_cast<size_t>(pos - token.unmerged_str.array);
		lex->base_lexer.offset = pos;
		return true;
	}

      private:
	cf_lexer *lex;

	// A token writes no more bytes than it consumed, so the buffer of input length plus one also
	// has room for this terminator.
	void write(cf_token &token, const char *bytes, size_t count)
	{
		memcpy(lex->write_offset, bytes, count);
		lex->write_offset += count;
		*lex->write_offset = 0;
		token.str.len += count;
	}

	const char *read_comment(cf_token &token, const char *kind)
	{
		const char *pos = kind + 1;

		if (*kind == '/') {
			// The line break is left unread and still becomes a newline token; a continuation
			// carries the comment onto the next line.
			while (*pos) {
				size_t length = continuation_length(pos);
				if (length)
					pos += length;
				else if (is_line_break(*pos))
					break;
				else
					pos++;
			}
		} else {
			// Counts as open until the closing mark is found. The search starts after the opener's
			// star, so that star cannot serve in the closer.
			lex->unexpected_eof = true;
			const char *close = strstr(pos, "*/");
			if (close) {
				pos = close + 2;
				lex->unexpected_eof = false;
			} else {
				pos += strlen(pos);
			}
		}

		write(token, " ", 1);
		token.type = CFTOKEN_SPACETAB;
		return pos;
	}

	// The token keeps its quotes. A line break ends an unclosed string without being consumed, and
	// the type is still CFTOKEN_STRING. With escapes on, a backslash keeps the next byte from
	// closing the string; on include lines they are off, so backslashes in a path are plain
	// characters.
	const char *read_string(cf_token &token, const char *pos, char close, bool escapes)
	{
		const char *start = pos++;
		bool escaped = false;

		while (*pos && !is_line_break(*pos)) {
			char ch = *pos++;
			if (escaped) {
				escaped = false;
			} else if (ch == close) {
				break;
			} else if (escapes && ch == '\\') {
				escaped = true;
			}
		}

		write(token, start, static_cast<size_t>(pos - start));
		token.type = CFTOKEN_STRING;
		return pos;
	}

	const char *read_plain(cf_token &token, const char *pos)
	{
		size_t length = base_length(pos);
		char first = *pos;

		if (is_name_start(first))
			token.type = CFTOKEN_NAME;
		else if (is_decimal_digit(first))
			token.type = CFTOKEN_NUM;
		else if (is_line_break(first))
			token.type = CFTOKEN_NEWLINE;
		else if (is_blank(first))
			token.type = CFTOKEN_SPACETAB;
		else
			token.type = CFTOKEN_OTHER;

		write(token, pos, length);
		pos += length;

		if (token.type == CFTOKEN_NEWLINE)
			return pos;

		// Pieces are joined across continuations, which drop out of the cleaned text: 1, a dot, 0
		// and f give 1.0f. When the next piece does not join, the position stays before any
		// continuation and the next read skips it.
		for (;;) {
			const char *next = skip_continuations(pos);
			if (!*next || !joins(token, *next))
				return pos;
			// joins lets a CFTOKEN_OTHER grow only when it is a lone dot before a digit, so .5
			// becomes a number.
			if (token.type == CFTOKEN_OTHER)
				token.type = CFTOKEN_NUM;
			length = base_length(next);
			write(token, next, length);
			pos = next + length;
		}
	}

	static bool joins(const cf_token &token, char next)
	{
		switch (token.type) {
		case CFTOKEN_NAME:
			return is_name_start(next) || is_decimal_digit(next);
		case CFTOKEN_NUM:
			return is_name_start(next) || is_decimal_digit(next) || next == '.';
		case CFTOKEN_SPACETAB:
			return is_blank(next);
		case CFTOKEN_OTHER:
			return is_decimal_digit(next) && token.str.len == 1 && *token.str.array == '.';
		default:
			return false;
		}
	}
};

bool starts_blank(const strref &str)
{
	return str.len && is_blank(*str.array);
}

int hex_value(char ch)
{
	if (ch >= '0' && ch <= '9')
		return ch - '0';
	if (ch >= 'a' && ch <= 'f')
		return ch - 'a' + 10;
	if (ch >= 'A' && ch <= 'F')
		return ch - 'A' + 10;
	return -1;
}

char control_code(char ch)
{
	switch (ch) {
	case '"':
	case '\'':
	case '?':
	case '\\':
		return ch;
	case 'a':
		return '\a';
	case 'b':
		return '\b';
	case 'f':
		return '\f';
	case 'n':
		return '\n';
	case 'r':
		return '\r';
	case 't':
		return '\t';
	case 'v':
		return '\v';
	default:
		return 0;
	}
}

} // namespace

extern "C" {

void cf_lexer_init(struct cf_lexer *lex)
{
	lex->file = nullptr;
	lexer_init(&lex->base_lexer);
	lex->reformatted = nullptr;
	lex->write_offset = nullptr;
	da_init(lex->tokens);
	lex->unexpected_eof = false;
}

void cf_lexer_free(struct cf_lexer *lex)
{
	bfree(lex->file);
	lexer_free(&lex->base_lexer);
	bfree(lex->reformatted);
	da_free(lex->tokens);
	cf_lexer_init(lex);
}

bool cf_lexer_lex(struct cf_lexer *lex, const char *str, const char *file)
{
	// Drops the previous run, so str and file must not point into this lexer.
	cf_lexer_free(lex);
	if (!str || !*str)
		return false;

	if (file)
		lex->file = bstrdup(file);
	lexer_start(&lex->base_lexer, str);
	// Allocated once at full size: tokens point into this buffer, so moving it later would leave
	// them dangling.
	lex->reformatted = static_cast<char *>(bzalloc(strlen(str) + 1));
	lex->write_offset = lex->reformatted;

	token_reader reader(lex);
	cf_token token;
	while (reader.read(token)) {
		if (lex->tokens.num) {
			cf_token &last = lex->tokens.array[lex->tokens.num - 1];
			// This tests the cleaned text, where a comment is a space, so blank, comment, blank
			// ends as one token.
			if (starts_blank(last.str) && starts_blank(token.str)) {
				strref_add(&last.str, &token.str);
				strref_add(&last.unmerged_str, &token.unmerged_str);
				continue;
			}
		}
		da_push_back(lex->tokens, &token);
	}

	// The end token sits where reading stopped, which gives end-of-text messages a position.
	token.lex = lex;
	strref_set(&token.str, lex->write_offset, 0);
	strref_set(&token.unmerged_str, lex->base_lexer.offset, 0);
	token.type = CFTOKEN_NONE;
	da_push_back(lex->tokens, &token);

	return !lex->unexpected_eof;
}

char *cf_literal_to_str(const char *literal, size_t len)
{
	if (!literal)
		return nullptr;
	if (!len)
		len = strlen(literal);
	if (len < 2)
		return nullptr;

	char quote = literal[0];
	if ((quote != '"' && quote != '\'') || literal[len - 1] != quote)
		return nullptr;

	// len counts both quotes and no escape writes more than it reads, so len - 2 bytes plus the
	// terminator are enough.
	char *result = static_cast<char *>(bzalloc(len - 1));
	char *out = result;
	const char *pos = literal + 1;
	const char *end = literal + len - 1;

	while (pos < end) {
		if (*pos != '\\' || pos + 1 == end) {
			*out++ = *pos++;
			continue;
		}

		char next = pos[1];
		if (control_code(next)) {
			*out++ = control_code(next);
			pos += 2;
		} else if (next == '0') {
			// An escaped 0 ends the result here, whatever follows it in the literal.
			break;
		} else if (next == 'x' || next == 'X') {
			// Exactly two hex digits are taken: \x41 gives 4 * 16 + 1 = 65, the letter A.
			int high = pos + 2 < end ? hex_value(pos[2]) : -1;
			int low = pos + 3 < end ? hex_value(pos[3]) : -1;
			if (high < 0 || low < 0) {
				// Incomplete: keep the characters as written.
				*out++ = *pos++;
				continue;
			}
			*out++ = static_cast<char>(high * 16 + low);
			pos += 4;
		} else if (next >= '1' && next <= '7') {
			int value = 0;
			int digits = 0;
			pos++;
			// Takes up to three octal digits: \101 gives 65, and \777 gives 511, which the mask
			// cuts to 255.
			while (pos < end && digits < 3 && *pos >= '0' && *pos <= '7') {
				value = value * 8 + (*pos++ - '0');
				digits++;
			}
			*out++ = static_cast<char>(value & 0xFF);
		} else if (is_decimal_digit(next)) {
			*out++ = *pos++;
		} else {
			// An unknown escape is dropped whole, backslash and character.
			pos += 2;
		}
	}

	return result;
}

} // extern "C"
