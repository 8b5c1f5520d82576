// moq_lite::Error, the one error of the library, with its display text and its close, reset and
// stop code, and the rule by which a finished session is closed.
#pragma once

#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/unit-errors.hpp"
#include "moq-lite/log/level.hpp"
#include "moq-lite/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace moq_lite {

// Whatever a transport reports; the library only shows and shares it.
class TransportError {
      public:
	virtual ~TransportError() = default;
	virtual std::string text() const = 0;
};

// A transport error that is its text.
std::shared_ptr<const TransportError> transport_error(std::string text);

class Error {
      public:
	// In variant order: the position is the variant's index.
	enum class Kind : uint8_t {
		Transport,
		Decode,
		Version,
		RequiredExtension,
		UnexpectedStream,
		BoundsExceeded,
		Duplicate,
		Cancel,
		Timeout,
		Old,
		App,
		NotFound,
		WrongSize,
		ProtocolViolation,
		Unauthorized,
		UnexpectedMessage,
		Unsupported,
		TooLarge,
		TooManyParameters,
		InvalidRole,
	};

	static const Error UnexpectedStream;
	static const Error BoundsExceeded;
	static const Error Duplicate;
	static const Error Cancel;
	static const Error Timeout;
	static const Error Old;
	static const Error NotFound;
	static const Error WrongSize;
	static const Error ProtocolViolation;
	static const Error Unauthorized;
	static const Error UnexpectedMessage;
	static const Error Unsupported;
	static const Error TooLarge;
	static const Error TooManyParameters;
	static const Error InvalidRole;
	static Error Transport(std::shared_ptr<const TransportError> error);
	static Error Decode(DecodeError error);
	static Error Version(std::vector<uint64_t> client, std::vector<uint64_t> server);
	static Error RequiredExtension(uint64_t id);
	static Error App(uint32_t code);

	constexpr explicit Error(Kind kind) : kind_(kind) {}
	// The conversions of error propagation.
	Error(DecodeError error) : kind_(Kind::Decode), payload_(std::move(error)) {}
	Error(moq_lite::BoundsExceeded) : kind_(Kind::BoundsExceeded) {}
	Error(std::shared_ptr<const TransportError> error) : kind_(Kind::Transport), payload_(std::move(error)) {}

	Kind kind() const { return kind_; }
	size_t index() const { return static_cast<size_t>(kind_); }

	// Payloads; each is only meaningful for its own variant.
	const std::shared_ptr<const TransportError> &transport() const;
	const DecodeError &decode() const;
	const std::vector<uint64_t> &client_versions() const;
	const std::vector<uint64_t> &server_versions() const;
	uint64_t extension() const;
	uint32_t app_code() const;

	// Same variant and payload; transport errors compare by identity.
	friend bool operator==(const Error &a, const Error &b);

      private:
	struct Versions {
		std::vector<uint64_t> client, server;
		friend bool operator==(const Versions &, const Versions &) = default;
	};

	Kind kind_;
	std::variant<std::monostate, std::shared_ptr<const TransportError>, DecodeError, Versions, uint64_t, uint32_t>
		payload_;
};

inline const Error Error::UnexpectedStream{Kind::UnexpectedStream};
inline const Error Error::BoundsExceeded{Kind::BoundsExceeded};
inline const Error Error::Duplicate{Kind::Duplicate};
inline const Error Error::Cancel{Kind::Cancel};
inline const Error Error::Timeout{Kind::Timeout};
inline const Error Error::Old{Kind::Old};
inline const Error Error::NotFound{Kind::NotFound};
inline const Error Error::WrongSize{Kind::WrongSize};
inline const Error Error::ProtocolViolation{Kind::ProtocolViolation};
inline const Error Error::Unauthorized{Kind::Unauthorized};
inline const Error Error::UnexpectedMessage{Kind::UnexpectedMessage};
inline const Error Error::Unsupported{Kind::Unsupported};
inline const Error Error::TooLarge{Kind::TooLarge};
inline const Error Error::TooManyParameters{Kind::TooManyParameters};
inline const Error Error::InvalidRole{Kind::InvalidRole};

// The 32-bit code sent to the peer when this error closes a session or ends a stream.
uint32_t to_code(const Error &error);
// The display text.
std::string to_string(const Error &error);
// The variant name, with the payload in parentheses where there is one.
std::string debug_string(const Error &error);
std::ostream &operator<<(std::ostream &out, const Error &error);

// How a session whose run has finished is logged and closed.
struct SessionClose {
	log::Level level;
	std::string_view message;
	uint32_t code;
	std::string reason;
};

// No error: closed cleanly; Transport: the transport is already gone; anything else: its own code.
SessionClose session_close(const Result<void> &outcome);

// A stream that ends by a cancel or by its transport's end ends quietly: nothing to warn about.
inline bool is_quiet_end(const Error &error)
{
	return error == Error::Cancel || error.kind() == Error::Kind::Transport;
}

} // namespace moq_lite
