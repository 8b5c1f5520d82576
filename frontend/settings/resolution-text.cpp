// Reading and deriving the video settings' resolution texts.
#include "settings/resolution-text.hpp"

#include "common/locale-string.hpp"

#include "libvuk/util/lexer.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t MinimumSize = 32;
constexpr uint32_t MaximumSize = 16384;

// A run of digits within the size limits; digits beyond what a size can hold are refused.
bool ReadSize(const strref &digits, uint32_t &size)
{
	// Five digits are enough for 16384 and keep strtoul far from overflow. Leading zeros count:
	// 00720 reads as 720, but 001080 has six digits and is refused.
	if (digits.len == 0 || digits.len > 5)
		return false;
	const std::string text(digits.array, digits.len);
	const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
	if (value < MinimumSize || value > MaximumSize)
		return false;
	size = uint32_t(value);
	return true;
}

bool ParseResText(lexer &lex, uint32_t &cx, uint32_t &cy)
{
	base_token token;
	base_token_clear(&token);
	if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) || token.kind != BASETOKEN_DIGIT ||
	    !ReadSize(token.text, cx))
		return false;
	if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) || strref_cmpi(&token.text, "x") != 0)
		return false;
	if (!lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE) || token.kind != BASETOKEN_DIGIT ||
	    !ReadSize(token.text, cy))
		return false;
	// The text must end here, so "1920x1080p" is refused although both sizes were read.
	return !lexer_getbasetoken(&lex, &token, IGNORE_WHITESPACE);
}

} // namespace

const double ScaleFactors[11] = {1.0, 1.25, 4.0 / 3.0, 1.5, 5.0 / 3.0, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};

bool ConvertResText(const char *text, uint32_t &cx, uint32_t &cy)
{
	lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, text ? text : "");
	const bool valid = ParseResText(lex, cx, cy);
	lexer_free(&lex);
	// The parser may have stored a width before it failed, as with "1920x", so both sizes are
	// cleared.
	if (!valid)
		cx = cy = 0;
	return valid;
}

QString ResText(uint32_t cx, uint32_t cy)
{
	return QString("%1x%2").arg(cx).arg(cy);
}

int64_t GreatestCommonDivisor(int64_t a, int64_t b)
{
	// Euclid's algorithm: 1920 and 1080 leave 840, then 240, then 120, then 0, which gives 120.
	a = std::llabs(a);
	b = std::llabs(b);
	while (b != 0) {
		const int64_t rest = a % b;
		a = b;
		b = rest;
	}
	return a;
}

QString AspectRatioText(uint32_t cx, uint32_t cy)
{
	// The divisor is 0 only when both sizes are 0. For 1920x1200 it is 240, which gives 8:5 and so
	// 16:10.
	const int64_t divisor = GreatestCommonDivisor(cx, cy);
	int64_t width = divisor ? cx / divisor : cx;
	int64_t height = divisor ? cy / divisor : cy;
	if (width == 8 && height == 5) {
		width = 16;
		height = 10;
	}
	return LocaleString("AspectRatio").arg(width).arg(height);
}

Resolution ScaledOutputSize(uint32_t cx, uint32_t cy, double factor)
{
	// The fraction is cut off and the low bits are cleared. 1366x768 at factor 1.5 gives 910x512
	// and becomes 908x512; ScaledRescaleSize keeps 910x512. The factor must not be 0.
	return {uint32_t(double(cx) / factor) & ~3u, uint32_t(double(cy) / factor) & ~1u};
}

Resolution ScaledRescaleSize(uint32_t cx, uint32_t cy, double factor)
{
	return {uint32_t(double(cx) / factor) & ~1u, uint32_t(double(cy) / factor) & ~1u};
}
