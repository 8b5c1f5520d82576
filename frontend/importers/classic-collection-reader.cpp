// The legacy collection reader: line by line, with the backslash and number rules of the format.
#include "importers/classic-collection-reader.hpp"

#include "importers/importer-text.hpp"

#include <charconv>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace {

size_t after_leading_spaces(const std::string &line)
{
	// An all-blank line gives its size instead of npos, because callers hand the result to substr
	// and compare, which accept a position equal to the size but throw beyond it.
	const size_t start = line.find_first_not_of(' ');
	return start == std::string::npos ? line.size() : start;
}

// Up to the first colon less the byte before it; from the colon on when the colon follows the spaces.
std::string classic_name_before(const std::string &line, size_t colon)
{
	const size_t start = after_leading_spaces(line);
	if (colon <= start)
		return line.substr(colon);
	// In "Cam : {" the colon is at 4 and the start at 0, so three bytes remain: "Cam". The check
	// above keeps the length from wrapping below zero.
	return line.substr(start, colon - 1 - start);
}

std::string classic_header_name(const std::string &line)
{
	return classic_name_before(line, line.find(':'));
}

std::string unescape_classic(const std::string &raw)
{
	std::string text;
	text.reserve(raw.size());
	for (size_t i = 0; i < raw.size(); i++) {
		// Stepping over the second backslash keeps pairs from overlapping: three in a row become
		// one slash and one backslash. A lone backslash stays.
		if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') {
			text += '/';
			i++;
		} else {
			text += raw[i];
		}
	}
	return text;
}

// Leading white space, an optional sign and the digits that fit, as the C conversions read them.
template <typename Number> Number read_classic_number(const std::string &raw)
{
	size_t i = 0;
	// std::from_chars accepts neither leading white space nor a plus sign, so both are consumed by
	// hand first.
	while (i < raw.size() && (raw[i] == ' ' || (raw[i] >= '\t' && raw[i] <= '\r')))
		i++;
	bool negative = false;
	if (i < raw.size() && (raw[i] == '+' || raw[i] == '-'))
		negative = raw[i++] == '-';
	// std::from_chars would take a minus itself, so without this check "--5" would be read as 5
	// instead of 0.
	if (i == raw.size() || raw[i] == '+' || raw[i] == '-')
		return 0;
	const char *first = raw.data() + i;
	const char *last = raw.data() + raw.size();
	if constexpr (std::is_floating_point_v<Number>) {
		double value = 0.0;
		if (std::from_chars(first, last, value).ec != std::errc())
			return 0.0;
		return negative ? -value : value;
	} else {
		// The wide type lets a number beyond int be clamped: 4294967295 becomes 2147483647. Only
		// one that overflows 64 bits as well fails to parse and gives 0.
		int64_t value = 0;
		if (std::from_chars(first, last, value).ec != std::errc())
			return 0;
		value = negative ? -value : value;
		return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
	}
}

bool is_ascii_letter(signed char c)
{
	// The parameter is signed, so bytes from 128 up arrive negative and never count as letters.
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An empty line ends a block just as its closing line does.
bool ends_classic_block(const std::string &line)
{
	// Only the last byte is looked at, so a value line that ends in a brace closes the block too.
	return line.empty() || line.back() == '}';
}

} // namespace

void SetClassicString(Json::object &object, const std::string &key, const std::string &raw)
{
	object[key] = unescape_classic(raw);
}

void AppendClassicValue(Json::array &values, const std::string &raw)
{
	values.push_back(Json::object{{"value", unescape_classic(raw)}});
}

void ParseClassicLine(Json::object &object, const std::string &line)
{
	const size_t colon = line.find(':');
	if (colon == 0)
		return;
	std::string key;
	std::string raw;
	if (colon != std::string::npos) {
		key = classic_name_before(line, colon);
		// A line that ends with its colon has no value: it reads as an empty one.
		raw = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
	} else {
		// Without a colon the trimmed line is the key and the line less its first byte the value:
		// "abc" stores "bc" under "abc".
		key = line.substr(after_leading_spaces(line));
		raw = line.size() > 1 ? line.substr(1) : std::string();
	}

	const signed char first = raw.empty() ? 0 : static_cast<signed char>(raw[0]);
	std::string text;
	if (is_ascii_letter(first) || first == '\\' || first == '/') {
		text = raw;
	} else if (first == '"') {
		// The first and last bytes are dropped without checking that the last is a quote; a lone
		// quote gives empty text.
		text = raw.size() > 1 ? raw.substr(1, raw.size() - 2) : std::string();
	} else {
		// Whatever does not start like text is a number, and an empty value lands here and is
		// stored as 0. A dot anywhere selects double. Unlike text, a number replaces what the key
		// held before.
		if (raw.find('.') != std::string::npos)
			object[key] = read_classic_number<double>(raw);
		else
			object[key] = read_classic_number<int>(raw);
		return;
	}

	const auto existing = object.find(key);
	if (existing == object.end()) {
		SetClassicString(object, key, text);
		return;
	}
	// A repeated text key turns into a list: "a" and then "b" become [{"value": "a"}, {"value":
	// "b"}], and a third is appended. An earlier value that is neither string nor array is
	// discarded.
	Json::array values;
	if (existing->second.is_array())
		values = existing->second.array_items();
	else if (existing->second.is_string())
		values.push_back(Json::object{{"value", existing->second}});
	AppendClassicValue(values, text);
	existing->second = std::move(values);
}

namespace {

// Deeper blocks than this open nothing, as a header without colon does, so that a hostile text
// cannot exhaust the stack.
constexpr int classic_depth_limit = 200;

Json::array read_classic_list(Json::object &enclosing, std::string &text, int depth);

Json::object read_classic_object(Json::object &parent, const std::string &header, std::string &text, int depth)
{
	// Nothing is taken from the text here, so the lines of a refused block are read by the caller
	// as its own, and the closing line of that block ends the caller's.
	if (header.find(':') == std::string::npos || depth > classic_depth_limit)
		return {};
	const std::string name = classic_header_name(header);
	Json::object entry;
	for (std::string line = TakeFirstLine(text); !ends_classic_block(line); line = TakeFirstLine(text)) {
		// This test has to precede the one for a brace, since "sources : {" passes both and would
		// otherwise be read as a plain object. It matches any line that begins with the word.
		if (line.compare(after_leading_spaces(line), 7, "sources") == 0)
			read_classic_list(entry, text, depth + 1);
		else if (line.back() == '{')
			read_classic_object(entry, line, text, depth + 1);
		else
			ParseClassicLine(entry, line);
	}
	// A block that comes before any other member of its parent is therefore not stored; a later
	// block of the same name replaces the earlier one.
	if (!parent.empty())
		parent[name] = entry;
	return entry;
}

Json::array read_classic_list(Json::object &enclosing, std::string &text, int depth)
{
	Json::array entries;
	for (std::string line = TakeFirstLine(text); !ends_classic_block(line); line = TakeFirstLine(text)) {
		// The entries gathered so far are dropped and the lines after this one stay in the text
		// for the caller.
		if (line.find(':') == std::string::npos)
			return {};
		// Being empty, this parent makes the reader skip storing; the entry comes back by value
		// instead, so order and repeated names survive in the array.
		Json::object unstored_parent;
		Json::object entry = read_classic_object(unstored_parent, line, text, depth + 1);
		// Set after the body is read, so the header's name wins over a "name" line inside the
		// entry.
		entry["name"] = classic_header_name(line);
		entries.push_back(std::move(entry));
	}
	if (!enclosing.empty())
		enclosing["sources"] = entries;
	return entries;
}

} // namespace

Json::object ParseClassicObject(Json::object &parent, const std::string &header, std::string &text)
{
	return read_classic_object(parent, header, text, 0);
}

Json::array ParseClassicList(Json::object &enclosing, std::string &text)
{
	return read_classic_list(enclosing, text, 0);
}

Json ParseClassicCollection(std::string &text, const std::string &name)
{
	// Having the name from the start makes the root non-empty, which is what lets the list reader
	// store "sources" in it.
	Json::object root{{"name", name}};
	for (std::string line = TakeFirstLine(text); !line.empty(); line = TakeFirstLine(text)) {
		// Any other line, whatever it says, is taken as the opening of a scenes list, and a later
		// list replaces the earlier one under the same key.
		const bool globals = line == "global sources : {";
		Json::array entries = ParseClassicList(root, text);
		root[globals ? "globals" : "scenes"] = std::move(entries);
	}
	return Json(std::move(root));
}
