// Namespace tuples, body field reading and writing, and the debug texts of shared field types.
#include "moq-lite/ietf/message.hpp"

#include "moq-lite/coding/field.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/log/debug-text.hpp"

namespace moq_lite::ietf {

namespace {

// Parts are reserved for up front; a larger count grows the list as parts actually arrive.
constexpr size_t reserved_parts = 16;

// Calls visit with each part between slashes, in order: "a/b" gives "a" and "b", an empty path
// gives no call. The views point into the path's text, so visit must copy what it wants to keep.
template <class F> void for_each_part(const Path &path, F &&visit)
{
	std::string_view rest = path.text();
	while (!rest.empty()) {
		const size_t slash = rest.find('/');
		visit(rest.substr(0, slash));
		// The last part has no slash after it. Without this break, npos + 1 would wrap to 0,
		// nothing would be removed and the loop would never end.
		if (slash == std::string_view::npos)
			break;
		rest.remove_prefix(slash + 1);
	}
}

size_t part_count(const Path &path)
{
	size_t count = 0;
	for_each_part(path, [&](std::string_view) { ++count; });
	return count;
}

} // namespace

// Must give exactly the number of bytes encode_namespace appends, because body sizes are built
// from it and encode_framed stops the program on a difference.
size_t namespace_size(const Path &path)
{
	if (path.empty())
		return 1;
	size_t size = varint_size_usize(part_count(path));
	for_each_part(path, [&](std::string_view part) { size += string_field_size(part.size()); });
	return size;
}

void encode_namespace(const Path &path, std::vector<uint8_t> &buffer)
{
	varint_encode_usize(path.empty() ? 0 : part_count(path), buffer);
	for_each_part(path, [&](std::string_view part) { encode_string(part, buffer); });
}

// The pattern of the readers that touch the body: do nothing after a failure, otherwise decode,
// and on failure keep the error and return a zero value.
uint64_t BodyReader::varint()
{
	if (error_)
		return 0;
	auto value = varint_decode(*body_);
	if (!value) {
		error_ = std::move(value).error();
		return 0;
	}
	return *value;
}

uint8_t BodyReader::byte()
{
	if (error_)
		return 0;
	auto value = decode_u8(*body_);
	if (!value) {
		error_ = std::move(value).error();
		return 0;
	}
	return *value;
}

uint8_t BodyReader::byte_at_most(uint8_t max)
{
	const uint8_t value = byte();
	// A failed byte() returned 0, which is within every max, so its own error stays and
	// InvalidValue is kept for a value really read.
	if (value > max) {
		fail(DecodeError::InvalidValue);
		return 0;
	}
	return value;
}

FilterType BodyReader::filter_type()
{
	const uint64_t value = varint();
	// A failed read also gives 0, so error_ is looked at first to tell it from a 0 sent by the
	// peer. LargestObject is only a filler on failure, as finish() then drops the message.
	if (!error_ && (value < 1 || value > 4)) {
		fail(DecodeError::InvalidValue);
		return FilterType::LargestObject;
	}
	return error_ ? FilterType::LargestObject : static_cast<FilterType>(value);
}

std::string BodyReader::text()
{
	if (error_)
		return {};
	auto value = decode_string(*body_);
	if (!value) {
		error_ = std::move(value).error();
		return {};
	}
	return std::move(value).value();
}

Path BodyReader::track_namespace()
{
	// The count comes from the peer and is not trusted for memory. Each turn of the loop has to
	// read a part, so a count larger than the body ends at the first failed read, and the parts
	// read so far are dropped.
	const uint64_t count = varint();
	if (error_ || count == 0)
		return Path();
	std::vector<std::string> parts;
	parts.reserve(static_cast<size_t>(std::min<uint64_t>(count, reserved_parts)));
	for (uint64_t i = 0; i < count; ++i) {
		std::string part = text();
		if (error_)
			return Path();
		parts.push_back(std::move(part));
	}
	std::string joined;
	for (size_t i = 0; i < parts.size(); ++i) {
		// The separator goes before every part but the first: "a" and "b" become "a/b".
		if (i)
			joined += '/';
		joined += parts[i];
	}
	return Path(std::move(joined));
}

Location BodyReader::location()
{
	if (error_)
		return {};
	auto location = decode_location(*body_);
	if (!location) {
		error_ = std::move(location).error();
		return {};
	}
	return *location;
}

void BodyReader::parameters()
{
	if (error_)
		return;
	// Decoded although the result is dropped, so that a malformed list still fails the message.
	auto parameters = decode_parameters(*body_);
	if (!parameters)
		error_ = std::move(parameters).error();
}

// Keeps the earliest error, so callers may report a follow-up failure without hiding its cause.
void BodyReader::fail(DecodeError error)
{
	if (!error_)
		error_ = std::move(error);
}

void BodyWriter::varint(uint64_t value)
{
	varint_encode_u64(value, *buffer_);
}

void BodyWriter::byte(uint8_t value)
{
	encode_u8(value, *buffer_);
}

void BodyWriter::text(std::string_view text)
{
	encode_string(text, *buffer_);
}

std::string debug_request_id(uint64_t id)
{
	return debug_string(RequestId{id});
}

std::string debug_namespace(const Path &path)
{
	return "Path(" + quoted_escaped(path.text()) + ")";
}

std::string debug_text(std::string_view text)
{
	return quoted_escaped(text);
}

DebugFields &DebugFields::add(std::string_view field, const std::string &value)
{
	// The first field opens the brace and later ones add a comma, giving "Name { a: 1, b: 2 }".
	text_ += first_ ? " { " : ", ";
	first_ = false;
	text_ += field;
	text_ += ": ";
	text_ += value;
	return *this;
}

std::string DebugFields::done()
{
	// With no field added no brace was opened, so the text is the bare name. The text is moved
	// out, so the builder is finished after this call.
	text_ += first_ ? "" : " }";
	return std::move(text_);
}

} // namespace moq_lite::ietf
