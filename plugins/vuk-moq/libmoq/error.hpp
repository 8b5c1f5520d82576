// moq::Error, the error of the C interface: its kinds, the negative code each answers and the
// message it is logged with.
#pragma once

#include "libmoq/moq.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace moq {

// Each kind is the code it answers.
enum class ErrorKind : int32_t {
	Closed = MOQ_ERROR_CLOSED,
	Moq = MOQ_ERROR_MOQ,
	Url = MOQ_ERROR_URL,
	Utf8 = MOQ_ERROR_UTF8,
	Connect = MOQ_ERROR_CONNECT,
	InvalidPointer = MOQ_ERROR_INVALID_POINTER,
	InvalidId = MOQ_ERROR_INVALID_ID,
	NotFound = MOQ_ERROR_NOT_FOUND,
	UnknownFormat = MOQ_ERROR_UNKNOWN_FORMAT,
	InitFailed = MOQ_ERROR_INIT_FAILED,
	DecodeFailed = MOQ_ERROR_DECODE_FAILED,
	TimestampOverflow = MOQ_ERROR_TIMESTAMP_OVERFLOW,
	Level = MOQ_ERROR_LEVEL,
	InvalidCode = MOQ_ERROR_INVALID_CODE,
	Panic = MOQ_ERROR_PANIC,
	Offline = MOQ_ERROR_OFFLINE,
	Velk = MOQ_ERROR_VELK,
	NoIndex = MOQ_ERROR_NO_INDEX,
	Nul = MOQ_ERROR_NUL,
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
