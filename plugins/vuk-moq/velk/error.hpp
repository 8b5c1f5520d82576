// Errors of the media layer: `velk::Error` for its library operations, `ImportError` for importers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "moq-lite/error.hpp"
#include "moq-lite/result.hpp"
#include "velk/catalog/parse-int.hpp"

namespace velk {

// A JSON reader or writer failure, with the reader's message and position.
struct JsonError {
	std::string message;
};

// A hexadecimal text that did not decode.
struct HexError {
	enum class Kind { InvalidCharacter, OddLength, InvalidLength };
	Kind kind;
	char character = 0; // the offending byte, for InvalidCharacter
	size_t index = 0;   // its offset in the text

	std::string message() const;
	std::string debug() const;
};

struct HttpError {
	std::string message;
};

struct UrlError {
	std::string message;
};

class Error {
      public:
	struct Moq {
		moq_lite::Error error;
	};
	struct Decode {
		moq_lite::DecodeError error;
	};
	struct Json {
		std::shared_ptr<const JsonError> error;
	};
	struct DuplicateTrack {};
	struct MissingTrack {};
	struct InvalidSession {};
	struct EmptyGroup {};
	struct InvalidCodec {};
	struct InvalidFrame {};
	struct UnsupportedCodec {};
	struct ExpectedInt {
		IntError error;
	};
	struct Hex {
		HexError error;
	};
	struct TimestampOverflow {
		moq_lite::TimeOverflow error;
	};
	struct MissingKeyframe {};
	struct TimestampBackwards {};
	struct Http {
		std::shared_ptr<const HttpError> error;
	};
	struct Url {
		UrlError error;
	};
	struct UnknownFormat {
		std::string name;
	};

	using Value = std::variant<Moq, Decode, Json, DuplicateTrack, MissingTrack, InvalidSession, EmptyGroup,
				   InvalidCodec, InvalidFrame, UnsupportedCodec, ExpectedInt, Hex, TimestampOverflow,
				   MissingKeyframe, TimestampBackwards, Http, Url, UnknownFormat>;

	template <typename Variant>
	static constexpr bool is_variant = []<typename... Variants>(std::variant<Variants...> *) {
		return (std::is_same_v<Variant, Variants> || ...);
	}(static_cast<Value *>(nullptr));

	// Any one variant, as in Error(Error::InvalidCodec{}).
	template <typename Variant>
	requires is_variant<std::remove_cvref_t<Variant>> Error(Variant &&variant)
	    : value_(std::forward<Variant>(variant))
	{
	}

	// Conversions of the errors of the layers below.
	Error(moq_lite::Error error) : value_(Moq{std::move(error)}) {}
	Error(moq_lite::DecodeError error) : value_(Decode{std::move(error)}) {}
	Error(JsonError error) : value_(Json{std::make_shared<const JsonError>(std::move(error))}) {}
	Error(IntError error) : value_(ExpectedInt{error}) {}
	Error(HexError error) : value_(Hex{error}) {}
	Error(moq_lite::TimeOverflow error) : value_(TimestampOverflow{error}) {}
	Error(HttpError error) : value_(Http{std::make_shared<const HttpError>(std::move(error))}) {}
	Error(UrlError error) : value_(Url{std::move(error)}) {}

	template <typename Variant> bool is() const { return std::holds_alternative<Variant>(value_); }
	template <typename Variant> const Variant *get() const { return std::get_if<Variant>(&value_); }
	const Value &value() const { return value_; }
	size_t index() const { return value_.index(); }

	// What the error prints for users and logs.
	std::string message() const;
	// The variant name, with the payload's debugging form in parentheses when it has one.
	std::string debug() const;
	// The message of the underlying error, for the variants that wrap one.
	std::optional<std::string> cause() const;

      private:
	Value value_;
};

template <typename T> using Result = moq_lite::Result<T, Error>;

// An importer's failure: a message and, optionally, the error that caused it, of any type that
// has a message().
class ImportError {
      public:
	explicit ImportError(std::string message);
	// Prints as the error it wraps and keeps it as its cause.
	ImportError(Error cause);
	// A message of its own, with the error below as its cause.
	template <typename Cause>
	ImportError(std::string message, Cause cause)
	    : state_(std::make_shared<const State>(
		      State{std::move(message), std::make_shared<const HeldCause<Cause>>(std::move(cause))}))
	{
	}

	const std::string &message() const { return state_->message; }
	// The cause, when it is of that type.
	template <typename Cause> const Cause *cause_as() const
	{
		const auto *held = dynamic_cast<const HeldCause<Cause> *>(state_->cause.get());
		return held ? &held->error : nullptr;
	}
	const Error *cause() const { return cause_as<Error>(); }
	// The cause's own message, whatever its type.
	std::optional<std::string> cause_message() const;

      private:
	struct AnyCause {
		virtual ~AnyCause() = default;
		virtual std::string message() const = 0;
	};
	template <typename Cause> struct HeldCause final : AnyCause {
		explicit HeldCause(Cause error) : error(std::move(error)) {}
		std::string message() const override { return error.message(); }
		Cause error;
	};
	struct State {
		std::string message;
		std::shared_ptr<const AnyCause> cause;
	};
	std::shared_ptr<const State> state_;
};

template <typename T> using ImportResult = moq_lite::Result<T, ImportError>;

} // namespace velk
