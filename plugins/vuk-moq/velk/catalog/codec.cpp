// Codec strings: dispatch by prefix, the H.264, H.265 and VP9 readers, and the writers.
#include "velk/catalog/codec.hpp"

#include <cstdio>
#include <vector>

#include "velk/catalog/codec-number.hpp"
#include "velk/unicode.hpp"

namespace velk {

namespace {

// Converts codec strings to typed values and back. VideoCodec::parse picks a reader from the first
// five bytes; the readers here cut the text at its dots and convert the pieces with
// read_codec_number, returning the first error met. Going the other way, to_string picks a writer
// by the alternative held and appends the fields in the order the reader expects. Text with no
// recognised form is kept verbatim as Unknown and is no error, whereas a recognised prefix with a
// malformed remainder is.
std::vector<std::string_view> split_dots(std::string_view text)
{
	std::vector<std::string_view> pieces;
	for (;;) {
		size_t dot = text.find('.');
		pieces.push_back(text.substr(0, dot));
		// The remaining text has been pushed by now, so the result has at least one piece and
		// callers may read pieces[0] unchecked. Adjacent or trailing dots produce empty pieces.
		if (dot == std::string_view::npos)
			return pieces;
		text.remove_prefix(dot + 1);
	}
}

Error invalid_codec()
{
	return Error(Error::InvalidCodec{});
}

Result<VideoCodec> parse_h264(std::string_view text)
{
	auto pieces = split_dots(text);
	H264 codec;
	codec.is_inline = pieces[0] == "avc3";
	// Requiring exactly six characters keeps the three two-character slices below in range.
	if (pieces.size() < 2 || pieces[1].size() != 6)
		return invalid_codec();
	// Same order as the text: "avc1.64001f" gives profile 0x64 (100), constraints 0 and level 0x1f
	// (31).
	uint8_t *fields[] = {&codec.profile, &codec.constraints, &codec.level};
	for (size_t i = 0; i < 3; i++) {
		auto value = read_codec_number<uint8_t>(pieces[1].substr(i * 2, 2), 16);
		if (!value)
			return value.error();
		*fields[i] = *value;
	}
	return VideoCodec{codec};
}

// Reads the fields from left to right, so the first bad one decides the error: a missing piece
// gives InvalidCodec, an unreadable number its own error. "hev1.1.6.L93.B0" gives in_band true,
// profile_idc 1, compatibility flags 6, tier_flag false, level_idc 93 and a first constraint byte
// of 0xB0.
Result<VideoCodec> parse_h265(std::string_view text)
{
	auto pieces = split_dots(text);
	H265 codec;
	codec.in_band = pieces[0] == "hev1";

	if (pieces.size() < 2 || pieces[1].empty())
		return invalid_codec();
	std::string_view profile = pieces[1];
	// An optional leading letter holds the profile space, A being 1, B 2 and so on; without one
	// the field keeps its default. The letter is removed so that only the number is left to
	// convert.
	if (profile.front() >= 'A' && profile.front() <= 'Z') {
		codec.profile_space = static_cast<uint8_t>(profile.front() - 'A' + 1);
		profile.remove_prefix(1);
	}
	auto profile_idc = read_codec_number<uint8_t>(profile, 10);
	if (!profile_idc)
		return profile_idc.error();
	codec.profile_idc = *profile_idc;

	if (pieces.size() < 3)
		return invalid_codec();
	auto compatibility = read_codec_number<uint32_t>(pieces[2], 16);
	if (!compatibility)
		return compatibility.error();
	codec.profile_compatibility_flags = *compatibility;

	// The emptiness check has to come before front(), which is undefined on an empty view.
	if (pieces.size() < 4 || pieces[3].empty())
		return invalid_codec();
	std::string_view tier = pieces[3];
	if (tier.front() != 'H' && tier.front() != 'L')
		return invalid_codec();
	codec.tier_flag = tier.front() == 'H';
	auto level = read_codec_number<uint8_t>(tier.substr(1), 10);
	if (!level)
		return level.error();
	codec.level_idc = *level;

	for (size_t i = 4; i < pieces.size(); i++) {
		// Stops surplus pieces from being stored past the end of constraint_flags. Fewer pieces
		// are fine, and the remaining entries keep their defaults.
		if (i - 4 >= codec.constraint_flags.size())
			return invalid_codec();
		auto byte = read_codec_number<uint8_t>(pieces[i], 16);
		if (!byte)
			return byte.error();
		codec.constraint_flags[i - 4] = *byte;
	}
	return VideoCodec{codec};
}

Result<VideoCodec> parse_vp9(std::string_view text)
{
	std::vector<uint8_t> values;
	// Skipping five characters relies on the caller having matched "vp09.". The numbers are
	// converted before they are counted, so an unreadable one is reported ahead of a wrong count.
	for (std::string_view piece : split_dots(text.substr(5))) {
		auto value = read_codec_number<uint8_t>(piece, 10);
		if (!value)
			return value.error();
		values.push_back(*value);
	}
	VP9 codec;
	if (values.size() != 3 && values.size() != 8)
		return invalid_codec();
	codec.profile = values[0];
	codec.level = values[1];
	codec.bit_depth = values[2];
	if (values.size() == 8) {
		codec.chroma_subsampling = values[3];
		codec.color_primaries = values[4];
		codec.transfer_characteristics = values[5];
		codec.matrix_coefficients = values[6];
		codec.full_range = values[7] == 1;
	}
	return VideoCodec{codec};
}

// The width is a minimum filled with zeros: 8 at width 2 gives "08", while 100 keeps its three
// digits. Callers ask for 1 or 2, so a 32-bit value of up to ten digits fits the buffer.
void append_number(std::string &out, unsigned value, int width = 1)
{
	char text[16];
	int length = std::snprintf(text, sizeof(text), "%0*u", width, value);
	out.append(text, static_cast<size_t>(length));
}

// The format must consume exactly one unsigned value. Callers use "%02x" where the digit count is
// fixed and "%X" where leading zeros are dropped.
void append_hex(std::string &out, unsigned value, const char *format)
{
	char text[16];
	int length = std::snprintf(text, sizeof(text), format, value);
	out.append(text, static_cast<size_t>(length));
}

void write_h264(std::string &out, const H264 &codec)
{
	out += codec.is_inline ? "avc3." : "avc1.";
	// Padding each byte to two digits gives the six characters that parse_h264 insists on.
	append_hex(out, codec.profile, "%02x");
	append_hex(out, codec.constraints, "%02x");
	append_hex(out, codec.level, "%02x");
}

void write_h265(std::string &out, const H265 &codec)
{
	out += codec.in_band ? "hev1." : "hvc1.";
	// Reverses the letter step of parse_h265: 64 + 1 is 'A'. Zero means no letter at all.
	if (codec.profile_space > 0)
		out += static_cast<char>(64 + codec.profile_space);
	append_number(out, codec.profile_idc);
	out += '.';
	append_hex(out, codec.profile_compatibility_flags, "%X");
	out += codec.tier_flag ? ".H" : ".L";
	append_number(out, codec.level_idc);

	// Trailing zero bytes are dropped but inner ones stay, since position carries meaning: B0
	// followed by zeros writes ".B0", while 0 then B0 writes ".0.B0". If all are zero, nothing is
	// added.
	size_t last = codec.constraint_flags.size();
	while (last > 0 && codec.constraint_flags[last - 1] == 0)
		last--;
	for (size_t i = 0; i < last; i++) {
		out += '.';
		append_hex(out, codec.constraint_flags[i], "%X");
	}
}

void write_vp9(std::string &out, const VP9 &codec)
{
	out += "vp09.";
	append_number(out, codec.profile, 2);
	out += '.';
	append_number(out, codec.level, 2);
	out += '.';
	append_number(out, codec.bit_depth, 2);
	// The short form is used when the optional fields hold exactly these values. Reading it back
	// fills them from the defaults of VP9, so the two must agree for the round trip to hold.
	if (codec.chroma_subsampling == 1 && codec.color_primaries == 1 && codec.transfer_characteristics == 1 &&
	    codec.matrix_coefficients == 1 && !codec.full_range)
		return;
	// The conversions give the list a single element type, which its deduction needs, and turn
	// full_range into 0 or 1, written as "00" or "01".
	for (unsigned value : {unsigned{codec.chroma_subsampling}, unsigned{codec.color_primaries},
			       unsigned{codec.transfer_characteristics}, unsigned{codec.matrix_coefficients},
			       unsigned{codec.full_range}}) {
		out += '.';
		append_number(out, value, 2);
	}
}

void write_av1(std::string &out, const AV1 &codec)
{
	out += "av01.";
	append_number(out, codec.profile);
	out += '.';
	append_number(out, codec.level, 2);
	append_utf8(out, codec.tier);
	out += '.';
	append_number(out, codec.bitdepth, 2);

	// Comparing with a default-constructed AV1 keeps this test in step with parse_av1, which
	// leaves those defaults in place when the group is absent. One differing field brings out the
	// whole group, as the reader takes no partial one.
	const AV1 defaults;
	if (codec.mono_chrome == defaults.mono_chrome && codec.chroma_subsampling_x == defaults.chroma_subsampling_x &&
	    codec.chroma_subsampling_y == defaults.chroma_subsampling_y &&
	    codec.chroma_sample_position == defaults.chroma_sample_position &&
	    codec.color_primaries == defaults.color_primaries &&
	    codec.transfer_characteristics == defaults.transfer_characteristics &&
	    codec.matrix_coefficients == defaults.matrix_coefficients && codec.full_range == defaults.full_range)
		return;
	out += '.';
	append_number(out, codec.mono_chrome);
	out += '.';
	// These three digits share one dot-separated piece, so no dots go between them: true, true and
	// 0 give "110".
	append_number(out, codec.chroma_subsampling_x);
	append_number(out, codec.chroma_subsampling_y);
	append_number(out, codec.chroma_sample_position);
	for (unsigned value : {unsigned{codec.color_primaries}, unsigned{codec.transfer_characteristics},
			       unsigned{codec.matrix_coefficients}}) {
		out += '.';
		append_number(out, value, 2);
	}
	out += '.';
	append_number(out, codec.full_range);
}

const char *yes_no(bool value)
{
	return value ? "true" : "false";
}

} // namespace

Result<VideoCodec> VideoCodec::parse(std::string_view text)
{
	// Text this short cannot hold a five-character prefix. A bare "avc1" therefore becomes Unknown
	// instead of an error.
	if (text.size() <= 4) {
		if (text == "vp8")
			return VideoCodec{VP8{}};
		return VideoCodec{Unknown{std::string(text)}};
	}
	std::string_view prefix = text.substr(0, 5);
	if (prefix == "avc1." || prefix == "avc3.")
		return parse_h264(text);
	if (prefix == "hvc1." || prefix == "hev1.")
		return parse_h265(text);
	if (prefix == "vp09.")
		return parse_vp9(text);
	if (prefix == "av01.") {
		auto codec = parse_av1(text);
		if (!codec)
			return codec.error();
		return VideoCodec{*codec};
	}
	return VideoCodec{Unknown{std::string(text)}};
}

// The result is a normal form and can differ from the text that was parsed: "hev1.1.6.L93.B0.0"
// comes back without its final ".0". The last branch assumes Unknown, so a new alternative needs
// its own branch above it, or std::get throws.
std::string VideoCodec::to_string() const
{
	std::string out;
	if (auto *h264 = std::get_if<H264>(&value))
		write_h264(out, *h264);
	else if (auto *h265 = std::get_if<H265>(&value))
		write_h265(out, *h265);
	else if (auto *vp9 = std::get_if<VP9>(&value))
		write_vp9(out, *vp9);
	else if (auto *av1 = std::get_if<AV1>(&value))
		write_av1(out, *av1);
	else if (std::holds_alternative<VP8>(value))
		out = "vp8";
	else
		out = std::get<Unknown>(value).text;
	return out;
}

std::string VideoCodec::debug() const
{
	std::string out;
	if (auto *h264 = std::get_if<H264>(&value)) {
		// Wrapping yes_no in a std::string is needed because two character pointers cannot be
		// joined with +. Later uses already have a string on their left.
		out = "H264 { inline: " + std::string(yes_no(h264->is_inline)) +
		      ", profile: " + std::to_string(h264->profile) +
		      ", constraints: " + std::to_string(h264->constraints) +
		      ", level: " + std::to_string(h264->level) + " }";
	} else if (auto *h265 = std::get_if<H265>(&value)) {
		out = "H265 { in_band: " + std::string(yes_no(h265->in_band)) +
		      ", profile_space: " + std::to_string(h265->profile_space) +
		      ", profile_idc: " + std::to_string(h265->profile_idc) +
		      ", profile_compatibility_flags: " + std::to_string(h265->profile_compatibility_flags) +
		      ", tier_flag: " + yes_no(h265->tier_flag) + ", level_idc: " + std::to_string(h265->level_idc) +
		      ", constraint_flags: [";
		for (size_t i = 0; i < h265->constraint_flags.size(); i++)
			out += (i ? ", " : "") + std::to_string(h265->constraint_flags[i]);
		out += "] }";
	} else if (auto *vp9 = std::get_if<VP9>(&value)) {
		out = "VP9 { profile: " + std::to_string(vp9->profile) + ", level: " + std::to_string(vp9->level) +
		      ", bit_depth: " + std::to_string(vp9->bit_depth) +
		      ", chroma_subsampling: " + std::to_string(vp9->chroma_subsampling) +
		      ", color_primaries: " + std::to_string(vp9->color_primaries) +
		      ", transfer_characteristics: " + std::to_string(vp9->transfer_characteristics) +
		      ", matrix_coefficients: " + std::to_string(vp9->matrix_coefficients) +
		      ", full_range: " + yes_no(vp9->full_range) + " }";
	} else if (auto *av1 = std::get_if<AV1>(&value)) {
		std::string tier;
		// The tier is a code point, so it is encoded first; std::to_string would print its number.
		append_utf8(tier, av1->tier);
		out = "AV1 { profile: " + std::to_string(av1->profile) + ", level: " + std::to_string(av1->level) +
		      ", tier: '" + tier + "', bitdepth: " + std::to_string(av1->bitdepth) +
		      ", mono_chrome: " + yes_no(av1->mono_chrome) +
		      ", chroma_subsampling_x: " + yes_no(av1->chroma_subsampling_x) +
		      ", chroma_subsampling_y: " + yes_no(av1->chroma_subsampling_y) +
		      ", chroma_sample_position: " + std::to_string(av1->chroma_sample_position) +
		      ", color_primaries: " + std::to_string(av1->color_primaries) +
		      ", transfer_characteristics: " + std::to_string(av1->transfer_characteristics) +
		      ", matrix_coefficients: " + std::to_string(av1->matrix_coefficients) +
		      ", full_range: " + yes_no(av1->full_range) + " }";
	} else if (std::holds_alternative<VP8>(value)) {
		out = "VP8";
	} else {
		out = "Unknown(\"" + std::get<Unknown>(value).text + "\")";
	}
	return out;
}

Result<AudioCodec> AudioCodec::parse(std::string_view text)
{
	if (text == "opus")
		return AudioCodec{Opus{}};
	// The length check keeps substr(8) in range. "mp4a.40.2" gives AAC with profile 2, and an
	// unreadable profile is an error, while other "mp4a" text falls through to Unknown.
	if (text.size() >= 8 && text.substr(0, 8) == "mp4a.40.") {
		auto profile = read_codec_number<uint8_t>(text.substr(8), 10);
		if (!profile)
			return profile.error();
		return AudioCodec{AAC{*profile}};
	}
	return AudioCodec{Unknown{std::string(text)}};
}

std::string AudioCodec::to_string() const
{
	if (auto *aac = std::get_if<AAC>(&value))
		return "mp4a.40." + std::to_string(aac->profile);
	if (std::holds_alternative<Opus>(value))
		return "opus";
	// Reached once AAC and Opus are ruled out; as in the video version, a new alternative must be
	// handled before this line.
	return std::get<Unknown>(value).text;
}

std::string AudioCodec::debug() const
{
	if (auto *aac = std::get_if<AAC>(&value))
		return "AAC { profile: " + std::to_string(aac->profile) + " }";
	if (std::holds_alternative<Opus>(value))
		return "Opus";
	return "Unknown(\"" + std::get<Unknown>(value).text + "\")";
}

} // namespace velk
