// The body of a "/certificate.sha256" reply turned into the bytes of a certificate pin.
#include "moq-native/tls/fingerprint.hpp"

#include <string>
#include <string_view>

#include "moq-lite/coding/hex.hpp"

namespace moq_native {

namespace {

// The length of the white space (Unicode's, in UTF-8) that `text` starts or ends with, 0 if none.
size_t blank_at(std::string_view text, bool at_end)
{
	static constexpr std::string_view blanks[] = {
		" ",
		"\t",
		"\n",
		"\v",
		"\f",
		"\r",
		"\xc2\x85",
		"\xc2\xa0",
		"\xe1\x9a\x80",
		"\xe2\x80\x80",
		"\xe2\x80\x81",
		"\xe2\x80\x82",
		"\xe2\x80\x83",
		"\xe2\x80\x84",
		"\xe2\x80\x85",
		"\xe2\x80\x86",
		"\xe2\x80\x87",
		"\xe2\x80\x88",
		"\xe2\x80\x89",
		"\xe2\x80\x8a",
		"\xe2\x80\xa8",
		"\xe2\x80\xa9",
		"\xe2\x80\xaf",
		"\xe2\x81\x9f",
		"\xe3\x80\x80",
	};
	for (const std::string_view blank : blanks)
		if (at_end ? text.ends_with(blank) : text.starts_with(blank))
			return blank.size();
	return 0;
}

} // namespace

moq_lite::Result<std::vector<uint8_t>, ClientError> decode_fingerprint(std::string_view body)
{
	while (size_t blank = blank_at(body, false))
		body.remove_prefix(blank);
	while (size_t blank = blank_at(body, true))
		body.remove_suffix(blank);
	auto bytes = moq_lite::hex_decode(body);
	if (bytes)
		return std::move(bytes).value();
	if (bytes.error().kind == moq_lite::HexDecodeError::Kind::OddLength)
		return moq_lite::failure(ClientError{"invalid fingerprint", "odd number of digits"});
	return moq_lite::failure(
		ClientError{"invalid fingerprint", "invalid character at " + std::to_string(bytes.error().index)});
}

} // namespace moq_native
