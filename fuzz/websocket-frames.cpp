// What a WebSocket peer sends, read in pieces by either role with small limits so that they are
// reached: the events, and each binary message read as a MoQ framing message.
#include "fuzz-input.hpp"
#include "moq-native/websocket/frame-codec.hpp"
#include "moq-native/websocket/stream-messages.hpp"

using namespace moq_native;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const uint8_t setup = input.byte();
	const WebSocketRole role = setup & 1 ? WebSocketRole::Server : WebSocketRole::Client;
	const WebSocketLimits limits{size_t(1) << ((setup >> 1 & 7) + 6), size_t(1) << ((setup >> 4 & 7) + 5)};
	WebSocketReader reader(role, limits);
	while (!input.empty()) {
		reader.push(input.piece());
		for (;;) {
			auto event = reader.next();
			if (!event)
				return 0;
			if (!*event)
				break;
			if ((*event)->kind == WebSocketEvent::Kind::Binary) {
				auto frame = decode_framing((*event)->payload);
				if (frame)
					(void)framing_stream_unidirectional(frame->stream_id);
			}
		}
	}
	return 0;
}
