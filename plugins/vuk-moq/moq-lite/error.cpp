// Display, debug and code of every error variant, and the session close rule.
#include "moq-lite/error.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

namespace {

// Builds error values, reads their payloads back and turns them into texts and numeric codes. The
// factories store a kind together with a matching payload, and each accessor checks the kind
// before it reads the payload. One table, indexed by the variant, supplies names, texts and codes;
// the text functions extend its entries with the payload. When a session ends, session_close uses
// these to choose the log level, close code and reason.
class TextTransportError final : public TransportError {
      public:
	explicit TextTransportError(std::string text) : text_(std::move(text)) {}
	std::string text() const override { return text_; }

      private:
	std::string text_;
};

struct VariantInfo {
	const char *name;
	const char *text; // display text, or its prefix for variants with a payload
	uint32_t code;
};

// Rows are looked up by Error::index(), so their order must match it; a misplaced row would give
// an error another variant's name, text and code.
const VariantInfo variants[] = {
	{"Transport", "transport error: ", 4},
	{"Decode", "decode error: ", 5},
	{"Version", "unsupported versions: ", 9},
	{"RequiredExtension", "extension required: ", 1},
	{"UnexpectedStream", "unexpected stream type", 10},
	{"BoundsExceeded", "varint bounds exceeded", 11},
	{"Duplicate", "duplicate", 12},
	{"Cancel", "cancelled", 0},
	{"Timeout", "timeout", 3},
	{"Old", "old", 2},
	{"App", "app code=", 64},
	{"NotFound", "not found", 13},
	{"WrongSize", "wrong frame size", 14},
	{"ProtocolViolation", "protocol violation", 15},
	{"Unauthorized", "unauthorized", 6},
	{"UnexpectedMessage", "unexpected message", 16},
	{"Unsupported", "unsupported", 17},
	{"TooLarge", "too large", 18},
	{"TooManyParameters", "too many parameters", 19},
	{"InvalidRole", "invalid role", 20},
};

std::string version_list(const std::vector<uint64_t> &versions)
{
	// An empty list gives "[]", and the versions 1 and 2 give "[1, 2]".
	std::string text = "[";
	for (size_t i = 0; i < versions.size(); ++i) {
		if (i)
			text += ", ";
		text += std::to_string(versions[i]);
	}
	return text + "]";
}

} // namespace

std::shared_ptr<const TransportError> transport_error(std::string text)
{
	return std::make_shared<const TextTransportError>(std::move(text));
}

Error Error::Transport(std::shared_ptr<const TransportError> error)
{
	// A null pointer is refused here because the text functions dereference the transport error
	// without checking.
	invariant(error != nullptr, "Error::Transport without a transport error");
	return Error(std::move(error));
}

Error Error::Decode(DecodeError error)
{
	return Error(std::move(error));
}

Error Error::Version(std::vector<uint64_t> client, std::vector<uint64_t> server)
{
	Error result(Kind::Version);
	result.payload_ = Versions{std::move(client), std::move(server)};
	return result;
}

Error Error::RequiredExtension(uint64_t id)
{
	Error result(Kind::RequiredExtension);
	// The payload is stored by its type: this one must stay uint64_t and the one in App uint32_t,
	// since extension and app_code ask for exactly those types.
	result.payload_ = id;
	return result;
}

Error Error::App(uint32_t code)
{
	Error result(Kind::App);
	result.payload_ = code;
	return result;
}

const std::shared_ptr<const TransportError> &Error::transport() const
{
	// The accessors test the kind first, so a call on the wrong variant is reported under the
	// accessor's own name before std::get is reached.
	invariant(kind_ == Kind::Transport, "Error::transport on another variant");
	return std::get<std::shared_ptr<const TransportError>>(payload_);
}

const DecodeError &Error::decode() const
{
	invariant(kind_ == Kind::Decode, "Error::decode on another variant");
	return std::get<DecodeError>(payload_);
}

const std::vector<uint64_t> &Error::client_versions() const
{
	invariant(kind_ == Kind::Version, "Error::client_versions on another variant");
	return std::get<Versions>(payload_).client;
}

const std::vector<uint64_t> &Error::server_versions() const
{
	invariant(kind_ == Kind::Version, "Error::server_versions on another variant");
	return std::get<Versions>(payload_).server;
}

uint64_t Error::extension() const
{
	invariant(kind_ == Kind::RequiredExtension, "Error::extension on another variant");
	return std::get<uint64_t>(payload_);
}

uint32_t Error::app_code() const
{
	invariant(kind_ == Kind::App, "Error::app_code on another variant");
	return std::get<uint32_t>(payload_);
}

bool operator==(const Error &a, const Error &b)
{
	// Transport payloads compare as shared pointers, so two transport errors with the same text
	// but separate objects are unequal. The other payloads compare by value.
	return a.kind_ == b.kind_ && a.payload_ == b.payload_;
}

uint32_t to_code(const Error &error)
{
	// Application codes are shifted above the codes in the table, whose other rows stop at 20: app
	// code 0 becomes 64 and 404 becomes 468.
	if (error.kind() == Error::Kind::App)
		return error.app_code() + 64; // wraps in 32 bits, as on the wire
	return variants[error.index()].code;
}

std::string to_string(const Error &error)
{
	std::string text = variants[error.index()].text;
	switch (error.kind()) {
	case Error::Kind::Transport:
		return text + error.transport()->text();
	case Error::Kind::Decode:
		return text + to_string(error.decode());
	case Error::Kind::Version:
		// For client versions 1 and 2 and server version 3 the text is "unsupported versions:
		// client=[1, 2] server=[3]".
		return text + "client=" + version_list(error.client_versions()) +
		       " server=" + version_list(error.server_versions());
	case Error::Kind::RequiredExtension:
		return text + std::to_string(error.extension());
	case Error::Kind::App:
		return text + std::to_string(error.app_code());
	// The remaining variants have no payload to show, so the table text is already complete.
	default:
		return text;
	}
}

std::string debug_string(const Error &error)
{
	std::string name = variants[error.index()].name;
	switch (error.kind()) {
	case Error::Kind::Transport:
		return name + "(" + error.transport()->text() + ")";
	case Error::Kind::Decode:
		return name + "(" + debug_string(error.decode()) + ")";
	case Error::Kind::Version:
		return name + "(" + version_list(error.client_versions()) + ", " +
		       version_list(error.server_versions()) + ")";
	case Error::Kind::RequiredExtension:
		return name + "(" + std::to_string(error.extension()) + ")";
	case Error::Kind::BoundsExceeded:
		// The nested error has no data of its own, so this prints
		// "BoundsExceeded(BoundsExceeded)".
		return name + "(" + debug_string(moq_lite::BoundsExceeded{}) + ")";
	case Error::Kind::App:
		return name + "(" + std::to_string(error.app_code()) + ")";
	default:
		return name;
	}
}

std::ostream &operator<<(std::ostream &out, const Error &error)
{
	return out << to_string(error);
}

SessionClose session_close(const Result<void> &outcome)
{
	// Success has to be handled first, because only a failed outcome has an error to read.
	if (outcome.ok())
		return {log::Level::Info, "session closed", 0, ""};
	const Error &error = outcome.error();
	// A transport failure is logged as information and closes with code 1 and no reason, not with
	// its table code 4. Any other error is a warning that carries its own code and text: Timeout
	// gives 3 and "timeout".
	if (error.kind() == Error::Kind::Transport)
		return {log::Level::Info, "session terminated", 1, ""};
	return {log::Level::Warn, "session error", to_code(error), to_string(error)};
}

} // namespace moq_lite
