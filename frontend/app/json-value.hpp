// A small JSON value of the importers and the browser-dock list: objects ordered by key, arrays,
// strings, numbers (whole or floating), booleans and null. Reading a member that is missing, or of a
// value that is no object or array, gives null; nothing throws.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class Json {
      public:
	enum Type { NUL, NUMBER, BOOL, STRING, ARRAY, OBJECT };
	using array = std::vector<Json>;
	using object = std::map<std::string, Json>;

	Json() noexcept;
	Json(std::nullptr_t) noexcept;
	Json(double value);
	Json(int value);
	Json(bool value);
	Json(const std::string &value);
	Json(std::string &&value);
	Json(const char *value);
	Json(const array &values);
	Json(array &&values);
	Json(const object &values);
	Json(object &&values);
	// Keeps pointers from turning into booleans.
	Json(void *) = delete;

	// The text's one value; on failure a null value and a description in error.
	static Json parse(const std::string &text, std::string &error);

	Type type() const;
	bool is_null() const { return type() == NUL; }
	bool is_number() const { return type() == NUMBER; }
	bool is_bool() const { return type() == BOOL; }
	bool is_string() const { return type() == STRING; }
	bool is_array() const { return type() == ARRAY; }
	bool is_object() const { return type() == OBJECT; }

	// 0, false, "" or an empty container unless the value is of that kind.
	double number_value() const;
	// Truncated toward zero and held to the 32-bit range.
	int int_value() const;
	bool bool_value() const;
	const std::string &string_value() const;
	const array &array_items() const;
	const object &object_items() const;

	const Json &operator[](size_t index) const;
	const Json &operator[](const std::string &key) const;

	// Compact text: no blanks, object members in key order.
	std::string dump() const;
	void dump(std::string &out) const;

	bool operator==(const Json &other) const;
	bool operator!=(const Json &other) const { return !(*this == other); }

      private:
	// Whole numbers keep their integer form in text, as they were made or read.
	using Value = std::variant<std::nullptr_t, double, int, bool, std::string, array, object>;
	static const std::shared_ptr<const Value> &null_storage();
	std::shared_ptr<const Value> value;
};
