// The subscription messages, the one-field messages and GoAway. Sent types have body_size,
// encode_body and encode (length and body); received types have decode (the body alone).
#pragma once

#include "moq-lite/ietf/message.hpp"

namespace moq_lite::ietf {

struct Subscribe {
	static constexpr uint64_t id = 0x03;
	uint64_t request_id = 0;
	Path track_namespace;
	std::string track_name;
	uint8_t subscriber_priority = 0;
	GroupOrder group_order = GroupOrder::Descending;
	FilterType filter_type = FilterType::LargestObject;

	// Writes group order Descending and forward 1 whatever the value holds; absolute filters stop
	// the program.
	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	// Forward 0 is Unsupported; start locations and end groups are read and dropped.
	static Result<Subscribe, DecodeError> decode(Cursor &body, uint64_t version);
};

struct SubscribeOk {
	static constexpr uint64_t id = 0x04;
	uint64_t request_id = 0;
	uint64_t track_alias = 0;

	// Expires 0, group order Descending, no content, no parameters.
	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	// Expires other than 0 is Unsupported; a largest location is dropped.
	static Result<SubscribeOk, DecodeError> decode(Cursor &body, uint64_t version);
};

// The layout of every error answer: request id, code, reason.
struct RequestError {
	uint64_t request_id = 0;
	uint64_t error_code = 0;
	std::string reason_phrase;

	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	static Result<RequestError, DecodeError> decode_fields(Cursor &body);
	std::string debug(std::string_view name) const;
};

// An error answer of type M.
template <class M> M request_error(uint64_t request_id, uint64_t code, std::string reason)
{
	M message;
	message.request_id = request_id;
	message.error_code = code;
	message.reason_phrase = std::move(reason);
	return message;
}

struct SubscribeError : RequestError {
	static constexpr uint64_t id = 0x05;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<SubscribeError, DecodeError> decode(Cursor &body, uint64_t version);
};

struct SubscribeUpdate {
	static constexpr uint64_t id = 0x02;
	uint64_t request_id = 0;
	uint64_t subscription_request_id = 0;
	Location start_location;
	uint64_t end_group = 0;
	uint8_t subscriber_priority = 0;
	bool forward = true;

	static Result<SubscribeUpdate, DecodeError> decode(Cursor &body, uint64_t version);
};

struct PublishDone {
	static constexpr uint64_t id = 0x0b;
	uint64_t request_id = 0;
	uint64_t status_code = 0;
	uint64_t stream_count = 0;
	std::string reason_phrase;

	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<PublishDone, DecodeError> decode(Cursor &body, uint64_t version);
};

struct GoAway {
	static constexpr uint64_t id = 0x10;
	std::string new_session_uri;

	static Result<GoAway, DecodeError> decode(Cursor &body, uint64_t version);
};

// Messages whose body is one request id (for MaxRequestId and RequestsBlocked, a limit).
template <uint64_t Id> struct RequestIdMessage {
	static constexpr uint64_t id = Id;
	uint64_t request_id = 0;

	size_t body_size() const { return varint_size(request_id); }
	void encode_body(BodyWriter &body) const { body.varint(request_id); }
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<RequestIdMessage, DecodeError> decode(Cursor &body, uint64_t)
	{
		BodyReader reader(body);
		RequestIdMessage message;
		message.request_id = reader.varint();
		return reader.finish(message);
	}
};

using PublishNamespaceOk = RequestIdMessage<0x07>;
using Unsubscribe = RequestIdMessage<0x0a>;
using SubscribeNamespaceOk = RequestIdMessage<0x12>;
using UnsubscribeNamespace = RequestIdMessage<0x14>;
using MaxRequestId = RequestIdMessage<0x15>;
using FetchCancel = RequestIdMessage<0x17>;
using RequestsBlocked = RequestIdMessage<0x1a>;

std::string debug_string(const Subscribe &message);
std::string debug_string(const SubscribeOk &message);
std::string debug_string(const SubscribeError &message);
std::string debug_string(const SubscribeUpdate &message);
std::string debug_string(const PublishDone &message);
std::string debug_string(const GoAway &message);
std::string debug_string(const PublishNamespaceOk &message);
std::string debug_string(const Unsubscribe &message);
std::string debug_string(const SubscribeNamespaceOk &message);
std::string debug_string(const UnsubscribeNamespace &message);
std::string debug_string(const MaxRequestId &message);
std::string debug_string(const FetchCancel &message);
std::string debug_string(const RequestsBlocked &message);

} // namespace moq_lite::ietf
