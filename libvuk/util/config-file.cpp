// Ini files: parsing, the user and defaults layers, typed access and saving.
#include "config-file.h"

#include "base.h"
#include "bmem.h"
#include "dstr.h"
#include "lexer.h"
#include "mutex-lock-internal.hpp"
#include "platform.h"
#include "threading.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#undef HASH_FUNCTION
// These must stand before uthash.h is included: the header supplies its own version only for
// macros not yet defined. Table memory thus comes from bmalloc and bfree, like the items.
#define HASH_FUNCTION HASH_SFH
#define uthash_malloc(size) bmalloc(size)
#define uthash_free(ptr, size) bfree(ptr)
#include <uthash.h>

namespace {

// The hash table keeps a pointer to name as the key, not a copy, so name must stay unchanged and
// allocated while the item is linked.
struct config_item {
	char *name;
	char *value;
	UT_hash_handle hh;
};

// Sections form one table keyed by name, and each holds its own table of items; items is null
// while the section has none.
struct config_section {
	char *name;
	config_item *items;
	UT_hash_handle hh;
};

} // namespace

// Holds two layers of the same shape. Reading looks in sections first and then in defaults; saving
// writes sections only, where set_default also puts a copy of each default that has no value yet.
struct config {
	char *file;
	config_section *sections;
	config_section *defaults;
	// Numbers (from 1) of the lines the parser dropped or took for something else, in file order.
	size_t *unparsed_lines;
	size_t num_unparsed_lines;
	// Keys named on lost lines: no default is put in their place, so a save keeps them absent.
	config_section *unreadable_keys;
	// Recursive, because config_save_safe holds it while calling config_save, which locks again.
	pthread_mutex_t mutex;
};

namespace {

const unsigned char byte_order_mark[3] = {0xEF, 0xBB, 0xBF};

// The section must already be unlinked from its table, as its name is that table's key.
void free_section(config_section *section)
{
	config_item *item, *tmp;
	// HASH_ITER fetches the next item into tmp before the body runs, which is what allows deleting
	// and freeing the current one.
	HASH_ITER(hh, section->items, item, tmp)
	{
		HASH_DELETE(hh, section->items, item);
		bfree(item->name);
		bfree(item->value);
		bfree(item);
	}
	bfree(section->name);
	bfree(section);
}

// Takes the head by reference: deleting the last entry sets it to null, so the table is empty and
// usable afterwards.
void free_sections(config_section *&sections)
{
	config_section *section, *tmp;
	HASH_ITER(hh, sections, section, tmp)
	{
		HASH_DELETE(hh, sections, section);
		free_section(section);
	}
}

// Compares the exact bytes of the name, so "Video" and "video" are different sections.
config_section *find_section(config_section *sections, const char *name)
{
	config_section *section = nullptr;
	HASH_FIND(hh, sections, name, strlen(name), section);
	return section;
}

config_item *find_item(config_section *sections, const char *section_name, const char *name)
{
	config_section *section = find_section(sections, section_name);
	if (!section)
		return nullptr;
	config_item *item = nullptr;
	HASH_FIND(hh, section->items, name, strlen(name), item);
	return item;
}

char *copy_ref(const char *start, const char *end)
{
	return bstrdup_n(start, static_cast<size_t>(end - start));
}

// Takes name and value over, and does not look for an equal name: a key repeated within a section
// of a file becomes a second item, and both are written on saving.
void add_item(config_section *section, char *name, char *value)
{
	auto *item = static_cast<config_item *>(bzalloc(sizeof(config_item)));
	item->name = name;
	item->value = value;
	HASH_ADD_KEYPTR(hh, section->items, item->name, strlen(item->name), item);
}

// Takes value over but copies both names, creating the section when it is not there yet.
void set_item(config_section *&sections, const char *section_name, const char *name, char *value)
{
	config_section *section = find_section(sections, section_name);
	if (!section) {
		section = static_cast<config_section *>(bzalloc(sizeof(config_section)));
		section->name = bstrdup(section_name);
		HASH_ADD_KEYPTR(hh, sections, section->name, strlen(section->name), section);
	}

	config_item *item = nullptr;
	HASH_FIND(hh, section->items, name, strlen(name), item);
	if (item) {
		// Only the value is exchanged; the name stays, since the table's key points to it.
		bfree(item->value);
		item->value = value;
	} else {
		add_item(section, bstrdup(name), value);
	}
}

// Backslash before a backslash, r or n stands for that character; any other backslash stays.
char *unescape(const char *start, const char *end)
{
	// An escape turns two characters into one, so the input length plus the terminator is enough.
	char *value = static_cast<char *>(bmalloc(static_cast<size_t>(end - start) + 1));
	char *out = value;
	for (const char *pos = start; pos < end; pos++) {
		// A backslash as the last character has no partner and is kept. Pairs are consumed
		// together, so two backslashes followed by n give one backslash and the letter n, not a
		// line feed.
		if (*pos == '\\' && pos + 1 < end) {
			char next = pos[1];
			if (next == '\\' || next == 'r' || next == 'n') {
				*out++ = next == '\\' ? '\\' : next == 'r' ? '\r' : '\n';
				pos++;
				continue;
			}
		}
		*out++ = *pos;
	}
	*out = 0;
	return value;
}

void escape(dstr *out, const char *value)
{
	// run marks the start of text not copied yet. For "a", line feed, "b" the loop appends "a",
	// then the two characters \n, and at the terminator the rest, "b".
	const char *run = value;
	for (const char *pos = value;; pos++) {
		const char *replacement = *pos == '\\' ? "\\\\" : *pos == '\r' ? "\\r" : *pos == '\n' ? "\\n" : nullptr;
		if (!replacement && *pos)
			continue;
		if (pos > run)
			dstr_ncat(out, run, static_cast<size_t>(pos - run));
		if (!*pos)
			return;
		dstr_cat(out, replacement);
		run = pos + 1;
	}
}

bool is_line_break(const base_token &token)
{
	return token.kind == BASETOKEN_WHITESPACE && (*token.text.array == '\r' || *token.text.array == '\n');
}

bool is_char(const base_token &token, char ch)
{
	return token.kind == BASETOKEN_OTHER && *token.text.array == ch;
}

void skip_line(lexer &lex)
{
	base_token token;
	const char *before = lex.offset;
	while (lexer_getbasetoken(&lex, &token, PARSE_WHITESPACE)) {
		if (is_line_break(token)) {
			// Goes back to just before the break, so the caller reads it as the end of this line.
			lex.offset = before;
			return;
		}
		before = lex.offset;
	}
}

const char *line_end(const char *pos)
{
	while (*pos && *pos != '\r' && *pos != '\n')
		pos++;
	return pos;
}

// What one parse could not take: the lines, and the keys that lost lines named.
struct parse_losses {
	const char *text = nullptr;
	// Offsets of the NUL bytes the file held; the text holds spaces there so the lines after them
	// are read.
	std::vector<size_t> nul_offsets;
	std::vector<size_t> lines;
	std::vector<std::pair<std::string, std::string>> keys;

	void lose_line(const char *pos) { lines.push_back(1 + static_cast<size_t>(std::count(text, pos, '\n'))); }

	// Whether a NUL byte stood between begin and end.
	bool damaged(const char *begin, const char *end) const
	{
		const auto first = static_cast<size_t>(begin - text);
		// nul_offsets is in ascending order because read_text adds offsets as it walks the text.
		// With offsets 5 and 20, the range from 6 up to but not including 21 finds 20 and is
		// damaged; up to 20 it is not.
		const auto nul = std::lower_bound(nul_offsets.begin(), nul_offsets.end(), first);
		return nul != nul_offsets.end() && *nul < static_cast<size_t>(end - text);
	}

	// A line that held a NUL byte counts as lost even where what it says was read (the NUL stood
	// before or after it) or skipped (a blank line, a comment).
	void finish()
	{
		for (size_t offset : nul_offsets)
			lose_line(text + offset);
		// One line can be noted more than once, for example as a dropped item and again for its
		// NUL byte, so duplicates are removed after sorting.
		std::sort(lines.begin(), lines.end());
		lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
	}
};

// Reads the items of one section until a line that starts with '[' (left for the caller); a line
// without '=', or one that held a NUL byte, is dropped and noted.
void parse_items(lexer &lex, config_section *section, parse_losses &losses)
{
	base_token token;

	for (;;) {
		const char *line_start = lex.offset;
		if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE))
			return;
		if (is_char(token, '[')) {
			// Put back so that parse() reads the '[' again and handles the header.
			lex.offset = line_start;
			return;
		}
		if (is_char(token, '#')) {
			skip_line(lex);
			continue;
		}

		const char *name_start = token.text.array;
		// A line that begins with '=' has an empty name, and is still stored as an item.
		const char *name_end = is_char(token, '=') ? name_start : nullptr;
		bool dropped = false;
		// Whitespace is asked for here, unlike above, because a line break must end the search:
		// otherwise the '=' of the next line would be taken for this one.
		while (!name_end && lexer_getbasetoken(&lex, &token, PARSE_WHITESPACE)) {
			if (is_line_break(token)) {
				dropped = true;
				break;
			}
			if (is_char(token, '=')) {
				name_end = token.text.array;
				break;
			}
		}
		if (dropped || !name_end) {
			losses.lose_line(name_start);
			continue;
		}

		// Nothing is trimmed around the '=': "key = v" gives the name "key " and the value " v".
		// Everything up to the line's end belongs to the value, further '=' and '#' included.
		const char *value_start = lex.offset;
		const char *value_end = line_end(value_start);
		lex.offset = value_end;

		if (losses.damaged(name_start, value_end)) {
			losses.lose_line(name_start);
			// If the damage lies only in the value, the name can be relied on and is remembered,
			// so set_default does not fill the gap with a default.
			if (!losses.damaged(name_start, name_end))
				losses.keys.emplace_back(section->name, std::string(name_start, name_end));
			continue;
		}
		add_item(section, copy_ref(name_start, name_end), unescape(value_start, value_end));
	}
}

// Notes every line dropped or read in a way its writer cannot have meant: text outside a section,
// a section name without its ']', a line that held a NUL byte, an empty section name. A header
// line that lost its name costs that line only: its items stay with the section before it. "[]"
// ends the parse.
void parse(config_section *&sections, const char *text, parse_losses &losses)
{
	lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, text);
	// Tokens point into the lexer's copy, whose offsets are the text's.
	losses.text = lex.text;

	// Stays null until the first good header; until then each line that is not a comment is noted
	// as lost.
	config_section *current = nullptr;
	base_token token;
	while (lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE)) {
		const char *header = token.text.array;
		if (!is_char(token, '[')) {
			if (!is_char(token, '#'))
				losses.lose_line(header);
			skip_line(lex);
			continue;
		}

		const char *name_start = lex.offset;
		const char *name_end = name_start;
		while (*name_end && *name_end != ']' && *name_end != '\r' && *name_end != '\n')
			name_end++;
		const bool closed = *name_end == ']';
		if (name_end == name_start && closed) {
			losses.lose_line(header);
			break;
		}
		// The range covers the brackets too, so a NUL byte anywhere in the header makes its name
		// unusable, while one after the ']' does not.
		if (name_end == name_start || losses.damaged(header, closed ? name_end + 1 : name_end)) {
			losses.lose_line(header);
			lex.offset = name_end;
			skip_line(lex);
			// Items after the bad header go on into the previous section. Without one they return
			// to the outer loop, which notes them as text outside a section.
			if (current)
				parse_items(lex, current, losses);
			continue;
		}
		// An unclosed name is still used, up to the line's end: "[video" opens the section "video"
		// and its line is noted.
		if (!closed)
			losses.lose_line(header);
		lex.offset = closed ? name_end + 1 : name_end;

		// No search for an earlier section of that name: a repeated header makes a second entry.
		current = static_cast<config_section *>(bzalloc(sizeof(config_section)));
		current->name = copy_ref(name_start, name_end);
		HASH_ADD_KEYPTR(hh, sections, current->name, strlen(current->name), current);
		parse_items(lex, current, losses);
	}

	// Must run before lexer_free, since counting lines reads the lexer's copy of the text.
	losses.finish();
	lexer_free(&lex);
}

// The file's text, with each NUL byte read as a space whose offset is noted.
char *read_text(FILE *stream, parse_losses &losses)
{
	char *text = nullptr;
	const size_t size = os_fread_utf8(stream, &text);
	for (size_t offset = 0; text && offset < size; offset++) {
		if (text[offset] == 0) {
			// One byte is replaced by one byte, so the noted offsets stay true for the text that
			// parse() sees.
			text[offset] = ' ';
			losses.nul_offsets.push_back(offset);
		}
	}
	return text;
}

// Fills the given layer and reports losses to the caller, who decides whether to keep them.
int load_file(config_section *&sections, const char *file, bool create, parse_losses &losses)
{
	FILE *stream = os_fopen(file, "rb");
	// Tried only after opening for reading failed; the new file is empty, so the result is success
	// with no sections.
	if (!stream && create)
		stream = os_fopen(file, "w+");
	if (!stream)
		return CONFIG_FILENOTFOUND;

	char *text = read_text(stream, losses);
	fclose(stream);
	if (text)
		parse(sections, text, losses);
	bfree(text);
	return CONFIG_SUCCESS;
}

void keep_losses(config_t *config, const parse_losses &losses)
{
	config->num_unparsed_lines = losses.lines.size();
	// Copied into the config because the vector ends with the caller's parse_losses. With no lost
	// line the pointer stays null and the count 0.
	if (!losses.lines.empty())
		config->unparsed_lines =
			static_cast<size_t *>(bmemdup(losses.lines.data(), losses.lines.size() * sizeof(size_t)));
	// Only the presence of the key matters to set_default, hence the empty value.
	for (const auto &[section, name] : losses.keys)
		set_item(config->unreadable_keys, section.c_str(), name.c_str(), bstrdup(""));
}

config_t *new_config(const char *file)
{
	// Zeroed memory means empty tables and no lost lines, so config_close can be called from here
	// on, even if loading fails.
	auto *config = static_cast<config_t *>(bzalloc(sizeof(config_t)));
	if (mutex_init_recursive(&config->mutex) != 0) {
		bfree(config);
		return nullptr;
	}
	config->file = bstrdup(file);
	return config;
}

// Looks in one layer only, without falling back. The text returned belongs to the config: setting
// the value again, removing it or closing the config frees it.
const char *get_value(config_t *config, bool defaults, const char *section, const char *name)
{
	if (!config || !section || !name)
		return nullptr;
	mutex_lock lock(&config->mutex);
	config_item *item = find_item(defaults ? config->defaults : config->sections, section, name);
	return item ? item->value : nullptr;
}

const char *get_string(config_t *config, const char *section, const char *name)
{
	if (!config || !section || !name)
		return nullptr;
	mutex_lock lock(&config->mutex);
	config_item *item = find_item(config->sections, section, name);
	// The default counts only when the key is missing; a user value that is empty text is still
	// found and returned.
	if (!item)
		item = find_item(config->defaults, section, name);
	return item ? item->value : nullptr;
}

int64_t text_to_int(const char *text)
{
	if (!text || !*text)
		return 0;
	// Hexadecimal needs the lower-case prefix: "0x1F" gives 31. The setters write decimal, so this
	// form comes from files or from text set as a string. Reading stops at the first character
	// that is no digit: "12px" gives 12.
	if (strncmp(text, "0x", 2) == 0)
		return strtoll(text + 2, nullptr, 16);
	return strtoll(text, nullptr, 10);
}

uint64_t text_to_uint(const char *text)
{
	if (!text || !*text)
		return 0;
	if (strncmp(text, "0x", 2) == 0)
		return strtoull(text + 2, nullptr, 16);
	return strtoull(text, nullptr, 10);
}

bool text_to_bool(const char *text)
{
	if (!text || !*text)
		return false;
	// "True" and "TRUE" count as well. Other text is read as a number, so "1" and "0x1" are true,
	// while "0", "false" and "yes" give 0 and are false.
	if (astrcmpi(text, "true") == 0)
		return true;
	return text_to_uint(text) != 0;
}

double text_to_double(const char *text)
{
	return text ? os_strtod(text) : 0.0;
}

// Takes the value over.
void set_user(config_t *config, const char *section, const char *name, char *value)
{
	if (!config || !section || !name) {
		// Freed on refusal too, so the public setters can pass a new allocation without checking
		// their arguments first.
		bfree(value);
		return;
	}
	mutex_lock lock(&config->mutex);
	set_item(config->sections, section, name, value);
}

void set_default(config_t *config, const char *section, const char *name, char *value)
{
	if (!config || !section || !name) {
		bfree(value);
		return;
	}
	mutex_lock lock(&config->mutex);
	// A default also becomes a user value unless one exists or the key was on an unreadable line.
	// The layers free their values separately, so this one gets its own copy.
	if (!find_item(config->sections, section, name) && !find_item(config->unreadable_keys, section, name))
		set_item(config->sections, section, name, bstrdup(value));
	set_item(config->defaults, section, name, value);
}

char *format_text(const char *format, ...) PRINTFATTR(1, 2);

char *format_text(const char *format, ...)
{
	dstr text;
	dstr_init(&text);
	va_list args;
	va_start(args, format);
	dstr_vprintf(&text, format, args);
	va_end(args);
	// The buffer of the dstr is handed to the caller, who frees it or passes it on to a setter;
	// empty text becomes a real empty string instead of null.
	return text.array ? text.array : bstrdup("");
}

char *double_text(double value)
{
	char buffer[64];
	// A failed conversion is stored as empty text.
	if (os_dtostr(value, buffer, sizeof(buffer)) < 0)
		buffer[0] = 0;
	return bstrdup(buffer);
}

void build_text(const config_t *config, dstr *text)
{
	config_section *section, *tmp_section;
	HASH_ITER(hh, config->sections, section, tmp_section)
	{
		// True from the second section on, which puts one blank line between sections and none at
		// the top.
		if (text->len)
			dstr_cat(text, "\n");
		dstr_cat(text, "[");
		dstr_cat(text, section->name);
		dstr_cat(text, "]\n");

		config_item *item, *tmp_item;
		HASH_ITER(hh, section->items, item, tmp_item)
		{
			dstr_cat(text, item->name);
			dstr_cat(text, "=");
			// Values alone are escaped. A line feed in a value is written as \n in one line, which
			// unescape turns back on loading.
			escape(text, item->value);
			dstr_cat(text, "\n");
		}
	}
}

// Path plus the extension, with one '.' between them.
char *extended_path(const char *path, const char *extension)
{
	dstr result;
	dstr_init(&result);
	dstr_copy(&result, path);
	// "tmp" and ".tmp" both turn "user.ini" into "user.ini.tmp". The caller frees the result.
	if (*extension != '.')
		dstr_cat(&result, ".");
	dstr_cat(&result, extension);
	return result.array;
}

// A new, empty file of that mode: one left there before is never reused, nor a link followed.
bool create_with_mode(const char *path, mode_t mode)
{
	// The result is not checked: if the old name could not be removed, O_EXCL makes the open below
	// fail.
	unlink(path);
	const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
	if (descriptor < 0)
		return false;
	// The mode given to open is cut by the process's umask, and fchmod's is not: under umask 022,
	// asking open for 0664 would give 0644. Until this call only the owner has access.
	const bool changed = fchmod(descriptor, mode) == 0;
	return close(descriptor) == 0 && changed;
}

} // namespace

extern "C" {

// Empties a file that already exists and starts with no sections. Null when the file cannot be
// opened for writing.
config_t *config_create(const char *file)
{
	if (!file)
		return nullptr;

	FILE *stream = os_fopen(file, "wb");
	if (!stream)
		return nullptr;
	fclose(stream);

	return new_config(file);
}

// On failure *out is null and nothing is left to close; on success the caller ends with
// config_close.
int config_open(config_t **out, const char *file, enum config_open_type open_type)
{
	if (!out)
		return CONFIG_ERROR;
	*out = nullptr;

	config_t *config = new_config(file);
	if (!config)
		return CONFIG_ERROR;

	parse_losses losses;
	// A null file name is answered like a missing file, also with CONFIG_OPEN_ALWAYS.
	int result =
		file ? load_file(config->sections, file, open_type == CONFIG_OPEN_ALWAYS, losses) : CONFIG_FILENOTFOUND;
	if (result != CONFIG_SUCCESS) {
		config_close(config);
		return result;
	}
	keep_losses(config, losses);

	*out = config;
	return CONFIG_SUCCESS;
}

// The config has no file, so config_save and config_save_safe answer CONFIG_ERROR for it. A null
// string gives an empty config.
int config_open_string(config_t **out, const char *str)
{
	if (!out)
		return CONFIG_ERROR;
	*out = nullptr;

	config_t *config = new_config(nullptr);
	if (!config)
		return CONFIG_ERROR;
	if (str) {
		parse_losses losses;
		parse(config->sections, str, losses);
		keep_losses(config, losses);
	}

	*out = config;
	return CONFIG_SUCCESS;
}

int config_open_defaults(config_t *config, const char *file)
{
	if (!config)
		return CONFIG_ERROR;
	if (!file)
		return CONFIG_FILENOTFOUND;
	// These losses end with the call: the unparsed lines a config reports are those of its own
	// file or string, not of its defaults.
	parse_losses losses;
	return load_file(config->defaults, file, false, losses);
}

bool config_has_unparsed_lines(config_t *config)
{
	return config_num_unparsed_lines(config) > 0;
}

// The number is set while the config is opened and does not change later, even after the file is
// saved.
size_t config_num_unparsed_lines(config_t *config)
{
	return config ? config->num_unparsed_lines : 0;
}

// Line numbers begin at 1, so 0 can stand for a null config or an index out of range.
size_t config_get_unparsed_line(config_t *config, size_t idx)
{
	return config && idx < config->num_unparsed_lines ? config->unparsed_lines[idx] : 0;
}

// The last use of the config: texts handed out by the getters and config_get_section are freed
// here, so no other thread may still be using it.
void config_close(config_t *config)
{
	if (!config)
		return;
	free_sections(config->sections);
	free_sections(config->defaults);
	free_sections(config->unreadable_keys);
	bfree(config->unparsed_lines);
	bfree(config->file);
	pthread_mutex_destroy(&config->mutex);
	bfree(config);
}

int config_save(config_t *config)
{
	if (!config || !config->file)
		return CONFIG_ERROR;

	mutex_lock lock(&config->mutex);

	// Opening empties the file at once, so a write that fails later leaves it incomplete;
	// config_save_safe goes through a second file for that reason.
	FILE *stream = os_fopen(config->file, "wb");
	if (!stream)
		return CONFIG_FILENOTFOUND;

	dstr text;
	dstr_init(&text);
	build_text(config, &text);

	// text.array is null when there are no sections; the empty string stands in, and writing 0
	// bytes matches the length 0. The file then holds just the three leading bytes.
	bool written = fwrite(byte_order_mark, 1, sizeof(byte_order_mark), stream) == sizeof(byte_order_mark) &&
		       fwrite(text.array ? text.array : "", 1, text.len, stream) == text.len;
	// Buffered bytes reach the disk at close, so a full disk shows only there.
	if (fclose(stream) != 0)
		written = false;

	dstr_free(&text);
	return written ? CONFIG_SUCCESS : CONFIG_ERROR;
}

// Writes the full text to a temporary file next to the target and only then replaces the target,
// so a failed write costs nothing that was there before.
int config_save_safe(config_t *config, const char *temp_ext, const char *backup_ext)
{
	if (!temp_ext || !*temp_ext) {
		blog(LOG_ERROR, "config_save_safe: invalid temporary extension specified");
		return CONFIG_ERROR;
	}
	if (!config || !config->file)
		return CONFIG_ERROR;

	mutex_lock lock(&config->mutex);

	char *file = config->file;
	char *temp_file = extended_path(file, temp_ext);

	// The temporary file has the replaced file's permissions before its first byte: one narrowed to
	// its owner (it may hold an account's token) is never readable by others, not even while written.
	struct stat existing;
	int result = CONFIG_SUCCESS;
	// Applies only if the target exists. For a first save, config_save creates the temporary file
	// itself, with the usual permissions.
	if (stat(file, &existing) == 0 && !create_with_mode(temp_file, existing.st_mode & 07777))
		result = CONFIG_FILENOTFOUND;
	if (result == CONFIG_SUCCESS) {
		// config_save writes to whatever config->file names, so the name is exchanged for the call
		// and put back whether or not it succeeds. The lock held here keeps another save from
		// using the temporary name.
		config->file = temp_file;
		result = config_save(config);
		config->file = file;
	}

	if (result != CONFIG_SUCCESS) {
		blog(LOG_ERROR, "config_save_safe: failed to write to %s", temp_file);
		// What a full disk let through is no copy of anything; the target stays as it was.
		os_unlink(temp_file);
		bfree(temp_file);
		return result;
	}

	// Without a backup extension null is passed on instead of a backup path.
	char *backup_file = backup_ext && *backup_ext ? extended_path(file, backup_ext) : nullptr;
	if (os_safe_replace(file, temp_file, backup_file) != 0)
		result = CONFIG_ERROR;

	bfree(temp_file);
	bfree(backup_file);
	return result;
}

// Sections that have lost their last item still count, as config_remove_value does not delete the
// section.
size_t config_num_sections(config_t *config)
{
	return config ? HASH_COUNT(config->sections) : 0;
}

const char *config_get_section(config_t *config, size_t idx)
{
	if (!config)
		return nullptr;

	mutex_lock lock(&config->mutex);
	config_section *section, *tmp;
	size_t i = 0;
	// uthash iterates in the order of insertion, so index 0 is the first section of the file and
	// sections created by setters follow at the end.
	HASH_ITER(hh, config->sections, section, tmp)
	{
		if (i++ == idx)
			return section->name;
	}
	return nullptr;
}

// Null is stored as empty text, which is a value and hides any default; config_remove_value is the
// way back to the default.
void config_set_string(config_t *config, const char *section, const char *name, const char *value)
{
	set_user(config, section, name, bstrdup(value ? value : ""));
}

// Stored as decimal text, like every typed value, so it can be read back through the other getters
// too.
void config_set_int(config_t *config, const char *section, const char *name, int64_t value)
{
	set_user(config, section, name, format_text("%lld", static_cast<long long>(value)));
}

void config_set_uint(config_t *config, const char *section, const char *name, uint64_t value)
{
	set_user(config, section, name, format_text("%llu", static_cast<unsigned long long>(value)));
}

void config_set_bool(config_t *config, const char *section, const char *name, bool value)
{
	set_user(config, section, name, bstrdup(value ? "true" : "false"));
}

void config_set_double(config_t *config, const char *section, const char *name, double value)
{
	set_user(config, section, name, double_text(value));
}

// Beyond filling the defaults layer, set_default may add the key to the user layer, so a later
// save can write it to the file.
void config_set_default_string(config_t *config, const char *section, const char *name, const char *value)
{
	set_default(config, section, name, bstrdup(value ? value : ""));
}

void config_set_default_int(config_t *config, const char *section, const char *name, int64_t value)
{
	set_default(config, section, name, format_text("%lld", static_cast<long long>(value)));
}

void config_set_default_uint(config_t *config, const char *section, const char *name, uint64_t value)
{
	set_default(config, section, name, format_text("%llu", static_cast<unsigned long long>(value)));
}

void config_set_default_bool(config_t *config, const char *section, const char *name, bool value)
{
	set_default(config, section, name, bstrdup(value ? "true" : "false"));
}

void config_set_default_double(config_t *config, const char *section, const char *name, double value)
{
	// %g gives six significant digits: 0.1234567 is stored as 0.123457.
	set_default(config, section, name, format_text("%g", value));
}

const char *config_get_string(config_t *config, const char *section, const char *name)
{
	return get_string(config, section, name);
}

// A missing key gives 0, the same as a stored 0; config_has_user_value and
// config_has_default_value tell the cases apart.
int64_t config_get_int(config_t *config, const char *section, const char *name)
{
	return text_to_int(get_string(config, section, name));
}

uint64_t config_get_uint(config_t *config, const char *section, const char *name)
{
	return text_to_uint(get_string(config, section, name));
}

bool config_get_bool(config_t *config, const char *section, const char *name)
{
	return text_to_bool(get_string(config, section, name));
}

double config_get_double(config_t *config, const char *section, const char *name)
{
	return text_to_double(get_string(config, section, name));
}

// Reads the defaults layer alone, whatever the user layer holds; null when no default was set.
const char *config_get_default_string(config_t *config, const char *section, const char *name)
{
	return get_value(config, true, section, name);
}

int64_t config_get_default_int(config_t *config, const char *section, const char *name)
{
	return text_to_int(get_value(config, true, section, name));
}

uint64_t config_get_default_uint(config_t *config, const char *section, const char *name)
{
	return text_to_uint(get_value(config, true, section, name));
}

bool config_get_default_bool(config_t *config, const char *section, const char *name)
{
	return text_to_bool(get_value(config, true, section, name));
}

double config_get_default_double(config_t *config, const char *section, const char *name)
{
	return text_to_double(get_value(config, true, section, name));
}

// True only if the key was there. The default is untouched, so config_get_string answers with it
// from now on.
bool config_remove_value(config_t *config, const char *section, const char *name)
{
	if (!config || !section || !name)
		return false;

	mutex_lock lock(&config->mutex);
	config_section *sec = find_section(config->sections, section);
	if (!sec)
		return false;
	config_item *item = nullptr;
	HASH_FIND(hh, sec->items, name, strlen(name), item);
	if (!item)
		return false;

	// Unlinked before its name is freed, since the table's key points to that name. An emptied
	// section remains and is saved as a bare header.
	HASH_DELETE(hh, sec->items, item);
	bfree(item->name);
	bfree(item->value);
	bfree(item);
	return true;
}

// Also true for a key that only set_default has filled in, because the copy it makes lies in the
// same layer.
bool config_has_user_value(config_t *config, const char *section, const char *name)
{
	return get_value(config, false, section, name) != nullptr;
}

bool config_has_default_value(config_t *config, const char *section, const char *name)
{
	return get_value(config, true, section, name) != nullptr;
}

} // extern "C"
