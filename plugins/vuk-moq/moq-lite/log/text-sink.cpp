// Event lines through spdlog, which brings the time stamp, the colours and whole-line writes.
#include "moq-lite/log/text-sink.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/details/console_globals.h>
#include <spdlog/sinks/ansicolor_sink.h>

namespace moq_lite::log {

namespace {

// Hands each event to an spdlog logger as one finished line. The event's spans, target, message
// and fields are rendered by format_event, while the spdlog pattern adds the time and the level in
// front. Levels are translated on the way in, to spdlog's own, and back to this library's names by
// a custom pattern flag.
spdlog::level::level_enum spdlog_level(Level level)
{
	switch (level) {
	case Level::Trace:
		return spdlog::level::trace;
	case Level::Debug:
		return spdlog::level::debug;
	case Level::Info:
		return spdlog::level::info;
	case Level::Warn:
		return spdlog::level::warn;
	case Level::Error:
		break;
	}
	return spdlog::level::err;
}

// Our own level names, padded to one width so that messages line up.
class LevelFlag final : public spdlog::custom_flag_formatter {
      public:
	void format(const spdlog::details::log_msg &message, const std::tm &, spdlog::memory_buf_t &out) override
	{
		std::string_view name;
		switch (message.level) {
		case spdlog::level::trace:
			name = "TRACE";
			break;
		case spdlog::level::debug:
			name = "DEBUG";
			break;
		case spdlog::level::info:
			name = " INFO";
			break;
		case spdlog::level::warn:
			name = " WARN";
			break;
		default:
			name = "ERROR";
			break;
		}
		// Each name is five characters wide, with INFO and WARN padded on the left.
		out.append(name.data(), name.data() + name.size());
	}
	std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

class TextSink final : public Sink {
      public:
	TextSink(std::FILE *file, bool colour)
	{
		// console_mutex is one mutex for the whole process, so sinks built on it do not mix their
		// lines even when they write to the same terminal.
		auto sink = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
			file, colour ? spdlog::color_mode::always : spdlog::color_mode::never);
		auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
		// The flag has to be added before set_pattern, which resolves the flags as it compiles the
		// pattern. %^ and %$ limit the colour to the level, and the literal Z is right because the
		// formatter uses UTC.
		formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
		sink->set_formatter(std::move(formatter));
		logger_ = std::make_shared<spdlog::logger>("moq-lite", std::move(sink));
		// A new spdlog logger starts at info and would drop trace and debug; filtering has already
		// happened in Filter.
		logger_->set_level(spdlog::level::trace);
		logger_->flush_on(spdlog::level::trace);
	}

	void write(const Event &event) override
	{
		const std::string line = format_event(event);
		// Passed as a message and not as a format string, so braces such as those in "outer{a=1}"
		// are printed unchanged.
		logger_->log(spdlog_level(event.level), std::string_view(line));
	}

      private:
	std::shared_ptr<spdlog::logger> logger_;
};

} // namespace

std::shared_ptr<Sink> text_sink(std::FILE *file, bool colour)
{
	return std::make_shared<TextSink>(file, colour);
}

} // namespace moq_lite::log
