// Setting and reading the named values of a calldata pack.
#include "calldata.h"

#include "base.h"

#include <cstring>

namespace {

// Keeps named values in one flat byte run, found by walking from entry to entry and comparing
// names. A write looks the name up first, then either resizes the value where it stands or appends
// an entry over the terminating zero word; a read uses the same walk. The pack's size counts that
// terminating word too. A write can move the whole buffer, so pointers taken into it earlier must
// be refreshed.
constexpr size_t word = sizeof(size_t);

// Sizes sit at arbitrary offsets, so they go through memcpy; reading them through a size_t pointer
// could be misaligned.
size_t read_word(const uint8_t *pos)
{
	size_t value;
	memcpy(&value, pos, word);
	return value;
}

void write_word(uint8_t *pos, size_t value)
{
	memcpy(pos, &value, word);
}

// The entry's name-size word, or the terminating zero word when the name is missing.
uint8_t *find_entry(uint8_t *stack, const char *name, bool &found)
{
	uint8_t *pos = stack;
	size_t name_size;

	while ((name_size = read_word(pos)) != 0) {
		const char *entry_name = reinterpret_cast<const char *>(pos + word);
		if (strcmp(entry_name, name) == 0) {
			found = true;
			return pos;
		}
		// The stored name size counts the terminator, so this lands on the data-size word, from
		// which the value is stepped over.
		pos += word + name_size;
		pos += word + read_word(pos);
	}
	found = false;
	return pos;
}

// Makes room for `needed` bytes; `pos` is carried over into moved memory. False when a fixed pack
// refuses.
bool ensure_capacity(calldata *data, uint8_t *&pos, size_t needed)
{
	// Strictly less, so a fixed pack of 128 bytes holds at most 127, terminating word included.
	if (needed < data->capacity)
		return true;
	if (data->fixed) {
		blog(LOG_ERROR, "Tried to go above fixed calldata stack size!");
		return false;
	}

	// Taken before brealloc, which may free the block pos points into.
	size_t offset = static_cast<size_t>(pos - data->stack);
	size_t new_capacity = data->capacity * 2;
	if (new_capacity < needed)
		new_capacity = needed;

	data->stack = static_cast<uint8_t *>(brealloc(data->stack, new_capacity));
	data->capacity = new_capacity;
	pos = data->stack + offset;
	return true;
}

void write_entry(uint8_t *pos, const char *name, size_t name_size, const void *in, size_t size)
{
	write_word(pos, name_size);
	memcpy(pos + word, name, name_size);
	pos += word + name_size;
	write_word(pos, size);
	if (size)
		memcpy(pos + word, in, size);
	write_word(pos + word + size, 0);
}

// Replaces the value of the entry whose data-size word is at `pos`.
void replace_value(calldata *data, uint8_t *pos, const void *in, size_t size)
{
	size_t old_size = read_word(pos);
	uint8_t *old_end = pos + word + old_size;
	uint8_t *stack_end = data->stack + data->size;

	if (size > old_size) {
		size_t grow = size - old_size;
		if (!ensure_capacity(data, pos, data->size + grow))
			return;
		old_end = pos + word + old_size;
		stack_end = data->stack + data->size;
		// The size word and old value move along with the tail. Growing from 3 bytes to 8 shifts
		// everything by 5, so the next entry starts right after the new value.
		memmove(pos + grow, pos, static_cast<size_t>(stack_end - pos));
		data->size += grow;
	} else if (size < old_size) {
		size_t shrink = old_size - size;
		memmove(old_end - shrink, old_end, static_cast<size_t>(stack_end - old_end));
		data->size -= shrink;
	}

	write_word(pos, size);
	if (size)
		memcpy(pos + word, in, size);
}

// The data-size word of the named value, or null.
const uint8_t *find_value(const calldata *data, const char *name)
{
	if (!data || !name || !*name || !data->stack)
		return nullptr;

	bool found;
	uint8_t *pos = find_entry(data->stack, name, found);
	return found ? pos + word + read_word(pos) : nullptr;
}

} // namespace

extern "C" {

void calldata_set_data(calldata *data, const char *name, const void *in, size_t size)
{
	if (!data || !name || !*name)
		return;

	size_t name_size = strlen(name) + 1;
	// With 8-byte words, an 8-byte value named id takes 8 + 3 + 8 + 8 = 27 bytes.
	size_t entry_size = word + name_size + word + size;

	if (!data->fixed && !data->stack) {
		size_t new_size = entry_size + word;
		data->capacity = new_size < CALLDATA_FIXED_SIZE ? CALLDATA_FIXED_SIZE : new_size;
		data->stack = static_cast<uint8_t *>(bmalloc(data->capacity));
		data->size = new_size;
		write_entry(data->stack, name, name_size, in, size);
		return;
	}
	if (!data->stack)
		return;

	bool found;
	uint8_t *pos = find_entry(data->stack, name, found);
	if (found) {
		replace_value(data, pos + word + name_size, in, size);
		return;
	}

	if (!ensure_capacity(data, pos, data->size + entry_size))
		return;
	// The new entry overwrites the old terminating word and brings its own, so size grows by the
	// entry alone.
	data->size += entry_size;
	write_entry(pos, name, name_size, in, size);
}

bool calldata_get_data(const calldata *data, const char *name, void *out, size_t size)
{
	const uint8_t *value = find_value(data, name);
	if (!value || read_word(value) != size)
		return false;
	if (size)
		memcpy(out, value + word, size);
	return true;
}

bool calldata_get_string(const calldata *data, const char *name, const char **str)
{
	const uint8_t *value = find_value(data, name);
	if (!value)
		return false;
	*str = read_word(value) ? reinterpret_cast<const char *>(value + word) : nullptr;
	return true;
}

} // extern "C"
