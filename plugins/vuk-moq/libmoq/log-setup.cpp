// The library's one log output on standard error, installed once per process, with the
// connection's warnings also handed to the program's log.
#include "libmoq/log-setup.hpp"

#include "moq-lite/log/text-sink.hpp"
#include "moq-native/library-logs.hpp"
#include "moq-native/log-targets.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace moq {

namespace {

namespace log = moq_lite::log;

// Level names in any letter case, or 0 (off) to 5 (trace).
std::optional<std::optional<log::Level>> parse_level(std::string_view text)
{
	static constexpr std::pair<std::string_view, std::optional<log::Level>> names[] = {
		{"off", std::nullopt},      {"error", log::Level::Error}, {"warn", log::Level::Warn},
		{"info", log::Level::Info}, {"debug", log::Level::Debug}, {"trace", log::Level::Trace},
	};
	if (text.size() == 1 && text[0] >= '0' && text[0] <= '5')
		return names[text[0] - '0'].second;
	for (const auto &[name, level] : names) {
		if (name.size() != text.size())
			continue;
		bool same = true;
		for (size_t i = 0; i < name.size() && same; ++i)
			same = std::tolower(static_cast<unsigned char>(text[i])) == name[i];
		if (same)
			return level;
	}
	return std::nullopt;
}

bool is_target(std::string_view text)
{
	if (text.empty())
		return false;
	for (char c : text)
		if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':' && c != '-' && c != '.')
			return false;
	return true;
}

std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
		text.remove_prefix(1);
	while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
		text.remove_suffix(1);
	return text;
}

struct Directive {
	std::string target; // empty for the default level
	std::optional<log::Level> level;
};

// One entry: "level", "target" (every level) or "target=level"; the error says why it does not
// parse.
std::optional<Directive> parse_directive(std::string_view entry, std::string &error)
{
	const size_t equals = entry.find('=');
	if (equals == std::string_view::npos) {
		if (auto level = parse_level(entry))
			return Directive{{}, *level};
		if (is_target(entry))
			return Directive{std::string(entry), log::Level::Trace};
		error = "not a level or target";
		return std::nullopt;
	}
	const std::string_view target = trimmed(entry.substr(0, equals));
	const std::string_view level_text = trimmed(entry.substr(equals + 1));
	if (!is_target(target)) {
		error = "invalid target \"" + std::string(target) + "\"";
		return std::nullopt;
	}
	auto level = parse_level(level_text);
	if (!level) {
		error = "invalid level \"" + std::string(level_text) + "\"";
		return std::nullopt;
	}
	return Directive{std::string(target), *level};
}

// Components whose inner chatter stays quiet whatever the default level or the environment says.
const Directive fixed_directives[] = {
	{"http2", log::Level::Warn},
	{"ngtcp2", log::Level::Info},
	{"moq_lite::log::span", std::nullopt},
	{"moq_lite::log::span::active", std::nullopt},
	{"asio", log::Level::Info},
	{"runtime", log::Level::Info},
};

constexpr const char *already_installed = "failed to set global default subscriber";

std::atomic<ProgramLog> program_log{nullptr};

// The standard-error output, with the connection's warnings also handed to the program's log.
class ForwardingSink final : public log::Sink {
      public:
	explicit ForwardingSink(std::shared_ptr<log::Sink> text) : text_(std::move(text)) {}

	void write(const log::Event &event) override
	{
		text_->write(event);
		const ProgramLog forward = program_log.load(std::memory_order_acquire);
		if (forward && event.level >= log::Level::Warn && event.target == moq_native::targets::client)
			forward(forwarded_line(event));
	}

      private:
	std::shared_ptr<log::Sink> text_;
};

} // namespace

log::Filter log_filter(log::Level level, std::optional<std::string_view> directives)
{
	std::vector<Directive> parsed;
	if (directives) {
		std::string_view rest = *directives;
		while (true) {
			const size_t comma = rest.find(',');
			const std::string_view entry = trimmed(rest.substr(0, comma));
			if (!entry.empty()) {
				std::string error;
				if (auto directive = parse_directive(entry, error))
					parsed.push_back(std::move(*directive));
				else
					std::fprintf(stderr, "VUK_MOQ_LOG: ignoring \"%.*s\": %s\n",
						     static_cast<int>(entry.size()), entry.data(), error.c_str());
			}
			if (comma == std::string_view::npos)
				break;
			rest.remove_prefix(comma + 1);
		}
	}

	// Directives from the environment take the place of the given level: their last bare level
	// counts, and without one, targets they do not name stay silent.
	const auto bare_level = std::find_if(parsed.rbegin(), parsed.rend(),
					     [](const Directive &directive) { return directive.target.empty(); });
	log::Filter filter(parsed.empty()                ? std::optional<log::Level>(level)
			   : bare_level == parsed.rend() ? std::nullopt
							 : bare_level->level);
	for (Directive &directive : parsed)
		if (!directive.target.empty())
			filter.set(std::move(directive.target), directive.level);
	for (const Directive &directive : fixed_directives)
		filter.set(directive.target, directive.level);
	return filter;
}

std::optional<std::string> log_init(log::Level level)
{
	static std::mutex lock;
	static bool installed = false;
	std::lock_guard guard(lock);
	// Another component's sink counts too: the first one stays.
	if (installed || log::detail::installation())
		return std::string(already_installed);

	const char *directives = std::getenv("VUK_MOQ_LOG");
	log::Filter filter = log_filter(level, directives ? std::optional<std::string_view>(directives) : std::nullopt);
	const char *no_color = std::getenv("NO_COLOR");
	const bool colour = !(no_color && *no_color);
	log::set_sink(std::make_shared<ForwardingSink>(log::stderr_sink(colour)), std::move(filter));
	installed = true;
	// GnuTLS decides by its own level what to format, so it learns the new filter.
	moq_native::route_gnutls_log();
	return std::nullopt;
}

void forward_connection_warnings(ProgramLog forward)
{
	program_log.store(forward, std::memory_order_release);
}

std::string forwarded_line(const log::Event &event)
{
	std::string line(event.message);
	for (const log::Field &field : event.fields)
		line += " " + field.name + "=" + field.value;
	return line;
}

} // namespace moq
