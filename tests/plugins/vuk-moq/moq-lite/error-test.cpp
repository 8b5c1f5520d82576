// moq_lite::Error: display and debug texts, the code table, conversions, and the session close rule.
#include <gtest/gtest.h>

#include "moq-lite/error.hpp"

using namespace moq_lite;

TEST(Error, EveryVariantHasItsIndexTextDebugFormAndCode)
{
	struct Case {
		Error error;
		size_t index;
		const char *display;
		const char *debug;
		uint32_t code;
	};
	// Index and code are separate numberings: Cancel has index 7 but code 0, and RequiredExtension
	// has index 3 but code 1. The fixed codes end at 20, well below 64, where the App codes start.
	// A change to a code here changes what to_code reports for that error, even if the order of
	// the variants stays.
	const Case cases[] = {
		{Error::Transport(transport_error("connection lost")), 0, "transport error: connection lost",
		 "Transport(connection lost)", 4},
		{Error::Decode(DecodeError::Short), 1, "decode error: short buffer", "Decode(Short)", 5},
		{Error::Version({1, 2}, {3}), 2, "unsupported versions: client=[1, 2] server=[3]",
		 "Version([1, 2], [3])", 9},
		{Error::RequiredExtension(7), 3, "extension required: 7", "RequiredExtension(7)", 1},
		{Error::UnexpectedStream, 4, "unexpected stream type", "UnexpectedStream", 10},
		{Error::BoundsExceeded, 5, "varint bounds exceeded", "BoundsExceeded(BoundsExceeded)", 11},
		{Error::Duplicate, 6, "duplicate", "Duplicate", 12},
		{Error::Cancel, 7, "cancelled", "Cancel", 0},
		{Error::Timeout, 8, "timeout", "Timeout", 3},
		{Error::Old, 9, "old", "Old", 2},
		{Error::App(0), 10, "app code=0", "App(0)", 64},
		{Error::NotFound, 11, "not found", "NotFound", 13},
		{Error::WrongSize, 12, "wrong frame size", "WrongSize", 14},
		{Error::ProtocolViolation, 13, "protocol violation", "ProtocolViolation", 15},
		{Error::Unauthorized, 14, "unauthorized", "Unauthorized", 6},
		{Error::UnexpectedMessage, 15, "unexpected message", "UnexpectedMessage", 16},
		{Error::Unsupported, 16, "unsupported", "Unsupported", 17},
		{Error::TooLarge, 17, "too large", "TooLarge", 18},
		{Error::TooManyParameters, 18, "too many parameters", "TooManyParameters", 19},
		{Error::InvalidRole, 19, "invalid role", "InvalidRole", 20},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.error.index(), c.index) << c.debug;
		EXPECT_EQ(to_string(c.error), c.display) << c.debug;
		EXPECT_EQ(debug_string(c.error), c.debug);
		EXPECT_EQ(to_code(c.error), c.code) << c.debug;
	}
}

TEST(Error, AppCodesAreShiftedBy64In32Bits)
{
	EXPECT_EQ(to_code(Error::App(5)), 69u);
	EXPECT_EQ(to_string(Error::App(5)), "app code=5");
	// The largest application code that fits: adding 64 gives exactly 0xFFFFFFFF. One more, as on
	// the next line, wraps to 0.
	EXPECT_EQ(to_code(Error::App(0xFFFFFFFFu - 64)), 0xFFFFFFFFu);
	EXPECT_EQ(to_code(Error::App(0xFFFFFFFFu - 63)), 0u) << "the sum wraps";
}

TEST(Error, PropagationConvertsDecodeBoundsAndTransportErrors)
{
	// The plain initialisation is the point: a DecodeError turns into an Error without naming the
	// variant, and its payload 65 has to survive the step.
	const Error decode = DecodeError::InvalidMessage(65);
	EXPECT_EQ(decode, Error::Decode(DecodeError::InvalidMessage(65)));
	EXPECT_EQ(to_string(decode), "decode error: invalid message: 65");

	const Error bounds = BoundsExceeded{};
	EXPECT_EQ(bounds, Error::BoundsExceeded);

	auto lost = transport_error("reset by peer");
	const Error transport = lost;
	// Equality holds because both refer to one object. The next check builds a second error with
	// the same text, and that one must compare unequal.
	EXPECT_EQ(transport.transport(), lost) << "the error shares the transport's object";
	EXPECT_NE(transport, Error::Transport(transport_error("reset by peer")))
		<< "transport errors compare by identity";

	// The conversion works on the whole Result: the value type stays int, while the error is
	// wrapped in Error::Decode on the way.
	Result<int, DecodeError> failed = DecodeError::Short;
	Result<int> converted = std::move(failed);
	ASSERT_FALSE(converted.ok());
	EXPECT_EQ(converted.error(), Error::Decode(DecodeError::Short));
}

TEST(Error, ASessionIsClosedByTheRuleOfItsOutcome)
{
	struct Case {
		// A default-constructed Result<void> is the success case, used in the first row.
		Result<void> outcome;
		log::Level level;
		const char *message;
		uint32_t code;
		const char *reason;
	};
	// Success and a lost transport are logged at Info with an empty reason, and the transport case
	// closes with 1 rather than the 4 that to_code gives it. The other errors are logged at Warn
	// and close with their to_code value and display text, so Timeout gives 3 and "timeout".
	// Cancel closes with code 0 just as success does; level, message and reason tell the two
	// apart.
	const Case cases[] = {
		{Result<void>(), log::Level::Info, "session closed", 0, ""},
		{Error::Transport(transport_error("gone")), log::Level::Info, "session terminated", 1, ""},
		{Error::Timeout, log::Level::Warn, "session error", 3, "timeout"},
		{Error::Cancel, log::Level::Warn, "session error", 0, "cancelled"},
		{Error::Decode(DecodeError::InvalidValue), log::Level::Warn, "session error", 5,
		 "decode error: invalid value"},
	};
	for (const auto &c : cases) {
		const SessionClose close = session_close(c.outcome);
		// Three rows share the message "session error", so the reason is printed as well to
		// identify the row.
		EXPECT_EQ(close.level, c.level) << c.message << " " << c.reason;
		EXPECT_EQ(close.message, c.message);
		EXPECT_EQ(close.code, c.code) << c.reason;
		EXPECT_EQ(close.reason, c.reason);
	}
}
