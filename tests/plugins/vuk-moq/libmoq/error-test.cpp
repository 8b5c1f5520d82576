// moq::Error: each kind answers the code its name in the public header gives, with its message,
// and the kinds that carry an error append its message.
#include "libmoq/error.hpp"

#include "moq-lite/log/capture.hpp"

#include <gtest/gtest.h>

namespace {

using moq::Error;
using moq::ErrorKind;

// All rows are built with the same text "x", so a message ending in ": x" proves that the kind
// appends it, and a bare one such as "closed" proves that the kind leaves it out.
TEST(MoqError, EachKindAnswersItsCodeWithItsMessage)
{
	struct Case {
		ErrorKind kind;
		int32_t code;
		// The number spelled out a second time, so that renumbering a constant in the header fails
		// here even when code() moves along with it.
		int32_t value;
		const char *message;
	};
	// Nothing ties this list to the enum, so a new kind goes untested until it gets a row. No row
	// has -12.
	const Case cases[] = {
		{ErrorKind::Closed, MOQ_ERROR_CLOSED, -1, "closed"},
		{ErrorKind::Moq, MOQ_ERROR_MOQ, -2, "moq error: x"},
		{ErrorKind::Url, MOQ_ERROR_URL, -3, "url error: x"},
		{ErrorKind::Utf8, MOQ_ERROR_UTF8, -4, "utf8 error: x"},
		{ErrorKind::Connect, MOQ_ERROR_CONNECT, -5, "connect error: x"},
		{ErrorKind::InvalidPointer, MOQ_ERROR_INVALID_POINTER, -6, "invalid pointer"},
		{ErrorKind::InvalidId, MOQ_ERROR_INVALID_ID, -7, "invalid id"},
		{ErrorKind::NotFound, MOQ_ERROR_NOT_FOUND, -8, "not found"},
		{ErrorKind::UnknownFormat, MOQ_ERROR_UNKNOWN_FORMAT, -9, "unknown format: x"},
		{ErrorKind::InitFailed, MOQ_ERROR_INIT_FAILED, -10, "init failed: x"},
		{ErrorKind::DecodeFailed, MOQ_ERROR_DECODE_FAILED, -11, "decode failed: x"},
		{ErrorKind::TimestampOverflow, MOQ_ERROR_TIMESTAMP_OVERFLOW, -13, "timestamp overflow"},
		{ErrorKind::Level, MOQ_ERROR_LEVEL, -14, "level error: x"},
		{ErrorKind::InvalidCode, MOQ_ERROR_INVALID_CODE, -15, "invalid code"},
		{ErrorKind::Panic, MOQ_ERROR_PANIC, -16, "panic"},
		{ErrorKind::Offline, MOQ_ERROR_OFFLINE, -17, "offline"},
		{ErrorKind::Velk, MOQ_ERROR_VELK, -18, "velk error: x"},
		{ErrorKind::NoIndex, MOQ_ERROR_NO_INDEX, -19, "no index"},
		{ErrorKind::Nul, MOQ_ERROR_NUL, -20, "nul error"},
	};
	for (const auto &c : cases) {
		const Error error{c.kind, "x"};
		EXPECT_EQ(c.code, c.value) << c.message;
		EXPECT_EQ(error.code(), c.value) << c.message;
		EXPECT_EQ(error.message(), c.message);
	}
}

struct ReportCase {
	ErrorKind kind;
	int32_t code;
	// Serves both as the expected text and as the key that finds the event in the capture.
	const char *message;
	moq_lite::log::Level level;
};

TEST(MoqError, ReportLogsTheMessageAndGivesTheCode)
{
	// A broadcast not announced yet and a rendition a catalog lacks are normal answers.
	const ReportCase cases[] = {
		{ErrorKind::Url, MOQ_ERROR_URL, "url error: empty host", moq_lite::log::Level::Error},
		{ErrorKind::Connect, MOQ_ERROR_CONNECT, "connect error: empty host", moq_lite::log::Level::Error},
		{ErrorKind::NotFound, MOQ_ERROR_NOT_FOUND, "not found", moq_lite::log::Level::Debug},
		{ErrorKind::NoIndex, MOQ_ERROR_NO_INDEX, "no index", moq_lite::log::Level::Debug},
	};
	for (const auto &c : cases) {
		// A fresh capture for each row keeps the events of earlier rows out of the count below.
		moq_lite::log::Capture capture;
		// NotFound and NoIndex get "empty host" too, yet must log their bare message.
		EXPECT_EQ(moq::report(Error{c.kind, "empty host"}), c.code) << c.message;
		const auto events = capture.find(c.message);
		// Has to stop the test on failure, since events[0] is read next. Exactly one event also
		// means that report logs once per call.
		ASSERT_EQ(events.size(), 1u) << c.message;
		EXPECT_EQ(events[0].target, "moq::error");
		EXPECT_EQ(events[0].level, c.level) << c.message;
	}
}

} // namespace
