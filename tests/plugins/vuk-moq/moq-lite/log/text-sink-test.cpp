// The text output: one whole line per event, coloured only when asked.
#include <gtest/gtest.h>

#include "moq-lite/log/text-sink.hpp"

#include <cstdio>
#include <regex>
#include <string>

using namespace moq_lite;

namespace {

std::string written_line(bool colour)
{
	// An anonymous temporary file gives the sink a real stream to write to, and the system removes
	// it once it is closed.
	std::FILE *file = std::tmpfile();
	auto sink = log::text_sink(file, colour);
	const log::Span span = log::Span("session", {{"id", "2"}}, log::Span());
	const log::Field fields[] = {{"err", "timeout"}};
	sink->write({"moq_lite::lite::session", log::Level::Warn, "session error", fields, span});
	// The sink is released before the file is rewound and closed, so it can never touch a closed
	// stream.
	sink.reset();
	std::rewind(file);
	std::string text;
	char buffer[512];
	while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
		text.append(buffer, n);
	std::fclose(file);
	return text;
}

} // namespace

TEST(TextSink, WritesTimeLevelSpansTargetMessageAndFields)
{
	const std::string line = written_line(false);
	// regex_match has to cover the entire string, so a second line, a missing newline or stray
	// colour codes would fail here.
	EXPECT_TRUE(
		std::regex_match(line, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z "
						  " WARN session\\{id=2\\}: moq_lite::lite::session: session error "
						  "err=timeout\n")))
		<< line;
}

TEST(TextSink, ColoursTheLevelOnlyWhenAsked)
{
	// 0x1b is the escape byte that starts a terminal colour sequence.
	EXPECT_EQ(written_line(false).find('\x1b'), std::string::npos);
	EXPECT_NE(written_line(true).find("\x1b["), std::string::npos);
}
