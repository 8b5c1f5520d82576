// Logging: per-target filters, lazy field formatting, spans in events, the capture sink.
#include <gtest/gtest.h>

#include "moq-lite/error.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/log/log.hpp"

#include <string>

using namespace moq_lite;
using log::Level;

namespace {

struct Counted {
	// A pointer, so that copies of the value made on the way to the sink still count in the test's
	// own variable.
	int *formatted;
};

// Stands in the namespace of Counted so that logging code can find it through its argument. Each
// call adds one, which makes formatting visible to the test.
std::string to_string(const Counted &value)
{
	++*value.formatted;
	return "counted";
}

} // namespace

TEST(LogFilter, TheLongestMatchingPrefixDecides)
{
	log::Filter filter(Level::Info);
	filter.set("moq_lite::lite", Level::Debug);
	// No level switches the target off altogether: even Error is refused, although the shorter
	// prefix before it allows Debug.
	filter.set("moq_lite::lite::session", std::nullopt);
	filter.set("moq_lite::ietf", Level::Trace);
	filter.set("moq_lite::ietf", Level::Warn); // replaces the earlier directive

	struct Case {
		const char *target;
		Level level;
		bool passes;
	};
	// The session target matches two prefixes and the longer one wins. The bare "moq_lite" is
	// shorter than every directive, so it falls back to the default of Info.
	const Case cases[] = {
		{"other", Level::Info, true},
		{"other", Level::Debug, false},
		{"moq_lite::lite::publisher", Level::Debug, true},
		{"moq_lite::lite::publisher", Level::Trace, false},
		{"moq_lite::lite::session", Level::Error, false},
		{"moq_lite::ietf::control", Level::Info, false},
		{"moq_lite::ietf::control", Level::Warn, true},
		{"moq_lite", Level::Debug, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(filter.allows(c.target, c.level), c.passes) << c.target << " at " << log::level_name(c.level);
	// The Trace set for ietf no longer counts, since Warn replaced it; Debug is the most verbose
	// level left.
	EXPECT_EQ(filter.most_verbose(), Level::Debug);
	EXPECT_EQ(log::Filter(std::nullopt).most_verbose(), std::nullopt);
}

TEST(Log, EventsCarryTargetLevelMessageAndFormattedFields)
{
	log::Capture capture;
	log::warn("moq_lite::lite::session", "session error", log::field("err", Error::Timeout), log::field("id", 7),
		  log::field("active", true), log::field("broadcast", std::string("live/room")));
	const auto events = capture.events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].target, "moq_lite::lite::session");
	EXPECT_EQ(events[0].level, Level::Warn);
	EXPECT_EQ(events[0].message, "session error");
	// Values are compared as text and in the order they were passed.
	EXPECT_EQ(events[0].fields,
		  (std::vector<log::Field>{
			  {"err", "timeout"}, {"id", "7"}, {"active", "true"}, {"broadcast", "live/room"}}));
	EXPECT_EQ(events[0].field("id"), "7");
	EXPECT_EQ(events[0].field("missing"), std::nullopt);
}

TEST(Log, FilteredEventsAreNeverFormatted)
{
	int formatted = 0;
	{
		log::Filter filter(Level::Info);
		filter.set("moq_lite::lite", Level::Trace);
		log::Capture capture(filter);
		// The target has no directive of its own, so Info applies and Debug is dropped. The field
		// only carries the value; its text would be made later, for an event that passes.
		log::debug("moq_lite::ietf::session", "skipped", log::field("value", Counted{&formatted}));
		EXPECT_EQ(formatted, 0);
		log::trace("moq_lite::lite::subscriber", "written", log::field("value", Counted{&formatted}));
		EXPECT_EQ(formatted, 1);
		EXPECT_EQ(capture.count("skipped"), 0u);
		EXPECT_EQ(capture.count("written"), 1u);
	}
	// With no sink nothing passes at all.
	EXPECT_FALSE(log::enabled("moq_lite::lite::subscriber", Level::Error));
	// The capture went with the block above, so even an error is dropped before its field is
	// formatted, and the count stays at 1.
	log::error("moq_lite::lite::subscriber", "nowhere", log::field("value", Counted{&formatted}));
	EXPECT_EQ(formatted, 1);
}

TEST(Log, EventsWithinASpanCarryItAndTheTextNamesIt)
{
	log::Capture capture;
	{
		log::Span outer = log::span("connection", log::field("url", "https://relay/"));
		// The guard needs a name: a temporary would leave the span at the end of the statement. At
		// the end of the block the inner guard goes first, then the outer one.
		auto entered = outer.enter();
		log::Span inner = log::span("session", log::field("id", 3));
		auto entered_inner = inner.enter();
		log::info("moq_lite::client", "connected", log::field("version", 4278233346u));
	}
	log::info("moq_lite::client", "outside");
	const auto events = capture.events();
	ASSERT_EQ(events.size(), 2u);
	// Spans are listed from the outermost inwards, joined by a colon, each with its own fields in
	// braces.
	EXPECT_EQ(events[0].span.describe(), "connection{url=https://relay/}:session{id=3}");
	EXPECT_TRUE(events[1].span.empty());

	const log::Field fields[] = {{"version", "4278233346"}};
	EXPECT_EQ(log::format_event({"moq_lite::client", Level::Info, "connected", fields, events[0].span}),
		  "connection{url=https://relay/}:session{id=3}: moq_lite::client: connected version=4278233346");
	// With an empty span its prefix and separator are left out, so the line starts with the
	// target.
	EXPECT_EQ(log::format_event({"moq_lite::client", Level::Info, "outside", {}, events[1].span}),
		  "moq_lite::client: outside");
}

TEST(Log, ACaptureRestoresTheSinkBeforeIt)
{
	log::Capture outer;
	{
		// Takes the place of the outer capture while it lives and does not pass events on, which
		// is why the outer one never sees "inner event".
		log::Capture inner;
		log::info("t", "inner event");
		EXPECT_EQ(inner.count("inner event"), 1u);
	}
	log::info("t", "outer event");
	EXPECT_EQ(outer.count("outer event"), 1u);
	EXPECT_EQ(outer.count("inner event"), 0u);
}
