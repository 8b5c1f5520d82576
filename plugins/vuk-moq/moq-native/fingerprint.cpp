// The body of a "/certificate.sha256" reply turned into the bytes of a certificate pin.
#include "moq-native/fingerprint.hpp"

#include <string>

namespace moq_native {

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The value of one hex digit in either case, 'b' and 'B' both giving 11, or -1 for any other
// character.
int digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

moq_lite::Result<std::vector<uint8_t>, ClientError> decode_fingerprint(std::string_view body)
{
	while (!body.empty() && is_blank(body.front()))
		body.remove_prefix(1);
	while (!body.empty() && is_blank(body.back()))
		body.remove_suffix(1);
	// An even length is what keeps body[i + 1] in range below. An empty body passes and gives an
	// empty vector.
	if (body.size() % 2 != 0)
		return moq_lite::failure(ClientError{"invalid fingerprint", "odd number of digits"});
	std::vector<uint8_t> bytes;
	bytes.reserve(body.size() / 2);
	for (size_t i = 0; i < body.size(); i += 2) {
		const int high = digit_value(body[i]);
		const int low = digit_value(body[i + 1]);
		if (high < 0 || low < 0) {
			// The position counts from the start of the trimmed body, and the high digit is
			// reported first: "3g" fails at 1.
			const size_t at = high < 0 ? i : i + 1;
			return moq_lite::failure(ClientError{"invalid fingerprint", "invalid character at " + std::to_string(at)});
		}
		// "a3" becomes 10 << 4 | 3, which is 163.
		bytes.push_back(static_cast<uint8_t>(high << 4 | low));
	}
	return bytes;
}

} // namespace moq_native
