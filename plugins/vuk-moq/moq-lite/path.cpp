// Normalisation, joining and prefix stripping of paths.
#include "moq-lite/path.hpp"

namespace moq_lite {

namespace {

// The result is a view into the argument, so it lives no longer than the caller's text.
std::string_view trim_slashes(std::string_view text)
{
	const size_t first = text.find_first_not_of('/');
	// Text that is empty or all slashes must leave here: substr with npos as its start would
	// throw.
	if (first == std::string_view::npos)
		return {};
	const size_t last = text.find_last_not_of('/');
	// For "/a/b/", first is 1 and last is 3, so three characters remain: "a/b".
	return text.substr(first, last - first + 1);
}

std::string collapse_slashes(std::string_view trimmed)
{
	std::string result;
	result.reserve(trimmed.size());
	// A slash is held back until the next ordinary character, so a run of them yields one: "a//b"
	// becomes "a/b".
	bool after_slash = false;
	for (char c : trimmed) {
		if (c == '/') {
			after_slash = true;
			continue;
		}
		if (after_slash)
			result += '/';
		after_slash = false;
		result += c;
	}
	return result;
}

} // namespace

Path::Path(std::string_view text)
{
	const std::string_view trimmed = trim_slashes(text);
	if (trimmed.find("//") != std::string_view::npos)
		text_ = collapse_slashes(trimmed);
	else
		text_ = trimmed;
}

Path::Path(std::string &&text)
{
	const std::string_view trimmed = trim_slashes(text);
	if (trimmed.find("//") != std::string_view::npos)
		text_ = collapse_slashes(trimmed);
	else if (trimmed.size() == text.size())
		text_ = std::move(text);
	else
		text_ = trimmed;
}

std::optional<Path> Path::strip_prefix(const Path &prefix) const
{
	if (prefix.empty())
		return *this;
	const std::string_view own = text_;
	if (!own.starts_with(prefix.text_))
		return std::nullopt;
	if (own.size() == prefix.text_.size())
		return Path();
	// Keeps "a/b" from matching "a/bc", where index 3 holds "c". The size check above keeps the
	// index in range.
	if (own[prefix.text_.size()] != '/')
		return std::nullopt;
	// What follows a slash in a normal path is itself normal, so the Normal constructor skips the
	// clean-up.
	return Path(Normal{}, std::string(own.substr(prefix.text_.size() + 1)));
}

std::optional<std::pair<std::string_view, Path>> Path::split_first() const
{
	if (text_.empty())
		return std::nullopt;
	const std::string_view own = text_;
	const size_t slash = own.find('/');
	if (slash == std::string_view::npos)
		return std::pair{own, Path()};
	return std::pair{own.substr(0, slash), Path(Normal{}, std::string(own.substr(slash + 1)))};
}

Path path_join(const Path &prefix, const Path &other)
{
	if (prefix.empty())
		return other;
	if (other.empty())
		return prefix;
	std::string text;
	text.reserve(prefix.text_.size() + 1 + other.text_.size());
	text += prefix.text_;
	text += '/';
	text += other.text_;
	// Both sides are normal and not empty here, so one slash between them keeps the result normal.
	return Path(Path::Normal{}, std::move(text));
}

Path path_join(const Path &prefix, std::string_view other)
{
	return path_join(prefix, Path(other));
}

std::string to_string(const Path &path)
{
	return path.str();
}

std::string debug_string(const Path &path)
{
	return "Path(\"" + path.str() + "\")";
}

std::ostream &operator<<(std::ostream &out, const Path &path)
{
	return out << path.text();
}

} // namespace moq_lite
