// Log lines into this run's file and the UI's log signal, with the repeat filter.
#include "app/log-files.hpp"

#include "app/app-paths.hpp"
#include "app/startup-options.hpp"
#include "app/time-texts.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/lexer.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/profiler.h"

#include <QMetaObject>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

// Turns each message of the core into dated lines, written to the run's file first and then queued
// to the application object. CreateLogFile notes the newest earlier file, opens this run's, prunes
// the folder and only then installs LogMessageHandler, which formats, filters and splits. The file
// and the repeat filter have separate mutexes; the filter's is taken first when both are needed,
// and the reverse order could deadlock. Pruning and the search for the last log share the number
// read from a dated name.
std::string currentLogFile;
std::string lastLogFile;

namespace {

// Held over text, line feed and flush, so that lines from different threads do not mix.
std::mutex log_file_mutex;

struct RepeatFilter {
	std::mutex mutex;
	// Compared by address and never read through, so the format need not outlive its call.
	const char *last_format = nullptr;
	long long last_sum = 0;
	int repeat_count = 0;
};
RepeatFilter repeat_filter;

// The first message sets the count to 0 and the next 30 repeats pass; the 31st is dropped. After
// 35 repeats the summary reports 35 - 30 = 5 lines.
constexpr int kept_repeats = 30;

std::unique_ptr<char, decltype(&bfree)> config_path(const char *name)
{
	return {GetAppConfigPath(name), bfree};
}

void write_to_file(std::FILE *file, const std::string &line)
{
	std::lock_guard<std::mutex> lock(log_file_mutex);
	if (!file)
		return;
	std::fputs(line.c_str(), file);
	std::fputc('\n', file);
	std::fflush(file);
}

// True when the message repeats the last one closely enough to be dropped.
bool SuppressRepeatedLine(std::FILE *file, const char *format, const char *text)
{
	if (startupOptions.unfilteredLog)
		return false;
	// The character sum is a cheap likeness test: "frame 10" and "frame 11" differ by 1, so with
	// the same format they count as repeats. The sum kept is that of the run's first message, so
	// slow drift ends the run.
	long long sum = 0;
	for (const char *c = text; *c; c++)
		sum += static_cast<signed char>(*c);

	std::lock_guard<std::mutex> lock(repeat_filter.mutex);
	if (format == repeat_filter.last_format && std::llabs(sum - repeat_filter.last_sum) < 765)
		return repeat_filter.repeat_count++ >= kept_repeats;
	// Written when a different message ends the run, ahead of that message. It goes to the file
	// only, not to the application object.
	if (repeat_filter.repeat_count > kept_repeats)
		write_to_file(file, CurrentTimeString() + ": Last log entry repeated for " +
					    std::to_string(repeat_filter.repeat_count - kept_repeats) + " more lines");
	repeat_filter.last_format = format;
	repeat_filter.last_sum = sum;
	repeat_filter.repeat_count = 0;
	return false;
}

void WriteLogLine(std::FILE *file, const std::string &prefix, const std::string &line, int level)
{
	const std::string joined = prefix + line;
	write_to_file(file, joined);
	// Messages may come from any thread; the queued call runs addLogLine in the application
	// object's own thread. Before that object exists the line goes to the file alone.
	if (VUKApp *app = App())
		QMetaObject::invokeMethod(app, "addLogLine", Qt::QueuedConnection, Q_ARG(int, level),
					  Q_ARG(QString, QString::fromUtf8(joined)));
}

template <typename Visit> void for_each_dated_file(const std::string &folder, bool has_prefix, Visit visit)
{
	os_dir_t *dir = os_opendir(folder.c_str());
	if (!dir)
		return;
	while (struct os_dirent *entry = os_readdir(dir)) {
		// Folders, dot files and names that yield 0 are passed over, so pruning cannot pick them.
		if (entry->directory || entry->d_name[0] == '.')
			continue;
		if (const uint64_t number = LogFileNameToNumber(has_prefix, entry->d_name))
			visit(entry->d_name, number);
	}
	os_closedir(dir);
}

} // namespace

LogFile::~LogFile()
{
	if (file)
		std::fclose(file);
}

void LogMessageHandler(int level, const char *format, va_list args, void *param)
{
	auto *log = static_cast<LogFile *>(param);
	char text[8192];
	vsnprintf(text, sizeof(text), format, args);

	// Higher levels are more detailed. Leaving before the filter keeps unlogged messages from
	// ending a run of repeats.
	if (level > LOG_INFO && !startupOptions.verboseLog)
		return;
	if (SuppressRepeatedLine(log->file, format, text))
		return;

	const std::string prefix = CurrentTimeString() + ": ";
	std::string_view rest = text;
	// Each line of the message gets the same time prefix. "a\r\nb" gives "a" and "b"; a closing
	// line feed gives one more, empty line.
	for (;;) {
		const size_t line_feed = rest.find('\n');
		std::string_view line = rest.substr(0, line_feed);
		if (line_feed != std::string_view::npos && !line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		WriteLogLine(log->file, prefix, std::string(line), level);
		if (line_feed == std::string_view::npos)
			break;
		rest.remove_prefix(line_feed + 1);
	}
}

// Joins the six digit groups, so "2024-03-05 14-07-09.txt" gives 20240305140709. Numbers sort by
// time because the fields are zero-padded from year to second. What follows the seconds is not
// checked, and digits too many for 64 bits give 0.
uint64_t LogFileNameToNumber(bool has_prefix, const char *name)
{
	struct lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, name);
	struct base_token token;
	base_token_clear(&token);
	std::string digits;
	bool valid = true;
	if (has_prefix)
		valid = lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) && token.kind == BASETOKEN_ALPHA;
	// Year, month, day, then hour, minute, second; "-" between all but day and hour.
	constexpr const char *separators[] = {"-", "-", nullptr, "-", "-", nullptr};
	for (const char *separator : separators) {
		if (!valid)
			break;
		valid = lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) && token.kind == BASETOKEN_DIGIT;
		if (valid)
			digits.append(token.text.array, token.text.len);
		if (valid && separator)
			valid = lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) && token.kind == BASETOKEN_OTHER &&
				strref_cmp(&token.text, separator) == 0;
	}
	lexer_free(&lex);
	uint64_t number = 0;
	if (!valid)
		return 0;
	const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
	if (error != std::errc() || end != digits.data() + digits.size())
		return 0;
	return number;
}

void PruneOldestFile(bool has_prefix, const std::string &folder, uint64_t limit)
{
	uint64_t count = 0;
	uint64_t oldest_number = 0;
	std::string oldest;
	for_each_dated_file(folder, has_prefix, [&](const char *name, uint64_t number) {
		count++;
		if (oldest.empty() || number < oldest_number) {
			oldest_number = number;
			oldest = name;
		}
	});
	// With a limit of 10, ten files stay and an eleventh costs the oldest one. A count above the
	// limit also means that oldest has been set.
	if (count > limit)
		os_unlink((folder + "/" + oldest).c_str());
}

void DeleteOldestFile(bool has_prefix, const char *location)
{
	const auto folder = config_path(location);
	if (!folder)
		return;
	// The limit comes from the application's configuration, so the application object must exist
	// by now.
	PruneOldestFile(has_prefix, folder.get(), config_get_uint(App()->GetAppConfig(), "General", "MaxLogs"));
}

void CreateLogFile(LogFile &log)
{
	// Scanned before this run's file is created, or lastLogFile would name the current log.
	if (const auto folder = config_path("vuk-studio/logs")) {
		uint64_t newest = 0;
		for_each_dated_file(folder.get(), false, [&](const char *name, uint64_t number) {
			if (number > newest) {
				newest = number;
				lastLogFile = name;
			}
		});
	}
	currentLogFile = MakeDateTimeFileName();
	const auto path = config_path(("vuk-studio/logs/" + currentLogFile).c_str());
	log.file = path ? std::fopen(path.get(), "w+") : nullptr;
	// Without a file the previous handler stays installed and receives this error.
	if (!log.file) {
		blog(LOG_ERROR, "Failed to open log file");
		return;
	}
	// Runs after the new file exists, so that file counts toward the limit.
	DeleteOldestFile(false, "vuk-studio/logs");
	base_set_log_handler(LogMessageHandler, &log);
}

void SaveProfilerData(const profiler_snapshot *snapshot)
{
	const size_t dot = currentLogFile.rfind('.');
	if (currentLogFile.empty() || dot == std::string::npos)
		return;
	// The profile takes the log's name, so the two pair up: "2024-03-05 14-07-09.txt" goes with
	// "2024-03-05 14-07-09.csv.gz".
	const std::string name = "vuk-studio/profiler_data/" + currentLogFile.substr(0, dot) + ".csv.gz";
	const auto path = config_path(name.c_str());
	if (!path || !profiler_snapshot_dump_csv_gz(snapshot, path.get()))
		blog(LOG_WARNING, "Could not save profiler data to '%s'", path ? path.get() : name.c_str());
}
