// Writes settings objects straight to JSON text, byte for byte as jansson's compact and 4-space
// indented dumps would, without building a jansson tree first.
#include "vuk-data-internal.hpp"
#include "util/base.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Each byte of 0x80 or more goes through the strict sequence check. A sequence cut short by the
// terminator fails there, because 0 is not a continuation byte, so the walk does not pass the end.
bool valid_utf8(const unsigned char *text)
{
	while (*text) {
		if (*text < 0x80) {
			text++;
			continue;
		}
		size_t length = vuk_data_utf8_sequence(text);
		if (!length)
			return false;
		text += length;
	}
	return true;
}

// Text on the C library's heap, grown with realloc so a large text is extended in place rather than
// copied.
class text_buffer {
      public:
	~text_buffer() { free(data); }

	void append(const char *text, size_t length)
	{
		// The extra byte reserves room for the terminator that release() stores.
		if (size + length + 1 > capacity)
			grow(size + length + 1);
		memcpy(data + size, text, length);
		size += length;
	}
	void append(size_t count, char ch)
	{
		if (size + count + 1 > capacity)
			grow(size + count + 1);
		memset(data + size, ch, count);
		size += count;
	}
	text_buffer &operator+=(std::string_view text)
	{
		append(text.data(), text.size());
		return *this;
	}
	text_buffer &operator+=(char ch)
	{
		append(&ch, 1);
		return *this;
	}

	// Hands the terminated text to the caller.
	char *release()
	{
		// Only a buffer that never saw an append still has to grow here; it yields an empty text,
		// not null.
		if (size + 1 > capacity)
			grow(size + 1);
		data[size] = 0;
		char *text = data;
		// Ownership has passed to the caller, so the destructor must find null.
		data = nullptr;
		size = capacity = 0;
		return text;
	}

      private:
	char *data = nullptr;
	size_t size = 0;
	size_t capacity = 0;

	void grow(size_t needed)
	{
		// Doubling keeps the number of reallocations low: a need of 10000 bytes takes 4096 to 8192
		// to 16384.
		size_t new_capacity = capacity ? capacity : 4096;
		while (new_capacity < needed)
			new_capacity *= 2;
		// The C library's heap is required here because the holder of the finished text returns it
		// with free().
		char *grown = static_cast<char *>(realloc(data, new_capacity));
		if (!grown)
			bcrash("vuk-data: out of memory writing JSON text");
		data = grown;
		capacity = new_capacity;
	}
};

class json_writer {
      public:
	json_writer(bool with_defaults, bool pretty) : with_defaults(with_defaults), pretty(pretty) {}

	text_buffer out;

	void write_object(vuk_data *data, int depth)
	{
		out += '{';
		// Counts the members written, not those visited, so a skipped one leaves no stray comma
		// and an object with none written stays "{}" without line breaks.
		size_t members = 0;
		for (vuk_data_item *item = data->items; item; item = static_cast<vuk_data_item *>(item->hh.next)) {
			// With defaults, the getters used below still take the first present layer, so a user
			// value hides the default of the same item.
			if (!with_defaults && !item->data_size)
				continue;
			if (!writable(item))
				continue;
			if (members++)
				out += ',';
			new_line(depth + 1);
			write_string(item->name);
			out += pretty ? ": " : ":";
			write_value(item, depth + 1);
		}
		if (members)
			new_line(depth);
		out += '}';
	}

      private:
	bool with_defaults;
	bool pretty;

	void new_line(int depth)
	{
		if (!pretty)
			return;
		out += '\n';
		out.append(static_cast<size_t>(depth) * 4, ' ');
	}

	// jansson refuses keys and texts that are not UTF-8 and reals that are not finite: such a
	// member is left out.
	static bool writable(vuk_data_item *item)
	{
		if (!valid_utf8(reinterpret_cast<const unsigned char *>(item->name)))
			return false;
		switch (item->type) {
		case VUK_DATA_STRING:
			return valid_utf8(reinterpret_cast<const unsigned char *>(vuk_data_item_get_string(item)));
		case VUK_DATA_NUMBER:
			return vuk_data_item_numtype(item) == VUK_DATA_NUM_INT ||
			       std::isfinite(vuk_data_item_get_double(item));
		case VUK_DATA_NULL:
			return false;
		default:
			// Nested objects and arrays pass as a whole; their own unwritable members are dropped
			// one by one when write_object reaches them.
			return true;
		}
	}

	void write_value(vuk_data_item *item, int depth)
	{
		switch (item->type) {
		case VUK_DATA_STRING:
			write_string(vuk_data_item_get_string(item));
			break;
		case VUK_DATA_NUMBER:
			if (vuk_data_item_numtype(item) == VUK_DATA_NUM_INT)
				write_integer(vuk_data_item_get_int(item));
			else
				write_real(vuk_data_item_get_double(item));
			break;
		case VUK_DATA_BOOLEAN:
			out += vuk_data_item_get_bool(item) ? "true" : "false";
			break;
		case VUK_DATA_OBJECT: {
			// The getter returns a new reference, hence the release below. A member read from a
			// JSON null holds a null pointer and becomes "null" again.
			vuk_data *obj = vuk_data_item_get_obj(item);
			if (obj)
				write_object(obj, depth);
			else
				out += "null";
			vuk_data_release(obj);
			break;
		}
		case VUK_DATA_ARRAY: {
			vuk_data_array *array = vuk_data_item_get_array(item);
			write_array(array, depth);
			vuk_data_array_release(array);
			break;
		}
		case VUK_DATA_NULL:
			break;
		}
	}

	void write_array(vuk_data_array *array, int depth)
	{
		out += '[';
		const size_t count = vuk_data_array_count(array);
		for (size_t i = 0; i < count; i++) {
			if (i)
				out += ',';
			new_line(depth + 1);
			vuk_data *element = vuk_data_array_item(array, i);
			if (element)
				write_object(element, depth + 1);
			else
				out += "null";
			vuk_data_release(element);
		}
		if (count)
			new_line(depth);
		out += ']';
	}

	void write_integer(long long value)
	{
		// The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
		// run out of room.
		char buffer[32];
		auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
		out.append(buffer, static_cast<size_t>(result.ptr - buffer));
	}

	// Seventeen significant digits; the exponent loses its '+' and leading zeros; ".0" marks a
	// whole number.
	void write_real(double value)
	{
		// Formats as printf's "%.17g" in the C locale would, whatever the process locale
		// is.
		char buffer[64];
		// Examples: 0.1 gives 0.10000000000000001, 3.0 gives "3" and leaves as "3.0", and 1e100
		// gives "1e+100" and leaves as "1e100".
		auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
		std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
		size_t e = text.find('e');
		if (e == std::string_view::npos) {
			out += text;
			if (text.find('.') == std::string_view::npos)
				out += ".0";
			return;
		}
		out += text.substr(0, e + 1);
		size_t digits = e + 1;
		if (text[digits] == '+')
			digits++;
		else if (text[digits] == '-')
			out += text[digits++];
		// Stops before the last digit, so an exponent keeps at least one: "e-05" becomes "e-5".
		while (digits + 1 < text.size() && text[digits] == '0')
			digits++;
		out += text.substr(digits);
	}

	void write_string(const char *text)
	{
		static const char hex[] = "0123456789ABCDEF";
		out += '"';
		const char *run = text;
		for (const char *c = text;; c++) {
			unsigned char ch = static_cast<unsigned char>(*c);
			// Plain characters, including UTF-8 bytes, only lengthen the run, which is copied in
			// one piece. The terminator leaves this test too, so that the last run is flushed
			// before the loop ends.
			if (ch && ch >= 0x20 && ch != '"' && ch != '\\')
				continue;
			out.append(run, static_cast<size_t>(c - run));
			// The next run starts after the character that is escaped below.
			run = c + 1;
			if (!ch)
				break;
			switch (ch) {
			case '"':
				out += "\\\"";
				break;
			case '\\':
				out += "\\\\";
				break;
			case '\b':
				out += "\\b";
				break;
			case '\f':
				out += "\\f";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\r':
				out += "\\r";
				break;
			case '\t':
				out += "\\t";
				break;
			default:
				out += "\\u00";
				out += hex[ch >> 4];
				out += hex[ch & 0xf];
				break;
			}
		}
		out += '"';
	}
};

} // namespace

// The object must not be null, since its item list is read at once; make_json checks this for its
// callers.
char *vuk_data_write_json(vuk_data *data, bool with_defaults, bool pretty)
{
	json_writer writer(with_defaults, pretty);
	writer.write_object(data, 0);
	return writer.out.release();
}
