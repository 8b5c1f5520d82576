// Draft-14 control frames as the control reader takes them: type, 16-bit length, then the body
// decoded by the message of that type, frame after frame.
#include "fuzz-input.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/stream-coding.hpp"
#include "moq-lite/ietf/subscribe.hpp"
#include "moq-lite/ietf/version.hpp"

#include <cstdlib>

using namespace moq_lite;
using namespace moq_lite::ietf;

namespace {

template <class... M> struct Messages {
	// Decodes the body as the message whose id is the type; false for a type none has.
	static bool decode(uint64_t type, Cursor &body) { return (decode_as<M>(type, body) || ...); }

	template <class One> static bool decode_as(uint64_t type, Cursor &body)
	{
		if (type != One::id)
			return false;
		auto message = One::decode(body, draft_14);
		if constexpr (requires(const One &m) { debug_string(m); })
			if (message)
				(void)debug_string(*message);
		return true;
	}
};

using Received =
	Messages<SubscribeUpdate, Subscribe, SubscribeOk, SubscribeError, PublishNamespace, PublishNamespaceOk,
		 PublishNamespaceError, PublishNamespaceDone, Unsubscribe, PublishDone, PublishNamespaceCancel,
		 TrackStatus, GoAway, SubscribeNamespace, SubscribeNamespaceOk, SubscribeNamespaceError,
		 UnsubscribeNamespace, MaxRequestId, Fetch, FetchCancel, FetchOk, FetchError, RequestsBlocked, Publish>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Cursor stream(std::span<const uint8_t>(data, size));
	for (;;) {
		auto type = varint_decode(stream);
		if (!type)
			break;
		auto length = MessageCoding<BodyLength>::decode(stream, draft_14);
		if (!length || stream.remaining() < length->value)
			break;
		const std::span<const uint8_t> frame(data + stream.position(), length->value);
		stream.advance(length->value);
		Cursor body(frame);
		Received::decode(*type, body);
		if (body.position() > frame.size())
			std::abort();
	}
	return 0;
}
