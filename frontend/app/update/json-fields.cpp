// The value rules shared by the manifest, the branch list and the what's-new list.
#include "app/update/json-fields.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace update_json {

namespace {

// Reads typed values out of parsed JSON and throws std::runtime_error when a value does not fit.
// Required and the Optional functions look a key up, while the others check and convert a value
// already found, with wrong_type building the message. Those others use the key for that message
// only, so the caller has to pass the name the value came from.
[[noreturn]] void wrong_type(const nlohmann::json &value, const char *key, const char *wanted)
{
	throw std::runtime_error(std::string("key '") + key + "': type must be " + wanted + ", but is " +
				 value.type_name());
}

// Truncates towards zero; values beyond the 64-bit range saturate rather than overflow.
int64_t truncate_float(double value)
{
	if (std::isnan(value))
		return 0;
	// As a double, 9223372036854775807 rounds to 2^63, one beyond the range, hence the >=:
	// converting that value would be undefined. So 1e19 gives the maximum, and -2.7 gives -2.
	const double truncated = std::trunc(value);
	if (truncated >= 9223372036854775807.0)
		return std::numeric_limits<int64_t>::max();
	if (truncated <= -9223372036854775808.0)
		return std::numeric_limits<int64_t>::min();
	return static_cast<int64_t>(truncated);
}

} // namespace

// The reference points into object, which has to outlive it. A value that is not a JSON object has
// no keys to find and ends in the same exception.
const nlohmann::json &Required(const nlohmann::json &object, const char *key)
{
	const auto found = object.find(key);
	if (found == object.end())
		throw std::runtime_error(std::string("key '") + key + "' not found");
	return *found;
}

int64_t NumberOrBoolean(const nlohmann::json &value, const char *key)
{
	if (value.is_boolean())
		return value.get<bool>() ? 1 : 0;
	if (value.is_number_unsigned())
		return static_cast<int64_t>(value.get<uint64_t>());
	if (value.is_number_integer())
		return value.get<int64_t>();
	if (value.is_number_float())
		return truncate_float(value.get<double>());
	wrong_type(value, key, "number");
}

uint64_t UnsignedNumber(const nlohmann::json &value, const char *key)
{
	if (value.is_boolean() || !value.is_number())
		wrong_type(value, key, "number");
	// Read directly, so that the upper half of the range survives: 18446744073709551615 stays as
	// it is. A fraction such as 3.9 takes the path below and gives 3.
	if (value.is_number_unsigned())
		return value.get<uint64_t>();
	return static_cast<uint64_t>(NumberOrBoolean(value, key));
}

std::string String(const nlohmann::json &value, const char *key)
{
	if (!value.is_string())
		wrong_type(value, key, "string");
	return value.get<std::string>();
}

bool Boolean(const nlohmann::json &value, const char *key)
{
	if (!value.is_boolean())
		wrong_type(value, key, "boolean");
	return value.get<bool>();
}

// Hands back the reference it was given, so the check can be wrapped around a lookup without
// copying the array.
const nlohmann::json &Array(const nlohmann::json &value, const char *key)
{
	if (!value.is_array())
		wrong_type(value, key, "array");
	return value;
}

const nlohmann::json &Object(const nlohmann::json &value, const char *key)
{
	if (!value.is_object())
		wrong_type(value, key, "object");
	return value;
}

// Absence alone gives the default: a key that is present with null or another wrong type still
// throws.
std::string OptionalString(const nlohmann::json &object, const char *key)
{
	const auto found = object.find(key);
	return found == object.end() ? std::string() : String(*found, key);
}

bool OptionalBoolean(const nlohmann::json &object, const char *key)
{
	const auto found = object.find(key);
	// The comparison comes first so that the end iterator is not dereferenced for an absent key.
	return found != object.end() && Boolean(*found, key);
}

int64_t OptionalNumber(const nlohmann::json &object, const char *key)
{
	const auto found = object.find(key);
	return found == object.end() ? 0 : NumberOrBoolean(*found, key);
}

} // namespace update_json
