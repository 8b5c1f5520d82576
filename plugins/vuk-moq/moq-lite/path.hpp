// Path: the normalised slash-separated name of broadcasts and namespaces. No leading or trailing
// "/", no empty segment; the empty path is the empty text.
#pragma once

#include <compare>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace moq_lite {

class Path {
      public:
	Path() = default;
	// Normal form of a text.
	explicit Path(std::string_view text);
	explicit Path(const char *text) : Path(std::string_view(text)) {}
	// Normal form of an owned text; the text itself is kept when it is already normal.
	explicit Path(std::string &&text);

	std::string_view text() const { return text_; }
	const std::string &str() const { return text_; }
	bool empty() const { return text_.empty(); }

	Path to_owned() const { return *this; }

	// The rest after the prefix when the prefix ends on a segment boundary; the prefix's own
	// path gives the empty path, the empty prefix this whole path.
	std::optional<Path> strip_prefix(const Path &prefix) const;
	// The first segment (a view into this path) and the rest; nothing for the empty path.
	std::optional<std::pair<std::string_view, Path>> split_first() const;

	friend bool operator==(const Path &, const Path &) = default;
	friend std::strong_ordering operator<=>(const Path &, const Path &) = default;

      private:
	struct Normal {};
	Path(Normal, std::string text) : text_(std::move(text)) {}
	friend Path path_join(const Path &, const Path &);

	std::string text_;
};

// prefix, "/", other; either side empty gives a copy of the other. A text is normalised first.
Path path_join(const Path &prefix, const Path &other);
Path path_join(const Path &prefix, std::string_view other);

std::string to_string(const Path &path);
std::string debug_string(const Path &path);
std::ostream &operator<<(std::ostream &out, const Path &path);

} // namespace moq_lite

template <> struct std::hash<moq_lite::Path> {
	size_t operator()(const moq_lite::Path &path) const noexcept
	{
		return std::hash<std::string_view>()(path.text());
	}
};
