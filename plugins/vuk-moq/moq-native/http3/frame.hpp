// HTTP/3 framing for WebTransport: stream and frame types, the error codes used here, frames and
// SETTINGS, and an incremental parser for type-length-value records (frames, and capsules, which
// share their shape) that bounds every length before it keeps a byte.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-native/webtransport/set-up.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace moq_native {

namespace http3 {

// Unidirectional stream types, and the signal values that open WebTransport streams.
inline constexpr uint64_t control_stream = 0x00;
inline constexpr uint64_t qpack_encoder_stream = 0x02;
inline constexpr uint64_t qpack_decoder_stream = 0x03;
inline constexpr uint64_t webtransport_uni_stream = 0x54;
inline constexpr uint64_t webtransport_bidi_stream = 0x41;

inline constexpr uint64_t data_frame = 0x00;
inline constexpr uint64_t headers_frame = 0x01;
inline constexpr uint64_t settings_frame = 0x04;

inline constexpr uint64_t setting_enable_connect_protocol = 0x08;
inline constexpr uint64_t setting_h3_datagram = 0x33;

inline constexpr uint64_t no_error = 0x100;
inline constexpr uint64_t stream_creation_error = 0x103;
inline constexpr uint64_t closed_critical_stream = 0x104;
inline constexpr uint64_t frame_unexpected = 0x105;
inline constexpr uint64_t frame_error = 0x106;
inline constexpr uint64_t settings_error = 0x109;
inline constexpr uint64_t missing_settings = 0x10a;
inline constexpr uint64_t message_error = 0x10e;
inline constexpr uint64_t webtransport_buffered_stream_rejected = 0x3994bd84;
inline constexpr uint64_t webtransport_session_gone = 0x170d7b68;

// Peers send few settings; a longer SETTINGS frame is refused before it is kept.
inline constexpr size_t max_settings_payload = 4096;
// Header blocks of a WebTransport CONNECT and its answer are small.
inline constexpr size_t max_headers_payload = 64 * 1024;

} // namespace http3

// The settings a WebTransport endpoint sends: extended CONNECT, HTTP/3 datagrams (also the older
// code) and WebTransport with one session (under its three codes), each set to 1.
const std::vector<Http3Setting> &webtransport_settings();

std::vector<uint8_t> encode_varint(uint64_t value);
std::vector<uint8_t> encode_http3_frame(uint64_t type, std::span<const uint8_t> payload);
std::vector<uint8_t> encode_settings_payload(const std::vector<Http3Setting> &settings);
// Refuses a truncated pair and a repeated identifier.
moq_lite::Result<std::vector<Http3Setting>, std::string> decode_settings_payload(std::span<const uint8_t> payload);
// The opening bytes of a control stream: its type, then SETTINGS.
std::vector<uint8_t> control_stream_preface(const std::vector<Http3Setting> &settings);
// The opening bytes of a WebTransport stream: the signal value, then the session id.
std::vector<uint8_t> webtransport_stream_prefix(bool bidirectional, uint64_t session_id);

// How a parser treats the payload of one record type.
struct Http3FrameRule {
	enum class Kind {
		Skip,   // dropped unread
		Keep,   // collected, then handed out whole; longer than limit is an error
		Stream, // handed out piece by piece as it arrives
	};
	Kind kind = Kind::Skip;
	size_t limit = 0;
};

struct Http3FramePiece {
	uint64_t type;
	std::vector<uint8_t> bytes; // Keep: the whole payload; Stream: its next piece
	bool last;                  // the payload ends with this piece

	friend bool operator==(const Http3FramePiece &, const Http3FramePiece &) = default;
};

class Http3FrameParser {
      public:
	using Rules = std::function<Http3FrameRule(uint64_t type)>;
	explicit Http3FrameParser(Rules rules) : rules_(std::move(rules)) {}

	// Consumes every byte; the pieces completed by them are appended. An error ends the parser.
	moq_lite::Result<void, std::string> push(std::span<const uint8_t> bytes, std::vector<Http3FramePiece> &pieces);
	// Between records: a stream may end here.
	bool at_boundary() const { return header_.empty() && !in_payload_; }

      private:
	Rules rules_;
	std::vector<uint8_t> header_;
	bool in_payload_ = false;
	uint64_t type_ = 0;
	uint64_t left_ = 0;
	Http3FrameRule rule_;
	std::vector<uint8_t> kept_;
	std::string failed_;
};

} // namespace moq_native
