// DecodeError: variant order, display texts and debug forms.
#include <gtest/gtest.h>

#include "moq-lite/coding/decode-error.hpp"

using namespace moq_lite;

TEST(DecodeError, EveryVariantHasItsIndexDisplayAndDebugText)
{
	struct Case {
		DecodeError error;
		size_t index;
		const char *display;
		const char *debug;
	};
	// The index is the variant's position, so inserting or reordering variants breaks this table.
	// In the InvalidString row 0xc3 opens a two-byte sequence that 0x28 cannot continue: no byte
	// is valid, hence valid_up_to 0, and the length 2 counts the rejected bytes.
	const Case cases[] = {
		{DecodeError::Short, 0, "short buffer", "Short"},
		{DecodeError::Long, 1, "long buffer", "Long"},
		{DecodeError::InvalidString(Utf8Error{{0xc3, 0x28}, 0}), 2, "invalid string",
		 "InvalidString(Utf8Error { valid_up_to: 0, length: 2 })"},
		{DecodeError::InvalidMessage(65), 3, "invalid message: 65", "InvalidMessage(65)"},
		{DecodeError::InvalidSubscribeLocation, 4, "invalid subscribe location", "InvalidSubscribeLocation"},
		{DecodeError::InvalidValue, 5, "invalid value", "InvalidValue"},
		{DecodeError::TooMany, 6, "too many", "TooMany"},
		{DecodeError::BoundsExceeded, 7, "bounds exceeded", "BoundsExceeded"},
		{DecodeError::ExpectedEnd, 8, "expected end", "ExpectedEnd"},
		{DecodeError::ExpectedData, 9, "expected data", "ExpectedData"},
		{DecodeError::Duplicate, 10, "duplicate", "Duplicate"},
		{DecodeError::Missing, 11, "missing", "Missing"},
		{DecodeError::Unsupported, 12, "unsupported", "Unsupported"},
	};
	for (const auto &c : cases) {
		// The debug text is streamed into the message to tell which row failed, as all rows share
		// these lines.
		EXPECT_EQ(c.error.index(), c.index) << c.debug;
		EXPECT_EQ(to_string(c.error), c.display) << c.debug;
		EXPECT_EQ(debug_string(c.error), c.debug);
	}
}

TEST(DecodeError, CopiesCompareEqualWithTheirPayload)
{
	const DecodeError invalid = DecodeError::InvalidString(Utf8Error{{0xff}, 0});
	const DecodeError copy = invalid;
	EXPECT_EQ(copy, invalid);
	// The rejected bytes must come along with the copy, not just the variant.
	EXPECT_EQ(copy.utf8_error()->bytes, std::vector<uint8_t>{0xff});
	// Variant and valid_up_to are the same here and a single payload byte differs, which is enough
	// to make the errors unequal.
	EXPECT_NE(invalid, DecodeError::InvalidString(Utf8Error{{0xfe}, 0}));
	EXPECT_NE(DecodeError::InvalidMessage(1), DecodeError::InvalidMessage(2));
	EXPECT_NE(DecodeError::Short, DecodeError::Long);
}
