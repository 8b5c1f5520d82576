// Splits one fuzzer input into the parts a target needs: single bytes that choose, pieces with a
// length of their own, and the rest. Past the end every part is empty, so any input is usable.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vuk_fuzz {

class FuzzInput {
      public:
	FuzzInput(const uint8_t *data, size_t size) : bytes_(data, size) {}

	bool empty() const { return bytes_.empty(); }
	size_t remaining() const { return bytes_.size(); }

	uint8_t byte()
	{
		if (bytes_.empty())
			return 0;
		const uint8_t value = bytes_.front();
		bytes_ = bytes_.subspan(1);
		return value;
	}
	// A piece whose length is the next byte (at most 255 bytes), or the next two bytes, most
	// significant first, when wide.
	std::span<const uint8_t> piece(bool wide = false)
	{
		size_t length = byte();
		if (wide)
			length = length << 8 | byte();
		return take(length);
	}
	std::span<const uint8_t> take(size_t length)
	{
		length = std::min(length, bytes_.size());
		auto taken = bytes_.first(length);
		bytes_ = bytes_.subspan(length);
		return taken;
	}
	std::span<const uint8_t> rest() { return take(bytes_.size()); }

      private:
	std::span<const uint8_t> bytes_;
};

inline std::string_view as_text(std::span<const uint8_t> bytes)
{
	return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

} // namespace vuk_fuzz
