// Lookup and encoding of parameter blocks.
#include "moq-lite/parameters.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

void Parameters::set_int(uint64_t key, uint64_t value)
{
	// The encoded block has no type tag: decode_parameters picks the value's form from key % 2
	// alone. An integer 5 stored under key 3 would be read back as the length of a byte string.
	invariant(key % 2 == 0, "an integer parameter needs an even key");
	ints_[key] = value;
}

void Parameters::set_bytes(uint64_t key, std::vector<uint8_t> bytes)
{
	invariant(key % 2 == 1, "a byte parameter needs an odd key");
	bytes_[key] = std::move(bytes);
}

std::optional<uint64_t> Parameters::get_int(uint64_t key) const
{
	auto found = ints_.find(key);
	if (found == ints_.end())
		return std::nullopt;
	return found->second;
}

// Null means the key is absent; an empty value still gives a pointer. It points into the table, so
// a later set_bytes on the same key changes what it shows.
const std::vector<uint8_t> *Parameters::get_bytes(uint64_t key) const
{
	auto found = bytes_.find(key);
	return found == bytes_.end() ? nullptr : &found->second;
}

Bytes encode_parameters(const Parameters &parameters)
{
	BytesMut buffer;
	varint_encode_usize(parameters.size(), buffer);
	for (const auto &[key, value] : parameters.ints()) {
		varint_encode_u64(key, buffer);
		varint_encode_u64(value, buffer);
	}
	for (const auto &[key, value] : parameters.byte_values()) {
		varint_encode_u64(key, buffer);
		encode_bytes(value, buffer);
	}
	return buffer.freeze();
}

} // namespace moq_lite
