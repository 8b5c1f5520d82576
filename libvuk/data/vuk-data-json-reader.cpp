// A direct reader from JSON text into settings objects, for the common case of a valid file. It
// gives up on anything it does not fully vouch for (errors, \u0000, numbers out of range, deep
// nesting, a root array), so such texts go through jansson, which gives the same result or its own
// error text.
#include "vuk-data-internal.hpp"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Well within jansson's own nesting limit, so deeper texts reach jansson for its verdict.
constexpr int kMaxDepth = 1000;

class json_reader {
      public:
	explicit json_reader(const char *text) : p(text) {}

	bool read_root(vuk_data *data)
	{
		skip_space();
		if (*p != '{' || !read_object(data))
			return false;
		skip_space();
		return *p == 0;
	}

      private:
	const char *p;
	int depth = 0;
	std::string key;
	std::string text;

	void skip_space()
	{
		while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
			p++;
	}

	bool literal(const char *word)
	{
		size_t length = strlen(word);
		if (strncmp(p, word, length) != 0)
			return false;
		p += length;
		return true;
	}

	bool read_object(vuk_data *data)
	{
		if (++depth > kMaxDepth)
			return false;
		p++;
		skip_space();
		if (*p == '}') {
			p++;
			depth--;
			return true;
		}
		for (;;) {
			skip_space();
			if (*p != '"' || !read_string(key))
				return false;
			// A repeated key is refused; jansson says so in its own words.
			if (vuk_data_item_byname_exists(data, key.c_str()))
				return false;
			skip_space();
			if (*p != ':')
				return false;
			p++;
			skip_space();
			if (!read_member(data))
				return false;
			skip_space();
			if (*p == ',') {
				p++;
				continue;
			}
			if (*p != '}')
				return false;
			p++;
			depth--;
			return true;
		}
	}

	static bool vuk_data_item_byname_exists(vuk_data *data, const char *name)
	{
		vuk_data_item *item = nullptr;
		if (data->items)
			HASH_FIND(hh, data->items, name, strlen(name), item);
		return item != nullptr;
	}

	// Reads the value of the member named by key into data (null: check the syntax only).
	bool read_member(vuk_data *data)
	{
		switch (*p) {
		case '{': {
			// Even an object that is dropped is read into one, so its keys are checked
			// for repeats.
			vuk_data *obj = vuk_data_create();
			std::string name = key;
			bool ok = read_object(obj);
			if (ok && data)
				append_pointer(data, name.c_str(), VUK_DATA_OBJECT, obj);
			vuk_data_release(obj);
			return ok;
		}
		case '[': {
			vuk_data_array *array = data ? vuk_data_array_create() : nullptr;
			std::string name = key;
			bool ok = read_array(array);
			if (ok && data)
				append_pointer(data, name.c_str(), VUK_DATA_ARRAY, array);
			vuk_data_array_release(array);
			return ok;
		}
		case '"': {
			if (!read_string(text))
				return false;
			if (data)
				vuk_data_append_new(data, key.c_str(), VUK_DATA_STRING, text.c_str(), text.size() + 1);
			return true;
		}
		case 't':
		case 'f': {
			bool value = *p == 't';
			if (!literal(value ? "true" : "false"))
				return false;
			uint8_t byte = value ? 1 : 0;
			if (data)
				vuk_data_append_new(data, key.c_str(), VUK_DATA_BOOLEAN, &byte, 1);
			return true;
		}
		case 'n':
			if (!literal("null"))
				return false;
			if (data)
				append_pointer(data, key.c_str(), VUK_DATA_OBJECT, nullptr);
			return true;
		default:
			return read_number(data);
		}
	}

	// Elements that are objects are kept; the others only have their syntax checked.
	bool read_array(vuk_data_array *array)
	{
		if (++depth > kMaxDepth)
			return false;
		p++;
		skip_space();
		if (*p == ']') {
			p++;
			depth--;
			return true;
		}
		for (;;) {
			skip_space();
			if (*p == '{') {
				vuk_data *obj = vuk_data_create();
				bool ok = read_object(obj);
				if (ok && array)
					vuk_data_array_push_back(array, obj);
				vuk_data_release(obj);
				if (!ok)
					return false;
			} else if (*p == '[') {
				if (!read_array(nullptr))
					return false;
			} else if (!read_member(nullptr)) {
				return false;
			}
			skip_space();
			if (*p == ',') {
				p++;
				continue;
			}
			if (*p != ']')
				return false;
			p++;
			depth--;
			return true;
		}
	}

	static void append_pointer(vuk_data *data, const char *name, enum vuk_data_type type, void *ptr)
	{
		vuk_data_append_new(data, name, type, &ptr, sizeof(ptr));
	}

	bool read_number(vuk_data *data)
	{
		const char *start = p;
		if (*p == '-')
			p++;
		if (*p == '0') {
			p++;
			if (*p >= '0' && *p <= '9')
				return false;
		} else if (*p >= '1' && *p <= '9') {
			while (*p >= '0' && *p <= '9')
				p++;
		} else {
			return false;
		}
		bool is_real = false;
		if (*p == '.') {
			is_real = true;
			p++;
			if (!(*p >= '0' && *p <= '9'))
				return false;
			while (*p >= '0' && *p <= '9')
				p++;
		}
		if (*p == 'e' || *p == 'E') {
			is_real = true;
			p++;
			if (*p == '+' || *p == '-')
				p++;
			if (!(*p >= '0' && *p <= '9'))
				return false;
			while (*p >= '0' && *p <= '9')
				p++;
		}

		number_value number = {};
		if (is_real) {
			// Out of range either way (overflow or underflow) is left to jansson.
			auto result = std::from_chars(start, p, number.double_value);
			if (result.ec != std::errc() || result.ptr != p)
				return false;
			number.type = VUK_DATA_NUM_DOUBLE;
		} else {
			auto result = std::from_chars(start, p, number.int_value);
			if (result.ec != std::errc() || result.ptr != p)
				return false;
			number.type = VUK_DATA_NUM_INT;
		}
		if (data)
			vuk_data_append_new(data, key.c_str(), VUK_DATA_NUMBER, &number, sizeof(number));
		return true;
	}

	static int hex_value(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	bool read_hex4(uint32_t &code)
	{
		code = 0;
		for (int i = 0; i < 4; i++) {
			int digit = hex_value(p[i]);
			if (digit < 0)
				return false;
			code = (code << 4) | static_cast<uint32_t>(digit);
		}
		p += 4;
		return true;
	}

	static void append_utf8(std::string &out, uint32_t code)
	{
		if (code < 0x80) {
			out += static_cast<char>(code);
		} else if (code < 0x800) {
			out += static_cast<char>(0xc0 | (code >> 6));
			out += static_cast<char>(0x80 | (code & 0x3f));
		} else if (code < 0x10000) {
			out += static_cast<char>(0xe0 | (code >> 12));
			out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
			out += static_cast<char>(0x80 | (code & 0x3f));
		} else {
			out += static_cast<char>(0xf0 | (code >> 18));
			out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
			out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
			out += static_cast<char>(0x80 | (code & 0x3f));
		}
	}

	// One strict UTF-8 sequence copied as it is.
	bool copy_utf8_sequence(std::string &out)
	{
		size_t length = vuk_data_utf8_sequence(reinterpret_cast<const unsigned char *>(p));
		if (!length)
			return false;
		out.append(p, length);
		p += length;
		return true;
	}

	bool read_string(std::string &out)
	{
		out.clear();
		p++;
		for (;;) {
			const char *run = p;
			while (static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
			       *p != '"' && *p != '\\')
				p++;
			out.append(run, static_cast<size_t>(p - run));
			unsigned char c = static_cast<unsigned char>(*p);
			if (c == '"') {
				p++;
				return true;
			}
			if (c >= 0x80) {
				if (!copy_utf8_sequence(out))
					return false;
				continue;
			}
			if (c != '\\')
				return false; // a control character or the end of the text
			p++;
			switch (*p++) {
			case '"':
				out += '"';
				break;
			case '\\':
				out += '\\';
				break;
			case '/':
				out += '/';
				break;
			case 'b':
				out += '\b';
				break;
			case 'f':
				out += '\f';
				break;
			case 'n':
				out += '\n';
				break;
			case 'r':
				out += '\r';
				break;
			case 't':
				out += '\t';
				break;
			case 'u': {
				uint32_t code;
				if (!read_hex4(code) || code == 0 || (code >= 0xdc00 && code <= 0xdfff))
					return false;
				if (code >= 0xd800 && code <= 0xdbff) {
					uint32_t low;
					if (p[0] != '\\' || p[1] != 'u')
						return false;
					p += 2;
					if (!read_hex4(low) || low < 0xdc00 || low > 0xdfff)
						return false;
					code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
				}
				append_utf8(out, code);
				break;
			}
			default:
				return false;
			}
		}
	}
};

} // namespace

vuk_data *vuk_data_read_json_fast(const char *text)
{
	if (!text)
		return nullptr;
	vuk_data *data = vuk_data_create();
	json_reader reader(text);
	if (!reader.read_root(data)) {
		vuk_data_release(data);
		return nullptr;
	}
	return data;
}
