// File base names, line splitting and whole-file reading for the importers.
#include "importers/importer-text.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

// Cuts up paths and texts and reads files and folders for the importers. The functions share no
// state; TakeFirstLine shortens the caller's string instead, so repeated calls walk through a text
// line by line.
std::string GetFileBaseName(const std::string &path)
{
	const size_t slash = path.rfind('/');
	const size_t backslash = path.rfind('\\');
	size_t start = 0;
	if (slash != std::string::npos && (backslash == std::string::npos || slash > backslash))
		start = slash + 1;
	else if (backslash != std::string::npos)
		start = backslash + 1;

	size_t end = path.size();
	const size_t dot = path.rfind('.');
	// A dot before the name belongs to a folder and is ignored: "/a.b/c" gives "c". Only the last
	// extension goes, so "/x/a.tar.gz" gives "a.tar".
	if (dot != std::string::npos && dot >= start)
		end = dot;
	return path.substr(start, end - start);
}

namespace {

// A run of CRs right before an LF goes with it, as repeated CR LF to LF replacement would leave it.
void normalise_line_ends(std::string &text)
{
	if (text.find("\r\n") == std::string::npos)
		return;
	std::string normalised;
	normalised.reserve(text.size());
	size_t i = 0;
	while (i < text.size()) {
		if (text[i] != '\r') {
			normalised += text[i++];
			continue;
		}
		// Looks past the whole run of CRs: "a\r\r\nb" becomes "a\nb", while the CR in "a\rb" is
		// kept. The LF itself is copied by the next pass of the loop.
		const size_t run_end = text.find_first_not_of('\r', i);
		if (run_end == std::string::npos || text[run_end] != '\n')
			normalised.append(text, i, (run_end == std::string::npos ? text.size() : run_end) - i);
		i = run_end == std::string::npos ? text.size() : run_end;
	}
	text = std::move(normalised);
}

} // namespace

std::string TakeFirstLine(std::string &text)
{
	normalise_line_ends(text);

	// The terminators are tried in turn, so an LF wins even when a 0xFF or NUL stands before it.
	size_t end = text.find('\n');
	if (end == std::string::npos)
		end = text.find('\xff');
	if (end == std::string::npos)
		end = text.find('\0');
	if (end == std::string::npos)
		return {};
	std::string line = text.substr(0, end);
	// The terminator is removed along with the line, so the next call starts right behind it.
	text.erase(0, end + 1);
	return line;
}

std::optional<std::string> ReadImportFile(const std::string &path)
{
	char *text = os_quick_read_utf8_file(path.c_str());
	if (!text)
		return std::nullopt;
	std::string contents = text;
	bfree(text);
	return contents;
}

// The replacement must not contain the pattern, since the loop ends only when no match is left.
std::string ReplaceAll(std::string text, const std::string &pattern, const std::string &replacement)
{
	// Text before the last replacement, less what could join its start, held no match already.
	for (size_t found = text.find(pattern); found != std::string::npos;) {
		text.replace(found, pattern.size(), replacement);
		// The search steps back by one byte less than the pattern, as a removal can join a new
		// match. With "ab" replaced by nothing, "aabb" becomes "ab", and the search from 0 finds
		// that too.
		found = text.find(pattern, found >= pattern.size() - 1 ? found - (pattern.size() - 1) : 0);
	}
	return text;
}

// The folder must end in a separator, because names are appended to it directly. A folder that
// can't be opened gives an empty list.
std::vector<std::string> ListImportFolder(const std::string &folder,
					  const std::function<bool(const std::string &)> &keep)
{
	std::vector<std::string> files;
	os_dir_t *dir = os_opendir(folder.c_str());
	if (!dir)
		return files;
	while (const os_dirent *entry = os_readdir(dir)) {
		const std::string name = entry->d_name;
		if (!entry->directory && !name.empty() && name[0] != '.' && keep(name))
			files.push_back(folder + name);
	}
	os_closedir(dir);
	return files;
}
