// Every lite message as a session reads it, chosen by the input's first byte and read one after
// another from the rest; what decodes is written again and must read back the same.
#include "fuzz-input.hpp"
#include "moq-lite/lite/messages.hpp"
#include "moq-lite/setup.hpp"

#include <cstdlib>

using namespace moq_lite;
using namespace moq_lite::lite;

namespace {

constexpr uint64_t versions[] = {lite_version_1, lite_version_2};

// Encodes the message, reads it back with the same decoder and compares.
template <class M, class Encode, class Decode> void check_round_trip(const M &message, Encode encode, Decode decode)
{
	BytesMut buffer;
	encode(message, buffer);
	Cursor cursor(buffer.span());
	auto again = decode(cursor);
	if (!again || !(*again == message) || cursor.remaining() != 0)
		std::abort();
}

// Reads messages of one kind until one fails; false when the first already failed.
template <class Decode, class Check> void read_all(Cursor &cursor, Decode decode, Check check)
{
	while (cursor.remaining()) {
		auto message = decode(cursor);
		if (!message)
			return;
		check(*message);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const uint8_t choice = input.byte();
	const uint64_t version = versions[choice >> 7];
	Cursor cursor(input.rest());
	switch (choice % 9) {
	case 0:
		read_all(cursor, lite_decode_bi_stream_type, [](BiStreamType) {});
		break;
	case 1:
		read_all(cursor, lite_decode_uni_stream_type, [](UniStreamType) {});
		break;
	case 2:
		read_all(cursor, lite_decode_announce_request, [](const AnnounceRequest &request) {
			check_round_trip(
				request,
				[](const AnnounceRequest &m, BytesMut &b) {
					lite_encode_announce_request(m.prefix, b);
				},
				lite_decode_announce_request);
		});
		break;
	case 3:
		read_all(cursor, lite_decode_announce_list, [](const AnnounceList &list) {
			check_round_trip(
				list, [](const AnnounceList &m, BytesMut &b) { lite_encode_announce_list(m.paths, b); },
				lite_decode_announce_list);
		});
		break;
	case 4:
		read_all(cursor, lite_decode_announce, [](const Announce &announce) {
			(void)debug_string(announce);
			check_round_trip(announce, lite_encode_announce, lite_decode_announce);
		});
		break;
	case 5:
		read_all(cursor, lite_decode_subscribe, [](const Subscribe &subscribe) {
			check_round_trip(subscribe, lite_encode_subscribe, lite_decode_subscribe);
		});
		break;
	case 6:
		read_all(
			cursor, [&](Cursor &c) { return lite_decode_subscribe_ok(c, version); },
			[&](const SubscribeOk &ok) {
				check_round_trip(
					ok,
					[&](const SubscribeOk &m, BytesMut &b) {
						lite_encode_subscribe_ok(m.priority, version, b);
					},
					[&](Cursor &c) { return lite_decode_subscribe_ok(c, version); });
			});
		break;
	case 7:
		read_all(cursor, lite_decode_group_header, [](const GroupHeader &header) {
			check_round_trip(
				header,
				[](const GroupHeader &m, BytesMut &b) {
					lite_encode_group_header(m.subscribe, m.sequence, b);
				},
				lite_decode_group_header);
		});
		break;
	default:
		read_all(cursor, lite_decode_session_notice, [](const SessionNotice &) {});
		break;
	}
	return 0;
}
