// ngtcp2's printf-style lines reaching the MoQ sink.
#include "moq-native/library-logs.hpp"

#include "moq-lite/log/capture.hpp"

#include <gtest/gtest.h>

TEST(LibraryLogs, WritesNgtcp2LinesAsTraceEventsWithoutTheLineBreak)
{
	// The capture has to exist before the line is written. The arguments replace %s and %d, and
	// the final line break is not part of the message.
	moq_lite::log::Capture capture;
	moq_native::ngtcp2_log(nullptr, "I00000000 0x%s pkt tx %d bytes\n", "ab", 1200);
	const auto events = capture.events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].target, "ngtcp2");
	EXPECT_EQ(events[0].level, moq_lite::log::Level::Trace);
	EXPECT_EQ(events[0].message, "I00000000 0xab pkt tx 1200 bytes");
}

TEST(LibraryLogs, FormatsNothingWhenNgtcp2IsFilteredOut)
{
	moq_lite::log::Filter filter(moq_lite::log::Level::Trace);
	// No level at all for this target shuts it off, although the filter lets everything else
	// through from Trace up.
	filter.set("ngtcp2", std::nullopt);
	moq_lite::log::Capture capture(filter);
	moq_native::ngtcp2_log(nullptr, "%s", "dropped");
	EXPECT_TRUE(capture.events().empty());
}
