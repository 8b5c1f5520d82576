// A browser source's settings: the page's address from the web address or the local file, its
// size, frame rate and custom CSS, each kept within what the engine can draw.
#include "browser-source-settings.hpp"

#include <algorithm>
#include <filesystem>

namespace {

constexpr int largest_side = 8192;
constexpr int fastest_fps = 60;

int read_bounded(vuk_data *settings, const char *name, int fallback, int largest)
{
	const long long value = vuk_data_get_int(settings, name);
	return value < 1 ? fallback : static_cast<int>(std::min<long long>(value, largest));
}

} // namespace

void browser_source_defaults(vuk_data *settings)
{
	vuk_data_set_default_bool(settings, "is_local_file", false);
	vuk_data_set_default_string(settings, "url", "");
	vuk_data_set_default_int(settings, "width", 800);
	vuk_data_set_default_int(settings, "height", 600);
	vuk_data_set_default_int(settings, "fps", 30);
	vuk_data_set_default_string(settings, "css", "");
}

browser_source_settings read_browser_source_settings(vuk_data *settings)
{
	browser_source_settings read;
	read.is_local_file = vuk_data_get_bool(settings, "is_local_file");
	read.local_file = vuk_data_get_string(settings, "local_file");
	read.css = QString::fromUtf8(vuk_data_get_string(settings, "css"));
	read.width = read_bounded(settings, "width", 800, largest_side);
	read.height = read_bounded(settings, "height", 600, largest_side);
	read.fps = read_bounded(settings, "fps", 30, fastest_fps);
	if (read.is_local_file) {
		if (!read.local_file.empty() && !browser_source_file_missing(read))
			read.address = QUrl::fromLocalFile(QString::fromStdString(read.local_file));
	} else {
		const QString text = QString::fromUtf8(vuk_data_get_string(settings, "url")).trimmed();
		// A typed address without its scheme is a web address, as in a browser's address bar.
		if (!text.isEmpty())
			read.address = QUrl::fromUserInput(text);
	}
	return read;
}

bool browser_source_file_missing(const browser_source_settings &settings)
{
	std::error_code error;
	return settings.is_local_file && !settings.local_file.empty() &&
	       !std::filesystem::is_regular_file(settings.local_file, error);
}
