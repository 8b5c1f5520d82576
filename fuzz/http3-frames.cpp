// HTTP/3 frames and WebTransport capsules through the record parser as the connect step sets it up
// (SETTINGS and HEADERS kept, DATA streamed, the rest skipped), fed in pieces; kept settings and
// header blocks are decoded as they would be, and close capsules read.
#include "fuzz-input.hpp"
#include "moq-native/http3/frame.hpp"
#include "moq-native/http3/qpack.hpp"
#include "moq-native/webtransport/capsule.hpp"

#include <cstdlib>

using namespace moq_native;

namespace {

Http3FrameRule rule_of(uint64_t type)
{
	switch (type) {
	case http3::settings_frame:
		return {Http3FrameRule::Kind::Keep, http3::max_settings_payload};
	case http3::headers_frame:
		return {Http3FrameRule::Kind::Keep, http3::max_headers_payload};
	case http3::data_frame:
		return {Http3FrameRule::Kind::Stream, 0};
	case close_session_capsule:
		return {Http3FrameRule::Kind::Keep, max_close_reason + 4};
	default:
		return {Http3FrameRule::Kind::Skip, 0};
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	Http3FrameParser parser(rule_of);
	while (!input.empty()) {
		std::vector<Http3FramePiece> pieces;
		if (!parser.push(input.piece(), pieces))
			return 0;
		for (const auto &piece : pieces) {
			const Http3FrameRule rule = rule_of(piece.type);
			if (rule.kind == Http3FrameRule::Kind::Skip ||
			    (rule.kind == Http3FrameRule::Kind::Keep &&
			     (!piece.last || piece.bytes.size() > rule.limit)))
				std::abort();
			if (piece.type == http3::settings_frame)
				(void)decode_settings_payload(piece.bytes);
			else if (piece.type == http3::headers_frame)
				(void)decode_header_block(piece.bytes);
			else if (piece.type == close_session_capsule)
				(void)decode_close_capsule(piece.bytes);
		}
	}
	(void)parser.at_boundary();
	return 0;
}
