// moq::Error, the error of the C interface: its kinds, the negative code each answers and the
// message it is logged with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moq {

// In code order: the position is the index into the code table.
enum class ErrorKind : uint8_t {
	Closed,
	Moq,
	Url,
	Utf8,
	Connect,
	InvalidPointer,
	InvalidId,
	NotFound,
	UnknownFormat,
	InitFailed,
	DecodeFailed,
	TimestampOverflow,
	Level,
	InvalidCode,
	Panic,
	Offline,
	Velk,
	NoIndex,
	Nul,
};

struct Error {
	ErrorKind kind;
	// The carried error's message, for the kinds whose message ends in ": ".
	std::string detail;

	// The logged text: the kind's message, followed by the detail where the kind carries one.
	std::string message() const;
	// The negative code the entries answer.
	int32_t code() const;
};

// The kind's own message ("closed", "moq error: ", ...).
std::string_view error_message(ErrorKind kind);
int32_t error_code(ErrorKind kind);
// Whether the kind's message is followed by the carried error's message.
bool error_carries(ErrorKind kind);

// Logs the error as one error event under "moq::error" and gives its code: what every error goes
// through before it reaches C, as a result or a callback value.
int32_t report(const Error &error);

} // namespace moq
