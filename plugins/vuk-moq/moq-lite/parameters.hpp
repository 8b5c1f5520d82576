// Parameters: the set-up parameters (also the parameter lists of control messages), two tables
// keyed by a 64-bit key; on the wire an even key carries an integer and an odd key a byte string.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/field.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace moq_lite {

// Keys the library knows by role.
inline constexpr uint64_t parameter_max_request_id = 2;
inline constexpr uint64_t parameter_implementation = 7;
// More entries than this in one block are refused.
inline constexpr uint64_t max_parameters = 64;

class Parameters {
      public:
	// Inserts or replaces; the key's parity must match the kind, or the block would not read back.
	void set_int(uint64_t key, uint64_t value);
	void set_bytes(uint64_t key, std::vector<uint8_t> bytes);
	std::optional<uint64_t> get_int(uint64_t key) const;
	const std::vector<uint8_t> *get_bytes(uint64_t key) const;

	size_t size() const { return ints_.size() + bytes_.size(); }
	const std::unordered_map<uint64_t, uint64_t> &ints() const { return ints_; }
	const std::unordered_map<uint64_t, std::vector<uint8_t>> &byte_values() const { return bytes_; }

	friend bool operator==(const Parameters &, const Parameters &) = default;

      private:
	template <ReadBuffer B> friend Result<Parameters, DecodeError> decode_parameters(B &buffer);

	std::unordered_map<uint64_t, uint64_t> ints_;
	std::unordered_map<uint64_t, std::vector<uint8_t>> bytes_;
};

// Count, every integer entry, then every byte entry; within each kind in no particular order.
Bytes encode_parameters(const Parameters &parameters);

// Bytes after the last entry are left unread.
template <ReadBuffer B> Result<Parameters, DecodeError> decode_parameters(B &buffer)
{
	auto count = varint_decode(buffer);
	if (!count)
		return std::move(count).error();
	if (*count > max_parameters)
		return DecodeError::TooMany;
	Parameters parameters;
	for (uint64_t i = 0; i < *count; ++i) {
		auto key = varint_decode(buffer);
		if (!key)
			return std::move(key).error();
		// The duplicate is reported even when its value has not fully arrived.
		if (*key % 2 == 0) {
			if (parameters.ints_.contains(*key))
				return DecodeError::Duplicate;
			auto value = varint_decode(buffer);
			if (!value)
				return std::move(value).error();
			parameters.ints_.emplace(*key, *value);
		} else {
			if (parameters.bytes_.contains(*key))
				return DecodeError::Duplicate;
			auto value = decode_bytes(buffer);
			if (!value)
				return std::move(value).error();
			parameters.bytes_.emplace(*key, std::move(*value));
		}
	}
	return parameters;
}

} // namespace moq_lite
