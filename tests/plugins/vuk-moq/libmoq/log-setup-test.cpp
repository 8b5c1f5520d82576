// The library's log output: directives of VUK_MOQ_LOG, the fixed directives, the line on standard
// error with or without colour, the connection's warnings handed to the program's log, and the
// once-per-process install, each install in a child process.
#include "libmoq/log-setup.hpp"

#include "moq-native/library-logs.hpp"
#include "log-child.hpp"

#include <gnutls/gnutls.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace moq_log = moq_lite::log;
using moq_lite::log::Level;

namespace {

// In the child: installs the output without colour, with these directives (nullptr: unset).
void install_plain(Level level, const char *directives = nullptr)
{
	// Has to come before log_init, which takes the directives and the colour choice from the
	// environment as it installs.
	plain_environment(directives);
	// log_init answers an error text on failure and nothing on success. Exit code 2 then fails the
	// parent's check of exit_code, and _exit leaves the forked copy without running the test
	// program's exit handlers.
	if (moq::log_init(level))
		_exit(2);
}

// Counts how often events format it.
int formatted_count = 0;
struct Counted {};
// Supplies the text of a Counted field, so a call here means that an event really formatted its
// fields.
std::string to_string(const Counted &)
{
	++formatted_count;
	return "counted";
}

} // namespace

// One question to a filter: built from `level` and `directives`, does it let an event of
// `event_level` from `target` through?
struct FilterCase {
	const char *directives; // nullptr: VUK_MOQ_LOG unset
	Level level;
	const char *target;
	Level event_level;
	bool passes;
	// Lines expected on standard error while the filter is built, one for each skipped entry.
	int notices;
};

TEST(LogFilter, BuildsTheLevelsFromTheDefaultTheDirectivesAndTheFixedTargets)
{
	// Where several directives match a target, the more specific one decides. With
	// "velk=debug,velk::import=off", velk::import::avc3 falls under both and loses even its
	// errors, while velk::catalog matches only the first and keeps debug. A bare level sets the
	// default, a bare target opens it down to trace, and empty entries between commas are passed
	// over without a notice.
	const FilterCase cases[] = {
		{nullptr, Level::Info, "velk::import::avc3", Level::Info, true, 0},
		{nullptr, Level::Info, "velk::import::avc3", Level::Debug, false, 0},
		{"", Level::Debug, "moq_native::client", Level::Debug, true, 0},
		{" , ,", Level::Debug, "moq_native::client", Level::Debug, true, 0},
		{"debug", Level::Error, "moq::error", Level::Debug, true, 0},
		{"WARN", Level::Trace, "moq::error", Level::Info, false, 0},
		{"2", Level::Trace, "moq::error", Level::Warn, true, 0},
		{"velk=trace", Level::Info, "velk::import::avc3", Level::Trace, true, 0},
		// Directives replace the default level: unnamed targets go quiet.
		{"velk=trace", Level::Info, "moq_native::client", Level::Error, false, 0},
		{"velk=trace,info", Level::Error, "moq_native::client", Level::Info, true, 0},
		{"velk", Level::Error, "velk::catalog", Level::Trace, true, 0},
		{" velk = Debug ", Level::Error, "velk::catalog", Level::Debug, true, 0},
		{"velk=4", Level::Error, "velk::catalog", Level::Debug, true, 0},
		{"velk=debug,velk::import=off", Level::Info, "velk::import::avc3", Level::Error, false, 0},
		{"velk=debug,velk::import=off", Level::Info, "velk::catalog", Level::Debug, true, 0},
		{"velk=0", Level::Info, "velk::catalog", Level::Error, false, 0},
		// Malformed entries are skipped with a notice; the valid ones still replace the
		// default.
		{"velk=loud", Level::Info, "velk::catalog", Level::Info, true, 1},
		{"velk=warning,moq_native=debug", Level::Info, "moq_native::client", Level::Debug, true, 1},
		{"velk=warning,moq_native=debug", Level::Info, "velk::catalog", Level::Error, false, 1},
		{"=info,velk=,a[b]=info,velk=info=x,verbose!", Level::Warn, "velk::catalog", Level::Warn, true, 5},
		{"=info,velk=,a[b]=info,velk=info=x,verbose!", Level::Warn, "velk::catalog", Level::Info, false, 5},
		// The fixed directives hold whatever the level or the environment says.
		{nullptr, Level::Trace, "ngtcp2", Level::Debug, false, 0},
		{nullptr, Level::Trace, "ngtcp2", Level::Info, true, 0},
		{"ngtcp2=trace", Level::Info, "ngtcp2", Level::Debug, false, 0},
		{nullptr, Level::Trace, "http2", Level::Info, false, 0},
		{nullptr, Level::Error, "http2", Level::Warn, true, 0},
		{nullptr, Level::Trace, "asio", Level::Debug, false, 0},
		{"asio=off", Level::Trace, "asio", Level::Info, true, 0},
		{nullptr, Level::Trace, "runtime", Level::Debug, false, 0},
		{nullptr, Level::Error, "runtime", Level::Info, true, 0},
		{nullptr, Level::Trace, "moq_lite::log::span", Level::Error, false, 0},
		{nullptr, Level::Trace, "moq_lite::log::span::active", Level::Error, false, 0},
	};
	for (const FilterCase &c : cases) {
		// Starts before the filter is built, because the notices are written during that call.
		// Each row captures anew, so its line count stands alone.
		testing::internal::CaptureStderr();
		// Keeps an unset variable (nullopt) apart from an empty one, which is passed on as an
		// empty text.
		const moq_log::Filter filter = moq::log_filter(
			c.level, c.directives ? std::optional<std::string_view>(c.directives) : std::nullopt);
		const std::string notices = testing::internal::GetCapturedStderr();
		const std::string label = std::string(c.directives ? c.directives : "(unset)") + " at " +
					  std::string(moq_log::level_name(c.level)) + ", " + c.target + " " +
					  std::string(moq_log::level_name(c.event_level));
		EXPECT_EQ(filter.allows(c.target, c.event_level), c.passes) << label;
		size_t lines = 0;
		for (char ch : notices)
			lines += ch == '\n';
		EXPECT_EQ(lines, static_cast<size_t>(c.notices)) << label << ": " << notices;
	}
}

TEST(LogFilter, NamesTheSkippedEntryInItsNotice)
{
	testing::internal::CaptureStderr();
	// Only builds a filter and installs nothing, so no child process is needed. The valid first
	// entry must stay out of the notice, hence the comparison of the whole text.
	moq::log_filter(Level::Info, "velk=debug,moq_lite=loud");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "VUK_MOQ_LOG: ignoring \"moq_lite=loud\": invalid level \"loud\"\n");
}

TEST(LogInit, WritesOneLineAnEventWithTimeLevelSpansTargetMessageAndFields)
{
	const ChildOutput output = run_in_child([] {
		install_plain(Level::Info);
		const moq_log::Span outer = moq_log::span("session", moq_log::field("id", 7));
		// Held in a variable so that the span is still entered when the event is logged. A
		// discarded guard would end it at once, and "session{id=7}" would be missing from the
		// line.
		const auto entered = outer.enter();
		moq_log::info("moq_native::client", "connected",
			      moq_log::field("url", std::string("https://relay.test/")), moq_log::field("attempt", 2));
	});
	ASSERT_EQ(output.exit_code, 0);
	// regex_match has to cover the whole output, so a second line or a colour code fails it as
	// well. The two spaces before INFO belong to the format.
	EXPECT_TRUE(std::regex_match(output.error_text, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}"
								   "Z  INFO session\\{id=7\\}: moq_native::client: "
								   "connected url=https://relay.test/ attempt=2\n")))
		<< output.error_text;
}

TEST(LogInit, HandsTheConnectionsWarningsToTheProgramsLog)
{
	const ChildOutput output = run_in_child([] {
		moq::forward_connection_warnings([](std::string_view line) {
			// A string_view need not end in a null character, so the length is passed as the
			// precision.
			std::fprintf(stderr, "program: %.*s\n", int(line.size()), line.data());
		});
		install_plain(Level::Info);
		moq_log::warn("moq_native::client", "performing insecure HTTP request for certificate",
			      moq_log::field("url", std::string("http://127.0.0.1:4443/certificate.sha256")));
		// Neither of these two may reach the callback: the first is from the right target but
		// below warning level, the second is a warning from another target.
		moq_log::info("moq_native::client", "connected");
		moq_log::warn("moq_lite::lite::publisher", "subscribed error");
		// Null ends the forwarding, so the warning after it must not appear with the "program: "
		// prefix.
		moq::forward_connection_warnings(nullptr);
		moq_log::warn("moq_native::client", "using WebSocket fallback");
	});
	ASSERT_EQ(output.exit_code, 0);
	EXPECT_TRUE(contains(output.error_text, "moq_native::client: performing insecure HTTP request for certificate"))
		<< "standard error keeps it: " << output.error_text;
	// The child's standard error mixes the log's own lines with those the callback printed, and
	// the prefix tells them apart.
	std::vector<std::string> forwarded;
	std::istringstream lines(output.error_text);
	for (std::string line; std::getline(lines, line);)
		if (line.rfind("program: ", 0) == 0)
			forwarded.push_back(line);
	// Exactly one line was handed over, holding the message and its fields but no time, level or
	// target.
	EXPECT_EQ(forwarded, std::vector<std::string>{"program: performing insecure HTTP request for certificate "
						      "url=http://127.0.0.1:4443/certificate.sha256"});
}

TEST(LogInit, ColoursTheLevelUnlessNoColorIsNonEmpty)
{
	struct ColourCase {
		const char *no_color; // nullptr: unset
		bool coloured;
	};
	const ColourCase cases[] = {{"1", false}, {"", true}, {nullptr, true}};
	for (const ColourCase &c : cases) {
		const ChildOutput output = run_in_child([&] {
			// Sets the environment by hand, because install_plain would put NO_COLOR at "1" in all
			// three cases.
			unsetenv("VUK_MOQ_LOG");
			if (c.no_color)
				setenv("NO_COLOR", c.no_color, 1);
			else
				unsetenv("NO_COLOR");
			if (moq::log_init(Level::Info))
				_exit(2);
			moq_log::warn("moq_native::client", "using WebSocket fallback");
		});
		const std::string label =
			c.no_color ? std::string("NO_COLOR=\"") + c.no_color + "\"" : "NO_COLOR unset";
		ASSERT_EQ(output.exit_code, 0) << label;
		EXPECT_TRUE(contains(output.error_text, "moq_native::client: using WebSocket fallback")) << label;
		// "\x1b[" opens a terminal colour sequence. It must be present in the coloured cases and
		// absent in the other, so both directions are checked.
		EXPECT_EQ(contains(output.error_text, "\x1b["), c.coloured) << label << ": " << output.error_text;
	}
}

TEST(LogInit, ASecondInstallFailsAndTheFirstLevelStays)
{
	const ChildOutput output = run_in_child([] {
		install_plain(Level::Info);
		const std::optional<std::string> second = moq::log_init(Level::Trace);
		// A second install that succeeds would leave no text to print below. Code 3 tells this
		// apart from a failed first install, which exits with 2.
		if (!second)
			_exit(3);
		std::fprintf(stderr, "second: %s\n", second->c_str());
		// Would show up if the refused call had still lowered the level to trace.
		moq_log::debug("moq_native::client", "connecting");
		moq_log::info("moq_native::client", "still info");
	});
	ASSERT_EQ(output.exit_code, 0) << output.error_text;
	EXPECT_TRUE(contains(output.error_text, "second: failed to set global default subscriber\n"))
		<< output.error_text;
	EXPECT_FALSE(contains(output.error_text, "connecting")) << output.error_text;
	EXPECT_TRUE(contains(output.error_text, "still info")) << output.error_text;
}

TEST(LogInit, FailsWhileAnotherSinkIsInstalledAndLeavesIt)
{
	// Stands in for a sink the program installed itself. Its "kept: " prefix shows which sink an
	// event reached.
	class Keeper final : public moq_log::Sink {
	      public:
		void write(const moq_log::Event &event) override
		{
			std::fprintf(stderr, "kept: %.*s\n", int(event.message.size()), event.message.data());
		}
	};
	const ChildOutput output = run_in_child([] {
		// Installed directly and open down to trace, so the debug event below gets through only if
		// log_init replaced neither the sink nor its filter with its own Error level.
		moq_log::set_sink(std::make_shared<Keeper>(), moq_log::Filter(Level::Trace));
		const std::optional<std::string> result = moq::log_init(Level::Error);
		std::fprintf(stderr, "result: %s\n", result ? result->c_str() : "installed");
		moq_log::debug("velk::catalog", "debug event");
	});
	ASSERT_EQ(output.exit_code, 0);
	// Compares the whole text, so a line written by the library's own output would fail it too.
	EXPECT_EQ(output.error_text, "result: failed to set global default subscriber\nkept: debug event\n");
}

TEST(LogInit, UsesTheValidDirectiveOfTheEnvironmentAndSkipsTheBadOne)
{
	const ChildOutput output = run_in_child([] {
		// The valid entry replaces the Info default, and the skipped one adds nothing for
		// moq_lite. Only moq_native is left with a level, which silences even the error from
		// velk::catalog.
		install_plain(Level::Info, "moq_native=debug,moq_lite=loud");
		moq_log::debug("moq_native::client", "connecting");
		moq_log::info("moq_lite::client", "default level gone");
		moq_log::error("velk::catalog", "unnamed target silent");
	});
	ASSERT_EQ(output.exit_code, 0);
	EXPECT_TRUE(contains(output.error_text, "VUK_MOQ_LOG: ignoring \"moq_lite=loud\"")) << output.error_text;
	EXPECT_TRUE(contains(output.error_text, " DEBUG moq_native::client: connecting\n")) << output.error_text;
	EXPECT_FALSE(contains(output.error_text, "default level gone")) << output.error_text;
	EXPECT_FALSE(contains(output.error_text, "unnamed target silent")) << output.error_text;
}

TEST(LogInit, KeepsTheTransportAndRuntimeChatterQuietAtTrace)
{
	const ChildOutput output = run_in_child([] {
		install_plain(Level::Trace);
		moq_log::trace("moq_native::client", "own trace");
		moq_log::debug("ngtcp2", "ngtcp2 debug");
		moq_log::info("ngtcp2", "ngtcp2 info");
		// Calls the printf-style log callback for ngtcp2 directly. Its line must be dropped
		// although the ngtcp2 target passes info.
		moq_native::ngtcp2_log(nullptr, "I00000000 0x%s pkt tx", "ab");
		moq_log::info("http2", "http2 info");
		moq_log::warn("http2", "http2 warn");
		moq_log::debug("asio", "asio debug");
		moq_log::info("asio", "asio info");
		moq_log::debug("runtime", "runtime debug");
		moq_log::info("runtime", "runtime info");
	});
	ASSERT_EQ(output.exit_code, 0);
	for (const char *kept : {"own trace", "ngtcp2 info", "http2 warn", "asio info", "runtime info"})
		EXPECT_TRUE(contains(output.error_text, kept)) << kept << " in " << output.error_text;
	for (const char *dropped : {"ngtcp2 debug", "pkt tx", "http2 info", "asio debug", "runtime debug"})
		EXPECT_FALSE(contains(output.error_text, dropped)) << dropped << " in " << output.error_text;
}

TEST(LogInit, FormatsNoFieldOfADroppedEvent)
{
	const ChildOutput output = run_in_child([] {
		install_plain(Level::Info);
		// The child counts in its own copy of the variable, which the parent never sees, so the
		// result travels back as text on standard error.
		formatted_count = 0;
		const Counted value;
		moq_log::debug("moq_native::client", "connecting", moq_log::field("peer", value));
		// Dropped by the fixed ngtcp2 directive, whereas the event before it falls to the Info
		// level. Both ways of dropping must skip the formatting.
		moq_log::trace("ngtcp2", "chatter", moq_log::field("peer", value));
		// Read before the event that passes, giving 0 here and 1 after it: one formatting for one
		// written field.
		const int after_dropped = formatted_count;
		moq_log::info("moq_native::client", "connected", moq_log::field("peer", value));
		std::fprintf(stderr, "formatted: %d then %d\n", after_dropped, formatted_count);
	});
	ASSERT_EQ(output.exit_code, 0);
	EXPECT_TRUE(contains(output.error_text, "connected peer=counted\n")) << output.error_text;
	EXPECT_TRUE(contains(output.error_text, "formatted: 0 then 1\n")) << output.error_text;
	EXPECT_FALSE(contains(output.error_text, "connecting")) << output.error_text;
}

TEST(LogInit, RoutesGnutlsRecordsUpToTheFilterLevel)
{
	// Runs both sides of the limit, since records logged at debug must appear with the first level
	// and vanish with the second.
	for (const Level level : {Level::Debug, Level::Info}) {
		const ChildOutput output = run_in_child([level] {
			install_plain(level);
			gnutls_session_t session;
			if (gnutls_init(&session, GNUTLS_CLIENT) != GNUTLS_E_SUCCESS)
				_exit(3);
			// No connection is needed: setting up a session and its priorities is enough to make
			// GnuTLS log at debug level.
			gnutls_set_default_priority(session);
			gnutls_deinit(session);
		});
		ASSERT_EQ(output.exit_code, 0) << moq_log::level_name(level);
		EXPECT_EQ(contains(output.error_text, " DEBUG gnutls: "), level == Level::Debug)
			<< moq_log::level_name(level) << ": " << output.error_text;
	}
}
