// The JSON value: parsing through nlohmann-json, writing and reading of our own.
#include "app/json-value.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Wraps an immutable, shared variant as a JSON value: nlohmann-json reads the text,
// json_from_parsed copies its tree into Json nodes, and dump writes them back. Copying a Json
// shares its storage, which is const, so a copy cannot change under its holder. The readers fall
// back to static empties, and lookups to one static null Json, which is why they can return
// references and be chained through missing members.
const Json &null_json()
{
	static const Json null_value;
	return null_value;
}

// As deep as documents of this program go, and shallow enough that the recursion below cannot
// exhaust the stack.
constexpr int json_depth_limit = 200;

// Depth starts at 0 for the root, so 200 nested containers pass and the 201st sets too_deep. The
// flag is never reset on the way out; parse then drops the whole tree rather than return one with
// holes.
Json json_from_parsed(const nlohmann::json &parsed, int depth, bool &too_deep)
{
	if ((parsed.is_array() || parsed.is_object()) && depth >= json_depth_limit) {
		too_deep = true;
		return Json();
	}
	switch (parsed.type()) {
	case nlohmann::json::value_t::boolean:
		return Json(parsed.get<bool>());
	// The parser gives negative whole numbers this type and the others number_unsigned, hence two
	// range checks. Past the int range the value becomes a double: 2147483648 is kept as
	// 2147483648.0, and beyond 2^53 low digits may be lost.
	case nlohmann::json::value_t::number_integer: {
		const auto number = parsed.get<int64_t>();
		if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
			return Json(static_cast<int>(number));
		return Json(static_cast<double>(number));
	}
	case nlohmann::json::value_t::number_unsigned: {
		const auto number = parsed.get<uint64_t>();
		if (number <= static_cast<uint64_t>(std::numeric_limits<int>::max()))
			return Json(static_cast<int>(number));
		return Json(static_cast<double>(number));
	}
	case nlohmann::json::value_t::number_float:
		return Json(parsed.get<double>());
	case nlohmann::json::value_t::string:
		return Json(parsed.get<std::string>());
	case nlohmann::json::value_t::array: {
		Json::array items;
		items.reserve(parsed.size());
		for (const auto &item : parsed)
			items.push_back(json_from_parsed(item, depth + 1, too_deep));
		return Json(std::move(items));
	}
	case nlohmann::json::value_t::object: {
		Json::object members;
		for (const auto &[key, member] : parsed.items())
			members.emplace(key, json_from_parsed(member, depth + 1, too_deep));
		return Json(std::move(members));
	}
	default:
		return Json();
	}
}

// Bytes that are no UTF-8 become U+FFFD, so that the text stays readable by any JSON reader.
void dump_string(const std::string &text, std::string &out)
{
	// The library adds the quotes and escapes; its default error handler would throw on bad bytes
	// instead of replacing them.
	out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// One allocation serves the null values made by the two constructors below.
const std::shared_ptr<const Json::Value> &Json::null_storage()
{
	static const auto storage = std::make_shared<const Value>(nullptr);
	return storage;
}

Json::Json() noexcept : value(null_storage()) {}
Json::Json(std::nullptr_t) noexcept : value(null_storage()) {}
Json::Json(double number) : value(std::make_shared<const Value>(number)) {}
Json::Json(int number) : value(std::make_shared<const Value>(number)) {}
Json::Json(bool flag) : value(std::make_shared<const Value>(flag)) {}
Json::Json(const std::string &text) : value(std::make_shared<const Value>(text)) {}
Json::Json(std::string &&text) : value(std::make_shared<const Value>(std::move(text))) {}
// Without this overload a string literal would convert to bool and become true. The pointer must
// not be null.
Json::Json(const char *text) : value(std::make_shared<const Value>(std::string(text))) {}
Json::Json(const array &values) : value(std::make_shared<const Value>(values)) {}
Json::Json(array &&values) : value(std::make_shared<const Value>(std::move(values))) {}
Json::Json(const object &values) : value(std::make_shared<const Value>(values)) {}
Json::Json(object &&values) : value(std::make_shared<const Value>(std::move(values))) {}

// The text must be a single JSON value; empty text or trailing characters make the library throw,
// which ends here as a null value. Since null is also a valid document, callers tell failure by
// error, which success clears.
Json Json::parse(const std::string &text, std::string &error)
{
	try {
		bool too_deep = false;
		Json result = json_from_parsed(nlohmann::json::parse(text), 0, too_deep);
		if (too_deep) {
			error = "exceeded maximum nesting depth";
			return Json();
		}
		error.clear();
		return result;
	} catch (const nlohmann::json::exception &failure) {
		error = failure.what();
		return Json();
	}
}

Json::Type Json::type() const
{
	// The indexes follow the order of alternatives in Value: 1 is double and 2 is int, both
	// reported as NUMBER. Reordering the variant breaks this switch and the one in dump.
	switch (value->index()) {
	case 1:
	case 2:
		return NUMBER;
	case 3:
		return BOOL;
	case 4:
		return STRING;
	case 5:
		return ARRAY;
	case 6:
		return OBJECT;
	default:
		return NUL;
	}
}

double Json::number_value() const
{
	if (const auto *number = std::get_if<double>(value.get()))
		return *number;
	if (const auto *number = std::get_if<int>(value.get()))
		return *number;
	return 0.0;
}

int Json::int_value() const
{
	if (const auto *number = std::get_if<int>(value.get()))
		return *number;
	const double number = number_value();
	// NaN fails both comparisons below and would reach the cast, which is undefined for it.
	if (std::isnan(number))
		return 0;
	// The bounds are tested before the cast because converting an out-of-range double is
	// undefined. So 1e12 gives 2147483647, and 2.9 gives 2.
	if (number <= static_cast<double>(std::numeric_limits<int>::min()))
		return std::numeric_limits<int>::min();
	if (number >= static_cast<double>(std::numeric_limits<int>::max()))
		return std::numeric_limits<int>::max();
	return static_cast<int>(number);
}

bool Json::bool_value() const
{
	const auto *flag = std::get_if<bool>(value.get());
	return flag && *flag;
}

// The reference points into the shared storage and lasts only while some Json holds it.
const std::string &Json::string_value() const
{
	static const std::string empty;
	const auto *text = std::get_if<std::string>(value.get());
	return text ? *text : empty;
}

const Json::array &Json::array_items() const
{
	static const array empty;
	const auto *items = std::get_if<array>(value.get());
	return items ? *items : empty;
}

const Json::object &Json::object_items() const
{
	static const object empty;
	const auto *members = std::get_if<object>(value.get());
	return members ? *members : empty;
}

const Json &Json::operator[](size_t index) const
{
	const array &items = array_items();
	return index < items.size() ? items[index] : null_json();
}

const Json &Json::operator[](const std::string &key) const
{
	const object &members = object_items();
	const auto found = members.find(key);
	return found != members.end() ? found->second : null_json();
}

std::string Json::dump() const
{
	std::string out;
	dump(out);
	return out;
}

void Json::dump(std::string &out) const
{
	switch (value->index()) {
	case 1: {
		const double number = std::get<double>(*value);
		// JSON has no notation for NaN or infinity.
		if (!std::isfinite(number)) {
			out += "null";
			break;
		}
		char text[32];
		// 17 significant digits bring the same double back when read; 0.1 is written as
		// 0.10000000000000001. The longest such text has 24 characters, so it fits.
		snprintf(text, sizeof(text), "%.17g", number);
		out += text;
		break;
	}
	case 2:
		out += std::to_string(std::get<int>(*value));
		break;
	case 3:
		out += std::get<bool>(*value) ? "true" : "false";
		break;
	case 4:
		dump_string(std::get<std::string>(*value), out);
		break;
	case 5: {
		out += '[';
		bool first = true;
		for (const Json &item : std::get<array>(*value)) {
			if (!first)
				out += ',';
			first = false;
			item.dump(out);
		}
		out += ']';
		break;
	}
	case 6: {
		out += '{';
		bool first = true;
		for (const auto &[key, member] : std::get<object>(*value)) {
			if (!first)
				out += ',';
			first = false;
			dump_string(key, out);
			out += ':';
			member.dump(out);
		}
		out += '}';
		break;
	}
	default:
		out += "null";
	}
}

bool Json::operator==(const Json &other) const
{
	if (value == other.value)
		return true;
	if (type() != other.type())
		return false;
	// An int 1 and a double 1.0 are different alternatives, which the variant comparison below
	// would call unequal. Arrays and objects compare their items through this operator, so the
	// rule holds inside them too.
	if (type() == NUMBER)
		return number_value() == other.number_value();
	return *value == *other.value;
}
