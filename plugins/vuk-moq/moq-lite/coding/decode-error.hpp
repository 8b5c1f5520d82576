// The error of every decoder; Short alone means that more bytes are needed.
#pragma once

#include "moq-lite/coding/utf8.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace moq_lite {

class DecodeError {
      public:
	// In variant order: the position is the variant's index.
	enum class Kind : uint8_t {
		Short,
		Long,
		InvalidString,
		InvalidMessage,
		InvalidSubscribeLocation,
		InvalidValue,
		TooMany,
		BoundsExceeded,
		ExpectedEnd,
		ExpectedData,
		Duplicate,
		Missing,
		Unsupported,
	};

	static const DecodeError Short;
	static const DecodeError Long;
	static const DecodeError InvalidSubscribeLocation;
	static const DecodeError InvalidValue;
	static const DecodeError TooMany;
	static const DecodeError BoundsExceeded;
	static const DecodeError ExpectedEnd;
	static const DecodeError ExpectedData;
	static const DecodeError Duplicate;
	static const DecodeError Missing;
	static const DecodeError Unsupported;
	static DecodeError InvalidString(Utf8Error error);
	static DecodeError InvalidMessage(uint64_t type);

	constexpr explicit DecodeError(Kind kind) : kind_(kind) {}

	Kind kind() const { return kind_; }
	size_t index() const { return static_cast<size_t>(kind_); }
	// The rejected bytes of InvalidString, null for every other variant.
	const Utf8Error *utf8_error() const { return utf8_.get(); }
	// The type of InvalidMessage, 0 for every other variant.
	uint64_t message_type() const { return message_type_; }

	friend bool operator==(const DecodeError &a, const DecodeError &b);

      private:
	Kind kind_;
	uint64_t message_type_ = 0;
	// Immutable once made, so sharing it between copies behaves as a copy of the bytes.
	std::shared_ptr<const Utf8Error> utf8_;
};

inline const DecodeError DecodeError::Short{Kind::Short};
inline const DecodeError DecodeError::Long{Kind::Long};
inline const DecodeError DecodeError::InvalidSubscribeLocation{Kind::InvalidSubscribeLocation};
inline const DecodeError DecodeError::InvalidValue{Kind::InvalidValue};
inline const DecodeError DecodeError::TooMany{Kind::TooMany};
inline const DecodeError DecodeError::BoundsExceeded{Kind::BoundsExceeded};
inline const DecodeError DecodeError::ExpectedEnd{Kind::ExpectedEnd};
inline const DecodeError DecodeError::ExpectedData{Kind::ExpectedData};
inline const DecodeError DecodeError::Duplicate{Kind::Duplicate};
inline const DecodeError DecodeError::Missing{Kind::Missing};
inline const DecodeError DecodeError::Unsupported{Kind::Unsupported};

// The display text.
std::string to_string(const DecodeError &error);
// The variant name, with the payload in parentheses where there is one.
std::string debug_string(const DecodeError &error);
std::ostream &operator<<(std::ostream &out, const DecodeError &error);

} // namespace moq_lite
