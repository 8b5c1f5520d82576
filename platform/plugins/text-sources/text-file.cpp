// Reading a text source's file: UTF-8, a leading byte-order mark skipped, line ends made "\n" and
// the last one dropped; a file that cannot be read shows nothing and is logged once until it can.
#include "text-file.hpp"

#include "libvuk/util/base.h"

#include <fstream>
#include <iterator>

namespace {

// A text source shows a caption or a list, not a book: the rest of a larger file is left out.
constexpr size_t text_file_limit = 1 << 20;

std::string normalised(std::string text)
{
	if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
		text.erase(0, 3);
	std::string lines;
	lines.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '\r') {
			lines += '\n';
			if (i + 1 < text.size() && text[i + 1] == '\n')
				i++;
		} else {
			lines += text[i];
		}
	}
	if (!lines.empty() && lines.back() == '\n')
		lines.pop_back();
	return lines;
}

} // namespace

bool text_file::follow(const std::string &new_path)
{
	if (new_path == path)
		return false;
	path = new_path;
	seen.reset();
	reported_missing = false;
	const std::string before = contents;
	contents.clear();
	if (!path.empty())
		refresh();
	return contents != before;
}

bool text_file::refresh()
{
	if (path.empty())
		return false;
	std::error_code error;
	const auto time = std::filesystem::last_write_time(path, error);
	const uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
	const std::string before = contents;
	if (error) {
		if (!reported_missing)
			blog(LOG_WARNING, "text source: cannot read '%s': %s", path.c_str(), error.message().c_str());
		reported_missing = true;
		seen.reset();
		contents.clear();
		return contents != before;
	}
	const stamp now{time, size};
	if (seen && *seen == now)
		return false;
	seen = now;
	reported_missing = false;
	read();
	return contents != before;
}

void text_file::read()
{
	std::ifstream file(path, std::ios::binary);
	std::string text;
	text.resize(text_file_limit);
	file.read(text.data(), std::streamsize(text.size()));
	text.resize(size_t(file.gcount()));
	contents = normalised(std::move(text));
}
