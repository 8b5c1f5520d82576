// Messages, debugging forms and causes of the media layer errors.
#include "velk/error.hpp"

#include <cstdio>

#include "velk/unicode.hpp"

namespace velk {

namespace {

// Gives media-layer errors their text for users, their debugging form and their cause. An Error
// picks each text by visiting its variant with a set of lambdas merged into one visitor, and its
// debugging form adds a name looked up by the variant's index. An ImportError instead shares one
// constant state, with a message and a cause whose type is hidden behind a virtual message().
template <typename... Handlers> struct Overloaded : Handlers... {
	using Handlers::operator()...;
};
// Deduces the handler types from the braces, since the type of a lambda cannot be written out.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A byte shown as a quoted character, escaped the way a character literal is.
std::string quoted_character(char byte)
{
	unsigned char c = static_cast<unsigned char>(byte);
	switch (c) {
	case '\'':
		return "'\\''";
	case '\\':
		return "'\\\\'";
	case '\n':
		return "'\\n'";
	case '\r':
		return "'\\r'";
	case '\t':
		return "'\\t'";
	case '\0':
		return "'\\0'";
	}
	std::string out = "'";
	if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
		char escaped[16];
		std::snprintf(escaped, sizeof(escaped), "\\u{%x}", c);
		out += escaped;
	} else {
		// The byte is taken as the code point of that number, not as a piece of a UTF-8 sequence,
		// so 0xE9 shows as é.
		append_utf8(out, c);
	}
	return out + "'";
}

// Indexed by the position of the alternative in Error::Value, so both lists must keep the same
// order and length; a variant added in the middle of one alone would shift the names after it.
const char *const variant_names[] = {
	"Moq",
	"Decode",
	"Json",
	"DuplicateTrack",
	"MissingTrack",
	"InvalidSession",
	"EmptyGroup",
	"InvalidCodec",
	"InvalidFrame",
	"UnsupportedCodec",
	"ExpectedInt",
	"Hex",
	"TimestampOverflow",
	"MissingKeyframe",
	"TimestampBackwards",
	"Http",
	"Url",
	"UnknownFormat",
};

} // namespace

std::string HexError::message() const
{
	switch (kind) {
	case Kind::InvalidCharacter:
		return "Invalid character " + quoted_character(character) + " at position " + std::to_string(index);
	case Kind::OddLength:
		return "Odd number of digits";
	case Kind::InvalidLength:
		return "Invalid string length";
	}
	// Reached only if kind holds a value outside the enumerators.
	return {};
}

std::string HexError::debug() const
{
	switch (kind) {
	case Kind::InvalidCharacter:
		// The names printed here differ from the enumerators: a 'g' at offset 3 gives
		// InvalidHexCharacter { c: 'g', index: 3 }.
		return "InvalidHexCharacter { c: " + quoted_character(character) + ", index: " + std::to_string(index) +
		       " }";
	case Kind::OddLength:
		return "OddLength";
	case Kind::InvalidLength:
		return "InvalidStringLength";
	}
	return {};
}

std::string Error::message() const
{
	// There is no catch-all handler, so a new variant does not compile until it has a message. All
	// handlers must return the same type, hence the std::string around plain literals.
	return std::visit(Overloaded{
				  [](const Moq &e) { return "moq lite error: " + moq_lite::to_string(e.error); },
				  [](const Decode &e) { return "decode error: " + moq_lite::to_string(e.error); },
				  [](const Json &e) { return "json error: " + e.error->message; },
				  [](const DuplicateTrack &) { return std::string("duplicate track"); },
				  [](const MissingTrack &) { return std::string("missing track"); },
				  [](const InvalidSession &) { return std::string("invalid session ID"); },
				  [](const EmptyGroup &) { return std::string("empty group"); },
				  [](const InvalidCodec &) { return std::string("invalid codec"); },
				  [](const InvalidFrame &) { return std::string("invalid frame"); },
				  [](const UnsupportedCodec &) { return std::string("unsupported codec"); },
				  [](const ExpectedInt &) { return std::string("expected int"); },
				  [](const Hex &e) { return "hex error: " + e.error.message(); },
				  [](const TimestampOverflow &) { return std::string("timestamp overflow"); },
				  [](const MissingKeyframe &) { return std::string("must start with a keyframe"); },
				  [](const TimestampBackwards &) { return std::string("timestamp went backwards"); },
				  [](const Http &e) { return "http error: " + e.error->message; },
				  [](const Url &e) { return "url parse error: " + e.error.message; },
				  [](const UnknownFormat &e) { return "unknown format: " + e.name; },
			  },
			  value_);
}

std::string Error::debug() const
{
	// Variants with nothing to show fall to the generic last handler and give an empty payload; a
	// new variant lands there too unless it gets a handler.
	std::string payload =
		std::visit(Overloaded{
				   [](const Moq &e) { return moq_lite::debug_string(e.error); },
				   [](const Decode &e) { return moq_lite::debug_string(e.error); },
				   [](const Json &e) { return "JsonError(\"" + e.error->message + "\")"; },
				   [](const ExpectedInt &e) { return e.error.debug(); },
				   [](const Hex &e) { return e.error.debug(); },
				   [](const TimestampOverflow &) { return std::string("TimeOverflow"); },
				   [](const Http &e) { return "HttpError(\"" + e.error->message + "\")"; },
				   [](const Url &e) { return "UrlError(\"" + e.error.message + "\")"; },
				   [](const UnknownFormat &e) { return "\"" + e.name + "\""; },
				   [](const auto &) { return std::string(); },
			   },
			   value_);
	std::string name = variant_names[value_.index()];
	// InvalidCodec prints as its bare name, an empty number as ExpectedInt(IntError { kind: Empty
	// }). An UnknownFormat with an empty name still has its quotes as payload, so it keeps the
	// parentheses.
	return payload.empty() ? name : name + "(" + payload + ")";
}

std::optional<std::string> Error::cause() const
{
	// The return types are spelled out because strings, literals and nullopt must all become one
	// type for the visit. Json and Http are among the variants that reach the last handler and
	// give no cause.
	return std::visit(
		Overloaded{
			[](const Moq &e) -> std::optional<std::string> { return moq_lite::to_string(e.error); },
			[](const Decode &e) -> std::optional<std::string> { return moq_lite::to_string(e.error); },
			[](const ExpectedInt &e) -> std::optional<std::string> { return e.error.message(); },
			[](const Hex &e) -> std::optional<std::string> { return e.error.message(); },
			[](const TimestampOverflow &) -> std::optional<std::string> { return "time overflow"; },
			[](const Url &e) -> std::optional<std::string> { return e.error.message; },
			[](const auto &) -> std::optional<std::string> { return std::nullopt; },
		},
		value_);
}

// The cause pointer stays null, which makes cause() return null and cause_message() return
// nothing.
ImportError::ImportError(std::string message) : state_(std::make_shared<const State>(State{std::move(message), {}})) {}

ImportError::ImportError(Error cause)
{
	// The message must be taken before the next line moves the error away.
	std::string message = cause.message();
	auto held = std::make_shared<const HeldCause<Error>>(std::move(cause));
	state_ = std::make_shared<const State>(State{std::move(message), std::move(held)});
}

std::optional<std::string> ImportError::cause_message() const
{
	if (!state_->cause)
		return std::nullopt;
	// The virtual call reaches the message() of the wrapped type, so that type need not be known
	// here.
	return state_->cause->message();
}

} // namespace velk
