// Locale tables: reading locale files of key=value lines into one hash table.
#include "text-lookup.h"

#include "bmem.h"
#include "dstr.h"
#include "platform.h"

#include <cstdio>
#include <cstring>

#undef HASH_FUNCTION
#define HASH_FUNCTION HASH_SFH
#define uthash_malloc(size) bmalloc(size)
#define uthash_free(ptr, size) bfree(ptr)
#include <uthash.h>

namespace {

struct text_entry {
	char *key;
	char *value;
	UT_hash_handle hh;
};

enum class token_kind { newline, blank, equals, text };

struct locale_token {
	const char *start;
	size_t len;
	token_kind kind;
};

bool is_lookup_space(char ch)
{
	return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

class locale_reader {
      public:
	explicit locale_reader(const char *text) : pos(text) {}

	// False at the end of the text.
	bool read(locale_token &token)
	{
		for (;;) {
			char ch = *pos;
			if (!ch)
				return false;

			if (ch == '#') {
				while (*pos && *pos != '\n')
					pos++;
				continue;
			}
			if (is_lookup_space(ch)) {
				token = {pos++, 1, ch == '\n' ? token_kind::newline : token_kind::blank};
				return true;
			}
			if (ch == '=') {
				token = {pos++, 1, token_kind::equals};
				return true;
			}
			if (ch == '"') {
				read_quoted(token);
				return true;
			}

			const char *start = pos;
			while (*pos && !is_lookup_space(*pos) && *pos != '=' && *pos != '#')
				pos++;
			token = {start, static_cast<size_t>(pos - start), token_kind::text};
			return true;
		}
	}

	// False when the text ends first.
	bool skip_line()
	{
		locale_token token;
		while (read(token)) {
			if (token.kind == token_kind::newline)
				return true;
		}
		return false;
	}

      private:
	const char *pos;

	// Up to a quote that no backslash escapes, or to the end of the line.
	void read_quoted(locale_token &token)
	{
		const char *start = ++pos;
		bool escaped = false;
		while (*pos && *pos != '\n') {
			if (escaped)
				escaped = false;
			else if (*pos == '\\')
				escaped = true;
			else if (*pos == '"')
				break;
			pos++;
		}
		token = {start, static_cast<size_t>(pos - start), token_kind::text};
		if (*pos == '"')
			pos++;
	}
};

char *decode_value(const locale_token &token)
{
	dstr value;
	dstr_init(&value);
	dstr_ncopy(&value, token.start, token.len);
	dstr_replace(&value, "\\n", "\n");
	dstr_replace(&value, "\\t", "\t");
	dstr_replace(&value, "\\r", "\r");
	dstr_replace(&value, "\\\"", "\"");
	return value.array ? value.array : bstrdup("");
}

} // namespace

struct text_lookup {
	text_entry *entries;
};

namespace {

void store(text_lookup_t *lookup, char *key, char *value)
{
	text_entry *entry = nullptr;
	HASH_FIND(hh, lookup->entries, key, strlen(key), entry);
	if (entry) {
		bfree(key);
		bfree(entry->value);
		entry->value = value;
		return;
	}

	entry = static_cast<text_entry *>(bzalloc(sizeof(text_entry)));
	entry->key = key;
	entry->value = value;
	HASH_ADD_KEYPTR(hh, lookup->entries, entry->key, strlen(entry->key), entry);
}

void parse(text_lookup_t *lookup, const char *text)
{
	locale_reader reader(text);
	locale_token key, value;

	for (;;) {
		if (!reader.read(key))
			return;
		if (key.kind == token_kind::newline)
			continue;

		if (!reader.read(value))
			return;
		if (value.kind == token_kind::equals && !reader.read(value))
			return;
		if (value.kind == token_kind::newline)
			continue;

		store(lookup, bstrdup_n(key.start, key.len), decode_value(value));

		if (!reader.skip_line())
			return;
	}
}

} // namespace

extern "C" {

text_lookup_t *text_lookup_create(const char *path)
{
	auto *lookup = static_cast<text_lookup_t *>(bzalloc(sizeof(text_lookup_t)));
	if (!text_lookup_add(lookup, path)) {
		bfree(lookup);
		return nullptr;
	}
	return lookup;
}

bool text_lookup_add(text_lookup_t *lookup, const char *path)
{
	if (!lookup || !path)
		return false;

	FILE *file = os_fopen(path, "rb");
	if (!file)
		return false;
	char *text = nullptr;
	os_fread_utf8(file, &text);
	fclose(file);
	if (!text)
		return false;

	// Lines end at LF only; a CR reads as a blank.
	for (char *pos = text; *pos; pos++) {
		if (*pos == '\r')
			*pos = ' ';
	}
	parse(lookup, text);
	bfree(text);
	return true;
}

void text_lookup_destroy(text_lookup_t *lookup)
{
	if (!lookup)
		return;

	text_entry *entry, *tmp;
	HASH_ITER(hh, lookup->entries, entry, tmp)
	{
		HASH_DELETE(hh, lookup->entries, entry);
		bfree(entry->key);
		bfree(entry->value);
		bfree(entry);
	}
	bfree(lookup);
}

bool text_lookup_getstr(text_lookup_t *lookup, const char *lookup_val, const char **out)
{
	if (!lookup || !lookup_val)
		return false;

	text_entry *entry = nullptr;
	HASH_FIND(hh, lookup->entries, lookup_val, strlen(lookup_val), entry);
	if (!entry)
		return false;
	*out = entry->value;
	return true;
}

} // extern "C"
