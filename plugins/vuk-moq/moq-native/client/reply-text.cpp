// An HTTP reply body read as text in the charset of its content type.
#include "moq-native/client/reply-text.hpp"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

namespace moq_native {

namespace {

constexpr std::string_view replacement = "\xef\xbf\xbd";

// ASCII header names and charset labels are compared this way; the order of the two arguments does
// not matter.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
	// The loop indexes b by a's length, so unequal lengths have to be ruled out first.
	if (a.size() != b.size())
		return false;
	// The casts keep bytes above 0x7f from reaching tolower as negative values, which would be
	// undefined behaviour.
	for (size_t i = 0; i < a.size(); ++i)
		if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
			return false;
	return true;
}

std::string_view trim_blanks(std::string_view text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
		text.remove_suffix(1);
	return text;
}

// Bytes that do not decode become one U+FFFD per code unit skipped.
std::string convert(iconv_t converter, std::string_view body, size_t unit)
{
	std::string text;
	char buffer[4096];
	char *in = const_cast<char *>(body.data());
	size_t in_left = body.size();
	// iconv advances in and lowers in_left as it consumes, so each pass resumes where the last one
	// stopped, and emptying the buffer every time lets a body of any length through.
	while (in_left > 0) {
		char *out = buffer;
		size_t out_left = sizeof(buffer);
		const size_t rc = iconv(converter, &in, &in_left, &out, &out_left);
		text.append(buffer, static_cast<size_t>(out - buffer));
		// E2BIG only says the buffer filled up; its contents are already saved, so the next pass
		// goes on with an empty one.
		if (rc != static_cast<size_t>(-1) || errno == E2BIG)
			continue;
		text.append(replacement);
		// An invalid sequence costs one code unit, capped at what is left. Any other error, such
		// as a sequence cut off by the end of the body, gives up the remainder and so ends the
		// loop.
		const size_t skip = errno == EILSEQ ? std::min(unit, in_left) : in_left;
		in += skip;
		in_left -= skip;
		// Puts the converter back in its initial state, so nothing from before the skipped bytes
		// affects what follows.
		iconv(converter, nullptr, nullptr, nullptr, nullptr);
	}
	return text;
}

} // namespace

std::string content_type_charset(std::string_view content_type)
{
	size_t at = content_type.find(';');
	while (at != std::string_view::npos) {
		content_type.remove_prefix(at + 1);
		at = content_type.find(';');
		// For the last parameter at is npos, and substr then takes all that remains. The first
		// charset parameter found wins.
		const std::string_view parameter = content_type.substr(0, at);
		const size_t equals = parameter.find('=');
		if (equals == std::string_view::npos ||
		    !equal_ignoring_case(trim_blanks(parameter.substr(0, equals)), "charset"))
			continue;
		std::string_view value = trim_blanks(parameter.substr(equals + 1));
		// The size check stops a single quote character from counting as both the opening and the
		// closing one.
		if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
			value = value.substr(1, value.size() - 2);
		return std::string(value);
	}
	return {};
}

std::string reply_text(std::string_view body, std::string_view content_type)
{
	std::string charset = content_type_charset(content_type);
	struct Mark {
		std::string_view bytes;
		const char *charset;
	};
	for (const Mark mark :
	     {Mark{"\xef\xbb\xbf", "UTF-8"}, Mark{"\xff\xfe", "UTF-16LE"}, Mark{"\xfe\xff", "UTF-16BE"}}) {
		// substr shortens itself to a short body, so a one-byte body compares unequal instead of
		// being read past its end.
		if (body.substr(0, mark.bytes.size()) == mark.bytes) {
			body.remove_prefix(mark.bytes.size());
			charset = mark.charset;
			break;
		}
	}
	iconv_t converter = charset.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", charset.c_str());
	// Converting UTF-8 to UTF-8 is not idle: malformed bytes still pass through convert and get
	// replaced.
	if (converter == reinterpret_cast<iconv_t>(-1))
		converter = iconv_open("UTF-8", "UTF-8");
	if (converter == reinterpret_cast<iconv_t>(-1))
		return std::string(body);
	// "utf-16", "UTF-16LE" and the like skip two bytes per error; skipping one would misalign
	// every later code unit.
	const bool wide = charset.size() >= 6 && equal_ignoring_case(std::string_view(charset).substr(0, 6), "utf-16");
	std::string text = convert(converter, body, wide ? 2 : 1);
	iconv_close(converter);
	return text;
}

} // namespace moq_native
