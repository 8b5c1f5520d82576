// What every control message shares: the frame (type, 16-bit length, body), the field types,
// track namespaces as tuples, and the reader and writer of body fields.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/error.hpp"
#include "moq-lite/panic.hpp"
#include "moq-lite/path.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/ietf/version.hpp"
#include "moq-lite/ietf/values.hpp"
#include "moq-lite/parameters.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moq_lite::ietf {

// The 16-bit length bounds every body.
inline constexpr size_t max_body_size = 0xFFFF;

// Namespace tuples: a part count, then each part as a byte string; the empty path is one 0 byte.
size_t namespace_size(const Path &path);
void encode_namespace(const Path &path, std::vector<uint8_t> &buffer);

// Reads a body field by field. The first failure sticks: later reads do nothing and give zero
// values, so a decoder reads its fields in wire order and looks at the outcome once.
class BodyReader {
      public:
	explicit BodyReader(Cursor &body) : body_(&body) {}

	uint64_t varint();
	uint8_t byte();
	// A single byte that must be at most max, else InvalidValue.
	uint8_t byte_at_most(uint8_t max);
	bool flag() { return byte_at_most(1) != 0; }
	GroupOrder group_order() { return static_cast<GroupOrder>(byte_at_most(2)); }
	FilterType filter_type();
	std::string text();
	// A namespace tuple; the parts are joined and normalised as a path.
	Path track_namespace();
	Location location();
	// Reads the parameter list and drops it.
	void parameters();

	void fail(DecodeError error);
	bool ok() const { return !error_; }
	const DecodeError &error() const { return *error_; }

	// The value when every read succeeded, else the first failure.
	template <class M> Result<M, DecodeError> finish(M message)
	{
		if (error_)
			return *error_;
		return message;
	}

      private:
	Cursor *body_;
	std::optional<DecodeError> error_;
};

// Appends body fields in wire order.
class BodyWriter {
      public:
	explicit BodyWriter(std::vector<uint8_t> &buffer) : buffer_(&buffer) {}

	void varint(uint64_t value);
	void byte(uint8_t value);
	void text(std::string_view text);
	void track_namespace(const Path &path) { encode_namespace(path, *buffer_); }
	void location(const Location &location) { encode_location(location, *buffer_); }
	// This side never sends parameters: the count 0.
	void no_parameters() { byte(0); }

      private:
	std::vector<uint8_t> *buffer_;
};

// Sizes of body fields, for the length computed before anything is written.
inline size_t text_size(std::string_view text)
{
	return string_field_size(text.size());
}
inline size_t location_size(const Location &location)
{
	return varint_size(location.group) + varint_size(location.object);
}

// Appends the length and the body of a message whose body size it computes first; a body over
// max_body_size is refused with TooLarge and nothing is written.
template <class M> Result<void> encode_framed(const M &message, std::vector<uint8_t> &buffer)
{
	const size_t size = message.body_size();
	if (size > max_body_size)
		return Error::TooLarge;
	buffer.push_back(static_cast<uint8_t>(size >> 8));
	buffer.push_back(static_cast<uint8_t>(size & 0xFF));
	const size_t start = buffer.size();
	BodyWriter writer(buffer);
	message.encode_body(writer);
	invariant(buffer.size() - start == size, "control message body differs from its computed size");
	return {};
}

// Debug texts of field types; peer texts are escaped.
std::string debug_request_id(uint64_t id);
std::string debug_namespace(const Path &path);
std::string debug_text(std::string_view text);

// Builds "Name { field: value, ... }".
class DebugFields {
      public:
	explicit DebugFields(std::string_view name) : text_(name) {}
	DebugFields &add(std::string_view field, const std::string &value);
	DebugFields &add(std::string_view field, uint64_t value) { return add(field, std::to_string(value)); }
	std::string done();

      private:
	std::string text_;
	bool first_ = true;
};

} // namespace moq_lite::ietf
