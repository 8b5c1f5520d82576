// Media layer errors: their messages, debugging forms and causes, and the importer error.
#include <gtest/gtest.h>

#include "velk/error.hpp"

using namespace velk;

namespace {

// Checks the text, cause, index and debugging form of the media layer's error, then the importer
// error that can wrap it. The main table builds an error from each kind of payload and compares
// its message and its cause as text. Later tests look inside the variant by type. The importer
// error is tried with a media layer error, with plain text, and with a foreign type as its cause.
struct MessageCase {
	Error error;
	std::string message;
	std::optional<std::string> cause;
};

TEST(VelkError, PrintsItsMessageAndReportsItsCause)
{
	// Rows follow the variants' numbering, with three rows for the integer error and two for the
	// hex error. Messages and causes relate in several ways: decode, hex and URL errors repeat the
	// cause after a prefix, the integer and time errors keep a fixed message and leave the detail
	// to the cause, and JSON and HTTP errors carry their detail in the message but report no
	// cause.
	const MessageCase cases[] = {
		{Error(moq_lite::Error::Cancel), "moq lite error: cancelled", "cancelled"},
		{Error(moq_lite::DecodeError::Short), "decode error: short buffer", "short buffer"},
		{Error(JsonError{"trailing characters at line 1 column 3"}),
		 "json error: trailing characters at line 1 column 3", std::nullopt},
		{Error(Error::DuplicateTrack{}), "duplicate track", std::nullopt},
		{Error(Error::MissingTrack{}), "missing track", std::nullopt},
		{Error(Error::InvalidSession{}), "invalid session ID", std::nullopt},
		{Error(Error::EmptyGroup{}), "empty group", std::nullopt},
		{Error(Error::InvalidCodec{}), "invalid codec", std::nullopt},
		{Error(Error::InvalidFrame{}), "invalid frame", std::nullopt},
		{Error(Error::UnsupportedCodec{}), "unsupported codec", std::nullopt},
		{Error(IntError{IntError::Kind::Empty}), "expected int", "cannot parse integer from empty text"},
		{Error(IntError{IntError::Kind::InvalidDigit}), "expected int", "invalid digit found in text"},
		{Error(IntError{IntError::Kind::PosOverflow}), "expected int",
		 "number too large to fit in target type"},
		{Error(HexError{HexError::Kind::OddLength}), "hex error: Odd number of digits", "Odd number of digits"},
		{Error(HexError{HexError::Kind::InvalidCharacter, 'g', 1}),
		 "hex error: Invalid character 'g' at position 1", "Invalid character 'g' at position 1"},
		{Error(moq_lite::TimeOverflow{}), "timestamp overflow", "time overflow"},
		{Error(Error::MissingKeyframe{}), "must start with a keyframe", std::nullopt},
		{Error(Error::TimestampBackwards{}), "timestamp went backwards", std::nullopt},
		{Error(HttpError{"connection refused"}), "http error: connection refused", std::nullopt},
		{Error(UrlError{"empty host"}), "url parse error: empty host", "empty host"},
		{Error(Error::UnknownFormat{"vp9"}), "unknown format: vp9", std::nullopt},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.error.message(), c.message);
		EXPECT_EQ(c.error.cause(), c.cause) << c.message;
	}
}

TEST(VelkError, NumbersItsVariantsInOrder)
{
	// Spot checks pin the positions: wrapped errors and plain variants share one sequence from 0
	// to 17, so inserting or reordering a variant shifts the later numbers and fails here.
	EXPECT_EQ(Error(moq_lite::Error::Cancel).index(), 0u);
	EXPECT_EQ(Error(Error::InvalidCodec{}).index(), 7u);
	EXPECT_EQ(Error(IntError{IntError::Kind::Empty}).index(), 10u);
	EXPECT_EQ(Error(moq_lite::TimeOverflow{}).index(), 12u);
	EXPECT_EQ(Error(Error::MissingKeyframe{}).index(), 13u);
	EXPECT_EQ(Error(Error::UnknownFormat{""}).index(), 17u);
}

TEST(VelkError, KeepsTheWrappedErrorAsItsPayload)
{
	Error moq(moq_lite::Error::Timeout);
	// get() is dereferenced below, so the variant is confirmed first.
	ASSERT_TRUE(moq.is<Error::Moq>());
	EXPECT_EQ(moq.get<Error::Moq>()->error, moq_lite::Error::Timeout);

	Error json(JsonError{"x"});
	Error copy = json;
	EXPECT_EQ(copy.get<Error::Json>()->error, json.get<Error::Json>()->error); // one shared handle
}

TEST(VelkError, ShowsTheVariantNameInItsDebuggingForm)
{
	// Variants without a payload print their bare name, wrapped errors add their own debugging
	// form in parentheses, and text payloads are quoted.
	EXPECT_EQ(Error(Error::MissingKeyframe{}).debug(), "MissingKeyframe");
	EXPECT_EQ(Error(moq_lite::DecodeError::Short).debug(), "Decode(Short)");
	EXPECT_EQ(Error(Error::UnknownFormat{"vp9"}).debug(), "UnknownFormat(\"vp9\")");
	EXPECT_EQ(Error(IntError{IntError::Kind::Empty}).debug(), "ExpectedInt(IntError { kind: Empty })");
	EXPECT_EQ(Error(moq_lite::TimeOverflow{}).debug(), "TimestampOverflow(TimeOverflow)");
}

TEST(ImportError, PrintsAsTheErrorItWrapsAndKeepsItAsItsCause)
{
	ImportError wrapped(Error(Error::MissingKeyframe{}));
	EXPECT_EQ(wrapped.message(), "must start with a keyframe");
	// The cause is reached through a pointer, which is null when there is none, so it is checked
	// before use.
	ASSERT_NE(wrapped.cause(), nullptr);
	EXPECT_TRUE(wrapped.cause()->is<Error::MissingKeyframe>());

	// Built from text alone, the error has neither a cause object nor a cause message.
	ImportError fixed("not initialized");
	EXPECT_EQ(fixed.message(), "not initialized");
	EXPECT_EQ(fixed.cause(), nullptr);
	EXPECT_EQ(fixed.cause_message(), std::nullopt);
}

TEST(ImportError, CarriesAnyErrorAsItsCause)
{
	// A local type with no tie to the media layer: its message() supplies the cause text, and the
	// value is recovered by naming its type.
	struct ReaderFault {
		int position;
		std::string message() const { return "bad bit at " + std::to_string(position); }
	};
	ImportError error("failed to read", ReaderFault{12});
	EXPECT_EQ(error.message(), "failed to read");
	EXPECT_EQ(error.cause_message(), "bad bit at 12");
	ASSERT_NE(error.cause_as<ReaderFault>(), nullptr);
	EXPECT_EQ(error.cause_as<ReaderFault>()->position, 12);
	// cause() answers only for a media layer error. A foreign cause is still there, but only
	// cause_as() and cause_message() reach it.
	EXPECT_EQ(error.cause(), nullptr) << "not a media layer error";

	ImportError wrapped(Error(Error::MissingKeyframe{}));
	EXPECT_EQ(wrapped.cause_message(), "must start with a keyframe");
}

} // namespace
