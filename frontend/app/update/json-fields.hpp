// Typed reads of the update server's JSON documents: each names the key in its fault and follows
// the documents' value rules (numbers truncate, booleans count as 0 and 1 where numbers are read).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace update_json {

// Throws std::runtime_error naming the key when it is missing.
const nlohmann::json &Required(const nlohmann::json &object, const char *key);

// A number (a fraction truncated) or a boolean; anything else throws.
int64_t NumberOrBoolean(const nlohmann::json &value, const char *key);
// A number (a fraction truncated); a boolean or anything else throws.
uint64_t UnsignedNumber(const nlohmann::json &value, const char *key);
std::string String(const nlohmann::json &value, const char *key);
bool Boolean(const nlohmann::json &value, const char *key);
// Throws unless the value is an array (or an object, for Object).
const nlohmann::json &Array(const nlohmann::json &value, const char *key);
const nlohmann::json &Object(const nlohmann::json &value, const char *key);

// The optional keys of the branch and what's-new lists: absent (or null for objects) gives the
// default.
std::string OptionalString(const nlohmann::json &object, const char *key);
bool OptionalBoolean(const nlohmann::json &object, const char *key);
int64_t OptionalNumber(const nlohmann::json &object, const char *key);

} // namespace update_json
