// The C-like preprocessor: includes, definitions with and without parameters, and
// conditional blocks. Bad directives are recorded and skipped, so one pass reports every problem.
#include "cf-lexer.h"

#include "dstr.h"
#include "platform.h"

#include <cstring>

namespace {

using token_list = decltype(cf_preprocessor::tokens);

// Files being included, innermost first: a file met again here would include itself forever.
struct include_frame {
	// Borrowed, not owned: frames sit on the stack of include_file and cf_preprocess, and the path
	// outlives the frame that points to it.
	const char *path;
	const include_frame *outer;
};

// Definitions being expanded, innermost first: a name met again here is kept as it is.
struct expansion_frame {
	// Points into pp->defines.array. It stays valid during an expansion because only directives
	// change that array, and directives run from process(), not from expand().
	const cf_def *def;
	const expansion_frame *outer;
};

// One argument of a macro call: the parameter's name token from the definition, and the argument's
// tokens, already expanded once and closed by a CFTOKEN_NONE.
struct macro_param {
	cf_token name;
	token_list tokens;
};

typedef DARRAY(macro_param) param_table;

// Tokens hold a pointer to their text and no copy, so the text of made-up spaces needs static
// storage.
const char blank_text[] = " ";

bool is_blank_token(const cf_token *token)
{
	return token->type == CFTOKEN_SPACETAB;
}

bool token_is(const cf_token *token, const char *text)
{
	return strref_cmp(&token->str, text) == 0;
}

// The length test comes first, so memcmp is not called for two empty names, whose pointers may be
// null.
bool same_text(const strref &a, const strref &b)
{
	return a.len == b.len && (a.len == 0 || memcmp(a.array, b.array, a.len) == 0);
}

// The token's text is not terminated at its end, so it is copied before use as a C string; the
// caller frees it with bfree.
char *copy_token_text(const cf_token *token)
{
	return bstrdup_n(token->str.array, token->str.len);
}

// A space token at the place of `at`, keeping the expanded text from running into its neighbours.
cf_token blank_token(const cf_token *at)
{
	cf_token token = *at;
	// Only text and type are replaced; lex and unmerged_str stay those of `at`, so an error
	// reported on this token still shows a place in the source.
	strref_set(&token.str, blank_text, 1);
	token.type = CFTOKEN_SPACETAB;
	return token;
}

// An end marker of zero length. The loops over bodies and arguments have no other bound, so each
// such list must contain one.
cf_token none_token(const cf_token *at)
{
	cf_token token = *at;
	strref_set(&token.str, at->str.array, 0);
	token.type = CFTOKEN_NONE;
	return token;
}

void add_error(cf_preprocessor *pp, const cf_token *token, const char *message, const char *value, int level)
{
	uint32_t row = 0;
	uint32_t column = 0;
	const char *file = nullptr;

	// Without a token or its lexer the message is still recorded, with a null file and row and
	// column 0. The offset comes from unmerged_str because the str of a blank_token points to
	// blank_text, outside the lexer's text.
	if (token && token->lex) {
		file = token->lex->file;
		lexer_getstroffset(&token->lex->base_lexer, token->unmerged_str.array, &row, &column);
	}

	dstr text;
	dstr_init(&text);
	dstr_safe_printf(&text, message, value, nullptr, nullptr, nullptr);
	error_data_add(pp->ed, file, row, column, text.array, level);
	dstr_free(&text);
}

// Puts the text of `value` in place of $1, while `token` decides the position; they may be the
// same token.
void add_error_token(cf_preprocessor *pp, const cf_token *token, const char *message, const cf_token *value,
		     int level = LEX_ERROR)
{
	char *text = copy_token_text(value);
	add_error(pp, token, message, text, level);
	bfree(text);
}

// Stops at a newline too, since only CFTOKEN_SPACETAB is passed: a directive cannot continue on
// the next line through this.
cf_token *skip_blanks(cf_token *token)
{
	while (is_blank_token(token))
		token++;
	return token;
}

// Leaves the cursor on the newline, not after it, so process() sees it and recognises a directive
// at the start of the next line.
cf_token *skip_line(cf_token *token)
{
	while (token->type != CFTOKEN_NEWLINE && token->type != CFTOKEN_NONE)
		token++;
	return token;
}

// A linear search. At most one entry can match, because cf_preprocessor_add_def replaces an entry
// of the same name instead of adding a second.
size_t find_def(const cf_preprocessor *pp, const strref &name)
{
	for (size_t i = 0; i < pp->defines.num; i++) {
		if (same_text(pp->defines.array[i].name.str, name))
			return i;
	}
	return darray_invalid_index;
}

// Stops endless expansion. With A defined as B and B as A, A expands to B, B to A, and that A,
// found in the chain, goes to the output as it is.
bool being_expanded(const expansion_frame *frame, const cf_def *def)
{
	for (; frame; frame = frame->outer) {
		if (frame->def == def)
			return true;
	}
	return false;
}

// The table is null for text outside a macro body, and empty for a definition without parameters;
// both answer null.
const macro_param *find_param(const param_table *table, const cf_token *name)
{
	if (!table)
		return nullptr;
	for (size_t i = 0; i < table->num; i++) {
		if (same_text(table->array[i].name.str, name->str))
			return &table->array[i];
	}
	return nullptr;
}

void free_params(param_table &table)
{
	for (size_t i = 0; i < table.num; i++)
		da_free(table.array[i].tokens);
	da_free(table);
}

// Walks token lists with a cursor passed by reference, so nested calls for conditional blocks and
// macro arguments continue where the caller stopped. Output, definitions and the ignore flag live
// in pp and are shared by all nesting levels, includes among them.
class preprocessor {
      public:
	explicit preprocessor(cf_preprocessor *pp) : pp(pp) {}

	// Runs the directives of a token list and expands the rest into the output.
	// Inside a conditional block it stops at the #else or #endif that closes it and answers
	// true. A conditional block starts in the middle of its directive's line.
	bool process(cf_token *&cur, bool if_block, const include_frame *includes, bool line_start = true)
	{

		while (cur->type != CFTOKEN_NONE) {
			// line_start stays true over leading blanks and falls at the first other token, so an
			// indented '#' opens a directive while one later in the line is ordinary text.
			if (line_start && cur->type != CFTOKEN_SPACETAB && cur->type != CFTOKEN_NEWLINE) {
				line_start = false;
				if (cur->str.len && *cur->str.array == '#') {
					// On true the cursor is still on the name "else" or "endif", which
					// conditional() reads to tell the two apart.
					if (directive(cur, if_block, includes))
						return true;
					// The cursor now rests on the newline or the end. The next round passes the
					// newline through expand() and sets line_start again.
					expect_line_end(cur);
					continue;
				}
			}
			if (cur->type == CFTOKEN_NEWLINE)
				line_start = true;
			expand(&pp->tokens, cur, nullptr, nullptr, nullptr);
		}
		return false;
	}

      private:
	cf_preprocessor *pp;

	void expect_line_end(cf_token *&cur)
	{
		cur = skip_blanks(cur);
		if (cur->type != CFTOKEN_NEWLINE && cur->type != CFTOKEN_NONE) {
			add_error(pp, cur, "Unexpected token after preprocessor, expected newline", nullptr, LEX_ERROR);
			cur = skip_line(cur);
		}
	}

	// cur is on the '#'. Answers true when the directive closes the conditional block being
	// processed.
	bool directive(cf_token *&cur, bool if_block, const include_frame *includes)
	{
		cur = skip_blanks(cur + 1);
		// A '#' with no name after it does nothing here; expect_line_end then reports whatever
		// else stands on the line.
		if (cur->type != CFTOKEN_NAME)
			return false;

		if (token_is(cur, "include")) {
			include(cur, includes);
		} else if (token_is(cur, "define")) {
			define(cur);
		} else if (token_is(cur, "undef")) {
			undef(cur);
		} else if (token_is(cur, "ifdef")) {
			conditional(cur, true, includes);
		} else if (token_is(cur, "ifndef")) {
			conditional(cur, false, includes);
		} else if (token_is(cur, "else") || token_is(cur, "endif")) {
			// Not consumed: the conditional() call that started this block moves past it.
			if (if_block)
				return true;
			add_error_token(pp, cur, "#$1 outside of #if/#ifdef/#ifndef block", cur);
			cur++;
		} else {
			// Other directive names are passed over without effect, and anything after them on the
			// line is left to expect_line_end.
			cur++;
		}
		return false;
	}

	// cur is on the directive name; answers the name token after it, or null after recording an
	// error.
	cf_token *expect_name(cf_token *&cur)
	{
		cur = skip_blanks(cur + 1);
		if (cur->type != CFTOKEN_NAME) {
			add_error(pp, cur, "Expected $1", "identifier", LEX_ERROR);
			cur = skip_line(cur);
			return nullptr;
		}
		return cur;
	}

	void include(cf_token *&cur, const include_frame *includes)
	{
		// In a block that is switched off the file is not even opened, so its absence there is no
		// error.
		if (pp->ignore_state) {
			cur = skip_line(cur);
			return;
		}

		cur = skip_blanks(cur + 1);
		if (cur->type != CFTOKEN_STRING) {
			add_error(pp, cur, "Expected $1", "string", LEX_ERROR);
			cur = skip_line(cur);
			return;
		}

		cf_token *name = cur;
		const char *text = name->str.array;
		size_t len = name->str.len;
		// An include in angle brackets is accepted and passed over; no file is read for it.
		if (*text == '<') {
			cur++;
			return;
		}
		// The length test matters for a lone quote, which is its own last character.
		if (*text != '"' || len < 2 || text[len - 1] != '"') {
			add_error(pp, name, "Invalid or incomplete string", nullptr, LEX_ERROR);
			cur = skip_line(cur);
			return;
		}

		dstr path;
		dstr_init(&path);
		// Paths are relative to the directory of the top file, also for includes inside included
		// files. With top file "fx/main.effect", the name "lib/a.h" gives "fx/lib/a.h"; without a
		// slash in the top file's path, the name is used alone.
		const char *top_file = pp->lex->file;
		const char *slash = top_file ? strrchr(top_file, '/') : nullptr;
		if (slash)
			dstr_ncopy(&path, top_file, static_cast<size_t>(slash - top_file) + 1);
		dstr_ncat(&path, text + 1, len - 2);

		include_file(name, path.array ? path.array : "", includes);
		dstr_free(&path);
		cur++;
	}

	void include_file(const cf_token *name, const char *path, const include_frame *includes)
	{
		// Only files still open in this chain are refused. Including the same file twice one after
		// the other is allowed, and its text is then output twice. Paths are compared as text.
		for (const include_frame *frame = includes; frame; frame = frame->outer) {
			if (strcmp(frame->path, path) == 0) {
				add_error_token(pp, name, "Recursive include of file '$1'", name);
				return;
			}
		}

		include_frame frame = {path, includes};

		// A file lexed before is not read again, but its directives run anew under the definitions
		// of this moment, so include guards take effect.
		for (size_t i = 0; i < pp->dependencies.num; i++) {
			cf_lexer *dependency = pp->dependencies.array[i];
			if (dependency->file && strcmp(dependency->file, path) == 0) {
				process_lexer(dependency, &frame);
				return;
			}
		}

		FILE *file = os_fopen(path, "rb");
		if (!file) {
			add_error_token(pp, name, "Could not open file '$1'", name);
			return;
		}
		char *text = nullptr;
		os_fread_utf8(file, &text);
		fclose(file);

		// Allocated one by one, with only pointers in the array: growth of dependencies during
		// nested includes does not move a lexer. cf_preprocessor_free releases them.
		cf_lexer *dependency = static_cast<cf_lexer *>(bmalloc(sizeof(cf_lexer)));
		cf_lexer_init(dependency);
		cf_lexer_lex(dependency, text, path);
		bfree(text);

		// Added to the list after processing, so a file it includes comes before it in
		// dependencies.
		process_lexer(dependency, &frame);
		da_push_back(pp->dependencies, &dependency);
	}

	void process_lexer(cf_lexer *lex, const include_frame *includes)
	{
		if (!lex->tokens.num)
			return;
		cf_token *cur = lex->tokens.array;
		// With if_block false, an #else or #endif in the included file cannot close a block of the
		// including one; it is reported instead.
		process(cur, false, includes);
	}

	// The defined name of #define and #undef; null when the line is skipped.
	cf_token *definition_name(cf_token *&cur)
	{
		if (pp->ignore_state) {
			cur = skip_line(cur);
			return nullptr;
		}
		return expect_name(cur);
	}

	void define(cf_token *&cur)
	{
		cf_token *name = definition_name(cur);
		if (!name)
			return;

		cf_def def;
		cf_def_init(&def);
		def.name = *name;
		cur++;

		cf_token *after = skip_blanks(cur);
		if (token_is(after, "(")) {
			def.macro = true;
			cur = after;
			// A bad parameter list drops the whole definition, so later uses of the name stay
			// unexpanded.
			if (!read_params(cur, def)) {
				cf_def_free(&def);
				cur = skip_line(cur);
				return;
			}
		}

		// The body begins with a blank and expand_def reads it up to the CFTOKEN_NONE. For
		// "#define N 4" that is blank, blank, "4": the second blank is the one written after the
		// name.
		cf_token blank = blank_token(name);
		da_push_back(def.tokens, &blank);
		while (cur->type != CFTOKEN_NEWLINE && cur->type != CFTOKEN_NONE)
			da_push_back(def.tokens, cur++);
		cf_token end = none_token(cur);
		da_push_back(def.tokens, &end);
		da_push_back(def.tokens, &blank);

		// The arrays of def now belong to pp->defines, so def is not freed here.
		cf_preprocessor_add_def(pp, &def);
	}

	// cur is on '('; leaves it after ')'.
	bool read_params(cf_token *&cur, cf_def &def)
	{
		for (;;) {
			// Each round steps over '(' or ','. For "(a, b)" the first round stores a and stops at
			// the comma, the second stores b and ends after ')'. An empty "()" is therefore an
			// error.
			cur = skip_blanks(cur + 1);
			if (cur->type != CFTOKEN_NAME) {
				add_error(pp, cur, "Expected $1", "identifier", LEX_ERROR);
				return false;
			}
			da_push_back(def.params, cur);

			cur = skip_blanks(cur + 1);
			if (token_is(cur, ")")) {
				cur++;
				return true;
			}
			if (!token_is(cur, ",")) {
				add_error(pp, cur, "Expected $1", "',' or ')'", LEX_ERROR);
				return false;
			}
		}
	}

	void undef(cf_token *&cur)
	{
		cf_token *name = definition_name(cur);
		if (!name)
			return;

		// Undefining an unknown name is silently accepted.
		size_t index = find_def(pp, name->str);
		if (index != darray_invalid_index) {
			cf_def_free(&pp->defines.array[index]);
			da_erase(pp->defines, index);
		}
		cur++;
	}

	void conditional(cf_token *&cur, bool want_defined, const include_frame *includes)
	{
		cf_token *name = expect_name(cur);
		if (!name)
			return;
		cur++;
		if (cur->type == CFTOKEN_NONE)
			return;

		bool defined = find_def(pp, name->str) != darray_invalid_index;
		bool condition = defined == want_defined;
		bool outer_ignore = pp->ignore_state;

		// An outer block that is switched off wins: inside it both branches stay ignored, whatever
		// the condition. Nested blocks are still walked there, so that their #endif is matched to
		// them.
		pp->ignore_state = outer_ignore || !condition;
		bool closed = process(cur, true, includes, false);

		// With A undefined, "#ifdef A" ignores the first branch; #else turns condition to true and
		// the second branch is output, unless outer_ignore holds.
		while (closed && token_is(cur, "else")) {
			cur++;
			condition = !condition;
			pp->ignore_state = outer_ignore || !condition;
			closed = process(cur, true, includes, false);
		}
		// Restored before the error return as well, so an unclosed block does not change the state
		// for its caller.
		pp->ignore_state = outer_ignore;

		if (!closed) {
			add_error(pp, cur, "Unexpected end of file before #endif", nullptr, LEX_ERROR);
			return;
		}
		cur++;
	}

	// The expansion step for the token at cur, which it leaves behind.
	void expand(token_list *dst, cf_token *&cur, const param_table *table, const cf_token *base,
		    const expansion_frame *expanding)
	{
		// Advanced first, so that for a macro name the cursor is already where collect_args looks
		// for '('.
		cf_token *token = cur++;

		if (pp->ignore_state)
			return;

		if (token->type == CFTOKEN_NAME) {
			if (const macro_param *param = find_param(table, token)) {
				// The argument was expanded where the call stood, so it is walked without a
				// parameter table: a name in it that equals a parameter of this macro is not
				// replaced again.
				cf_token *arg = param->tokens.array;
				while (arg->type != CFTOKEN_NONE)
					expand(dst, arg, nullptr, base, expanding);
				return;
			}

			size_t index = find_def(pp, token->str);
			const cf_def *def = index != darray_invalid_index ? &pp->defines.array[index] : nullptr;
			if (def && !being_expanded(expanding, def)) {
				// base stays the outermost name in the source text, so blanks made inside nested
				// expansions carry its position.
				expand_def(dst, cur, def, table, base ? base : token, expanding);
				return;
			}
		}

		da_push_back(*dst, token);
	}

	void expand_def(token_list *dst, cf_token *&cur, const cf_def *def, const param_table *table,
			const cf_token *base, const expansion_frame *expanding)
	{
		param_table args;
		da_init(args);
		// Collected before the frame below exists, so in F(F(1)) the inner F is expanded too.
		if (def->macro)
			collect_args(cur, def, args, table, base, expanding);

		expansion_frame frame = {def, expanding};
		cf_token *body = def->tokens.array;
		while (body->type != CFTOKEN_NONE)
			expand(dst, body, &args, base, &frame);

		free_params(args);
	}

	void collect_args(cf_token *&cur, const cf_def *def, param_table &args, const param_table *table,
			  const cf_token *base, const expansion_frame *expanding)
	{
		// The '(' must be the very next token; a blank in between is not skipped.
		if (!token_is(cur, "(")) {
			add_error(pp, cur, "Expected $1", "'('", LEX_ERROR);
			return;
		}
		cur++;

		size_t count = 0;
		for (;;) {
			macro_param arg;
			da_init(arg.tokens);
			cf_token blank = blank_token(base);
			da_push_back(arg.tokens, &blank);

			int depth = 0;
			// Commas and parentheses count only at depth 0: F((a,b),c) has the two arguments
			// "(a,b)" and "c". Each token is expanded on the way, with the caller's parameters.
			while (cur->type != CFTOKEN_NONE) {
				if (depth == 0 && (token_is(cur, ",") || token_is(cur, ")")))
					break;
				if (token_is(cur, "("))
					depth++;
				else if (token_is(cur, ")"))
					depth--;
				expand(&arg.tokens, cur, table, base, expanding);
			}
			if (cur->type == CFTOKEN_NONE)
				add_error(pp, cur, "Unexpected end of file", nullptr, LEX_ERROR);

			cf_token end = none_token(base);
			da_push_back(arg.tokens, &blank);
			da_push_back(arg.tokens, &end);
			count++;

			// Surplus arguments are read and freed, yet counted, so the cursor still reaches the
			// closing ')' and the mismatch is reported below.
			if (args.num < def->params.num) {
				arg.name = def->params.array[args.num];
				da_push_back(args, &arg);
			} else {
				da_free(arg.tokens);
			}

			if (token_is(cur, ",")) {
				cur++;
				continue;
			}
			if (!token_is(cur, ")")) {
				add_error(pp, cur, "Expected $1", "',' or ')'", LEX_ERROR);
				return;
			}
			break;
		}

		if (count != def->params.num)
			add_error(pp, cur, "Mismatching number of macro parameters", nullptr, LEX_ERROR);
		cur++;
	}
};

} // namespace

extern "C" {

void cf_preprocessor_init(struct cf_preprocessor *pp)
{
	pp->lex = nullptr;
	pp->ed = nullptr;
	da_init(pp->defines);
	da_init(pp->dependencies);
	da_init(pp->tokens);
	pp->ignore_state = false;
}

// Ends with a fresh init, so the struct can be used again and a second call finds empty lists.
void cf_preprocessor_free(struct cf_preprocessor *pp)
{
	for (size_t i = 0; i < pp->defines.num; i++)
		cf_def_free(&pp->defines.array[i]);
	for (size_t i = 0; i < pp->dependencies.num; i++) {
		cf_lexer_free(pp->dependencies.array[i]);
		bfree(pp->dependencies.array[i]);
	}
	da_free(pp->defines);
	da_free(pp->dependencies);
	da_free(pp->tokens);
	cf_preprocessor_init(pp);
}

bool cf_preprocess(struct cf_preprocessor *pp, struct cf_lexer *lex, struct error_data *ed)
{
	pp->lex = lex;
	pp->ed = ed;
	if (!lex->tokens.num)
		return false;

	// The top file opens the chain, so a file that includes it is reported as recursive.
	include_frame top = {lex->file ? lex->file : "", nullptr};
	cf_token *cur = lex->tokens.array;
	preprocessor(pp).process(cur, false, &top);
	// At top level process() returns only on the CFTOKEN_NONE, which is appended here so that the
	// output list has an end marker too.
	da_push_back(pp->tokens, cur);

	// Only a premature end found by the lexer makes the result false; directive and macro errors
	// are found in ed alone.
	return !lex->unexpected_eof;
}

// Takes over the arrays inside def; the caller must not free them afterwards.
void cf_preprocessor_add_def(struct cf_preprocessor *pp, struct cf_def *def)
{
	size_t index = find_def(pp, def->name.str);
	if (index == darray_invalid_index) {
		da_push_back(pp->defines, def);
		return;
	}

	cf_def *old = &pp->defines.array[index];
	// Both warnings are recorded before the old definition is freed, as the second one reads its
	// name. The new definition then takes the old one's slot.
	add_error_token(pp, &def->name, "Token $1 already defined", &def->name, LEX_WARNING);
	add_error_token(pp, &old->name, "Previous definition of $1 is here", &old->name, LEX_WARNING);
	cf_def_free(old);
	*old = *def;
}

// Stops after the first match, which is enough since names are unique in the list; an unknown name
// changes nothing.
void cf_preprocessor_remove_def(struct cf_preprocessor *pp, const char *def_name)
{
	for (size_t i = 0; i < pp->defines.num; i++) {
		if (strref_cmp(&pp->defines.array[i].name.str, def_name) == 0) {
			cf_def_free(&pp->defines.array[i]);
			da_erase(pp->defines, i);
			return;
		}
	}
}

} // extern "C"
