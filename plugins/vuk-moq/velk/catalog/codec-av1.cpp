// The AV1 codec-string reader: the whole text must match the av01 grammar, then its parts convert.
#include "velk/catalog/codec.hpp"

#include <optional>

#include "velk/catalog/codec-number.hpp"
#include "velk/unicode.hpp"

namespace velk {

namespace {

// Walks the text code point by code point; every step either matches and advances or fails.
class Matcher {
      public:
	// Holds a view, and the matches it returns point into the same text, so the caller's
	// characters must outlive them.
	explicit Matcher(std::string_view text) : text_(text) {}

	bool literal(std::string_view expected)
	{
		// Near the end substr yields a shorter view, which compares unequal, so no separate length
		// check is needed. The position never passes the end, which keeps substr from throwing.
		if (text_.substr(position_, expected.size()) != expected)
			return false;
		position_ += expected.size();
		return true;
	}

	// One ASCII character within [low, high].
	std::optional<std::string_view> in_range(char low, char high)
	{
		if (position_ >= text_.size() || text_[position_] < low || text_[position_] > high)
			return std::nullopt;
		return text_.substr(position_++, 1);
	}

	// Matches exactly count code points or nothing. It advances a local position and commits it
	// after the last one is accepted, so a failure midway leaves the matcher where it was. The
	// returned view can hold more bytes than count, as a code point may take several.
	template <typename Predicate> std::optional<std::string_view> code_points(size_t count, Predicate accept)
	{
		size_t start = position_;
		size_t position = position_;
		for (size_t i = 0; i < count; i++) {
			char32_t c;
			if (!next_code_point(text_, position, c) || !accept(c))
				return std::nullopt;
		}
		position_ = position;
		return text_.substr(start, position - start);
	}

	std::optional<std::string_view> digits(size_t count) { return code_points(count, is_decimal_digit); }
	std::optional<std::string_view> word() { return code_points(1, is_word_character); }

	bool at_end() const { return position_ == text_.size(); }
	size_t position() const { return position_; }
	void rewind(size_t position) { position_ = position; }

      private:
	std::string_view text_;
	size_t position_ = 0;
};

// Views into the text given to match(), valid only while that text lives. Those after has_extra
// are empty unless it is true.
struct Av1Parts {
	std::string_view profile, level, tier, bitdepth;
	bool has_extra = false;
	std::string_view mono, subsampling_x, subsampling_y, sample_position, color, transfer, matrix, full;
};

// Assigns parts only once the whole group has matched, so a failure leaves them untouched. The
// matcher may have moved by then, and the caller has to rewind it. For ".0.110.09.16.09.0" it
// yields mono 0, subsampling 1 and 1, sample position 0, color 09, transfer 16, matrix 09 and full
// 0.
bool match_extra(Matcher &m, Av1Parts &parts)
{
	std::optional<std::string_view> mono, x, y, position, color, transfer, matrix, full;
	if (!m.literal(".") || !(mono = m.digits(1)))
		return false;
	if (!m.literal(".") || !(x = m.in_range('0', '1')) || !(y = m.in_range('0', '1')) ||
	    !(position = m.in_range('0', '3')))
		return false;
	if (!m.literal(".") || !(color = m.digits(2)) || !m.literal(".") || !(transfer = m.digits(2)) ||
	    !m.literal(".") || !(matrix = m.digits(2)))
		return false;
	if (!m.literal(".") || !(full = m.in_range('0', '1')))
		return false;
	parts.has_extra = true;
	parts.mono = *mono;
	parts.subsampling_x = *x;
	parts.subsampling_y = *y;
	parts.sample_position = *position;
	parts.color = *color;
	parts.transfer = *transfer;
	parts.matrix = *matrix;
	parts.full = *full;
	return true;
}

// Checks shape alone and leaves number conversion to parse_av1. "av01.0.04M.10" splits into
// profile 0, level 04, tier M and bitdepth 10, with no extra group.
std::optional<Av1Parts> match(std::string_view text)
{
	Matcher m(text);
	Av1Parts parts;
	std::optional<std::string_view> profile, level, tier, bitdepth;
	if (!m.literal("av01") || !m.literal(".") || !(profile = m.in_range('0', '1')))
		return std::nullopt;
	if (!m.literal(".") || !(level = m.digits(2)) || !(tier = m.word()))
		return std::nullopt;
	if (!m.literal(".") || !(bitdepth = m.digits(2)))
		return std::nullopt;
	parts.profile = *profile;
	parts.level = *level;
	parts.tier = *tier;
	parts.bitdepth = *bitdepth;

	// The extra group is all or nothing: a partial one leaves the text unmatched.
	size_t before_extra = m.position();
	if (!match_extra(m, parts)) {
		parts.has_extra = false;
		m.rewind(before_extra);
	}
	// Also rejects anything that follows a complete extra group.
	if (!m.at_end())
		return std::nullopt;
	return parts;
}

} // namespace

// Text of the wrong shape gives InvalidCodec, while a part that fails to convert returns the error
// from read_codec_number.
Result<AV1> parse_av1(std::string_view text)
{
	auto parts = match(text);
	if (!parts)
		return Error(Error::InvalidCodec{});

	AV1 codec;
	// Order matters: the three mandatory parts come first, so that the count below can stop before
	// the optional ones, whose views are empty without the extra group.
	std::pair<std::string_view, uint8_t *> numbers[] = {
		{parts->profile, &codec.profile},
		{parts->level, &codec.level},
		{parts->bitdepth, &codec.bitdepth},
		{parts->sample_position, &codec.chroma_sample_position},
		{parts->color, &codec.color_primaries},
		{parts->transfer, &codec.transfer_characteristics},
		{parts->matrix, &codec.matrix_coefficients},
	};
	size_t count = parts->has_extra ? std::size(numbers) : 3;
	for (size_t i = 0; i < count; i++) {
		auto value = read_codec_number<uint8_t>(numbers[i].first, 10);
		if (!value)
			return value.error();
		*numbers[i].second = *value;
	}
	size_t position = 0;
	// The result can be ignored because word() has already decoded this same code point. The tier
	// is kept as a code point, not a byte.
	next_code_point(parts->tier, position, codec.tier);
	// Without the group these fields keep the defaults of AV1, the same ones write_av1 compares
	// against when it decides to leave the group out.
	if (parts->has_extra) {
		codec.mono_chrome = parts->mono == "1";
		codec.chroma_subsampling_x = parts->subsampling_x == "1";
		codec.chroma_subsampling_y = parts->subsampling_y == "1";
		codec.full_range = parts->full == "1";
	}
	return codec;
}

} // namespace velk
