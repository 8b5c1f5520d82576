// Display and debug texts of DecodeError.
#include "moq-lite/coding/decode-error.hpp"

namespace moq_lite {

namespace {

// Both text tables are indexed by the error's kind, so a new kind needs an entry in each at the
// same position. The factories here build the two variants that carry a payload, and the text
// functions append that payload to the table entry. InvalidMessage(7) displays as "invalid
// message: 7" and debugs as "InvalidMessage(7)".
const char *const variant_names[] = {
	"Short",        "Long",    "InvalidString",  "InvalidMessage", "InvalidSubscribeLocation",
	"InvalidValue", "TooMany", "BoundsExceeded", "ExpectedEnd",    "ExpectedData",
	"Duplicate",    "Missing", "Unsupported",
};

const char *const display_texts[] = {
	"short buffer",  "long buffer", "invalid string",  "invalid message: ", "invalid subscribe location",
	"invalid value", "too many",    "bounds exceeded", "expected end",      "expected data",
	"duplicate",     "missing",     "unsupported",
};

} // namespace

DecodeError DecodeError::InvalidString(Utf8Error error)
{
	DecodeError result(Kind::InvalidString);
	result.utf8_ = std::make_shared<const Utf8Error>(std::move(error));
	return result;
}

DecodeError DecodeError::InvalidMessage(uint64_t type)
{
	DecodeError result(Kind::InvalidMessage);
	result.message_type_ = type;
	return result;
}

bool operator==(const DecodeError &a, const DecodeError &b)
{
	if (a.kind_ != b.kind_ || a.message_type_ != b.message_type_)
		return false;
	// With at least one pointer null, comparing the pointers is true only if both are; otherwise
	// the rejected bytes and positions are compared by content.
	if (!a.utf8_ || !b.utf8_)
		return a.utf8_ == b.utf8_;
	return *a.utf8_ == *b.utf8_;
}

std::string to_string(const DecodeError &error)
{
	std::string text = display_texts[error.index()];
	if (error.kind() == DecodeError::Kind::InvalidMessage)
		text += std::to_string(error.message_type());
	return text;
}

std::string debug_string(const DecodeError &error)
{
	std::string text = variant_names[error.index()];
	if (error.kind() == DecodeError::Kind::InvalidMessage) {
		text += "(" + std::to_string(error.message_type()) + ")";
	} else if (const Utf8Error *utf8 = error.utf8_error()) {
		// The bytes 61 FF fail at offset 1 and print as InvalidString(Utf8Error { valid_up_to: 1,
		// length: 2 }).
		text += "(Utf8Error { valid_up_to: " + std::to_string(utf8->valid_up_to) +
			", length: " + std::to_string(utf8->bytes.size()) + " })";
	}
	return text;
}

std::ostream &operator<<(std::ostream &out, const DecodeError &error)
{
	return out << to_string(error);
}

} // namespace moq_lite
