// The relay's "/certificate.sha256" reply: a content type (the first piece) and a body decoded
// into text by its charset, then read as a fingerprint.
#include "fuzz-input.hpp"
#include "moq-native/client/reply-text.hpp"
#include "moq-native/tls/fingerprint.hpp"

using namespace moq_native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const std::string_view content_type = vuk_fuzz::as_text(input.piece());
	const std::string text = reply_text(vuk_fuzz::as_text(input.rest()), content_type);
	(void)content_type_charset(content_type);
	(void)decode_fingerprint(text);
	return 0;
}
