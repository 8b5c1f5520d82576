// The announcement, namespace-subscription, publish, fetch and track-status messages.
#pragma once

#include "moq-lite/ietf/message.hpp"
#include "moq-lite/ietf/subscribe.hpp"

#include <variant>

namespace moq_lite::ietf {

// Plain structs that carry the announcement, publish, fetch and track-status messages between wire
// bytes and the session's two halves. Session's dispatch switches on the static id, lets decode
// build the struct from a body cursor, and passes it to the publisher or subscriber, ignores it or
// refuses it. In the other direction a struct is filled in, handed to Control::send and framed by
// encode, which leaves its version argument unused. Which of encode and decode a type declares
// shows the directions it can travel.
struct PublishNamespace {
	static constexpr uint64_t id = 0x06;
	uint64_t request_id = 0;
	Path track_namespace;

	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<PublishNamespace, DecodeError> decode(Cursor &body, uint64_t version);
};

// Adds only an id to RequestError: the error messages here share one payload, and the id alone
// tells the receiver which request failed.
struct PublishNamespaceError : RequestError {
	static constexpr uint64_t id = 0x08;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<PublishNamespaceError, DecodeError> decode(Cursor &body, uint64_t version);
};

// Withdraws an announcement by its namespace, not by the request id of the PublishNamespace before
// it, so sending it takes no new id.
struct PublishNamespaceDone {
	static constexpr uint64_t id = 0x09;
	Path track_namespace;

	// The length goes ahead of the body on the control stream, so this must count exactly the
	// bytes that encode_body writes. A field added to one has to be added to the other.
	size_t body_size() const { return namespace_size(track_namespace); }
	void encode_body(BodyWriter &body) const { body.track_namespace(track_namespace); }
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<PublishNamespaceDone, DecodeError> decode(Cursor &body, uint64_t version);
};

// Decode only. Publisher logs it and goes on announcing, so neither the code nor the phrase
// changes any state there.
struct PublishNamespaceCancel {
	static constexpr uint64_t id = 0x0c;
	Path track_namespace;
	uint64_t error_code = 0;
	std::string reason_phrase;

	static Result<PublishNamespaceCancel, DecodeError> decode(Cursor &body, uint64_t version);
};

// Decoded, logged and then dropped by the session's dispatch: the peer gets no reply to it.
struct SubscribeNamespace {
	static constexpr uint64_t id = 0x11;
	uint64_t request_id = 0;
	Path track_namespace_prefix;

	static Result<SubscribeNamespace, DecodeError> decode(Cursor &body, uint64_t version);
};

// Its arrival ends the session with Error::Unsupported, once the body has decoded.
struct SubscribeNamespaceError : RequestError {
	static constexpr uint64_t id = 0x13;
	static Result<SubscribeNamespaceError, DecodeError> decode(Cursor &body, uint64_t version);
};

// Decode only. It is the peer's offer of a track, and dispatch hands it to
// Subscriber::recv_publish.
struct Publish {
	static constexpr uint64_t id = 0x1d;
	uint64_t request_id = 0;
	Path track_namespace;
	std::string track_name;
	uint64_t track_alias = 0;
	GroupOrder group_order = GroupOrder::Descending;
	std::optional<Location> largest_location;
	bool forward = true;

	static Result<Publish, DecodeError> decode(Cursor &body, uint64_t version);
};

// Encode only. With no decode to call, dispatch refuses an incoming one without reading its body.
struct PublishOk {
	static constexpr uint64_t id = 0x1e;
	uint64_t request_id = 0;
	bool forward = true;
	uint8_t subscriber_priority = 0;
	GroupOrder group_order = GroupOrder::Descending;
	// There is no field for a start or end location, so a filter that needs one has nothing to put
	// on the wire.
	FilterType filter_type = FilterType::LargestObject;

	// Absolute filters stop the program.
	size_t body_size() const;
	// Has to write exactly as many bytes as body_size returns, field for field.
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
};

// Like PublishOk it can only be sent; an incoming one ends the session undecoded.
struct PublishError : RequestError {
	static constexpr uint64_t id = 0x1f;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
};

// Names its track and range itself, without any subscription. Publisher answers this kind with a
// 500 FetchError.
struct FetchStandalone {
	Path track_namespace;
	std::string track;
	Location start;
	Location end;
};
// Refers to a subscription by its request id. Publisher accepts this kind alone, and only with
// group_offset 0 and a subscription it is still serving.
struct FetchRelativeJoining {
	uint64_t subscriber_request_id = 0;
	uint64_t group_offset = 0;
};
// Gives the group by its number instead of an offset; Publisher answers it with 500 as well.
struct FetchAbsoluteJoining {
	uint64_t subscriber_request_id = 0;
	uint64_t group_id = 0;
};
// Wire values 1, 2 and 3, in this order.
using FetchType = std::variant<FetchStandalone, FetchRelativeJoining, FetchAbsoluteJoining>;

struct Fetch {
	static constexpr uint64_t id = 0x16;
	uint64_t request_id = 0;
	uint8_t subscriber_priority = 0;
	GroupOrder group_order = GroupOrder::Descending;
	// A default-constructed Fetch holds the first alternative, FetchStandalone, so decode must
	// assign this for the two joining kinds.
	FetchType fetch_type;

	static Result<Fetch, DecodeError> decode(Cursor &body, uint64_t version);
};

// Publisher::recv_fetch fills this struct by position, so the order of the fields is part of its
// interface. When one is received, the session ends as unsupported.
struct FetchOk {
	static constexpr uint64_t id = 0x18;
	uint64_t request_id = 0;
	GroupOrder group_order = GroupOrder::Descending;
	bool end_of_track = false;
	Location end_location;

	size_t body_size() const;
	void encode_body(BodyWriter &body) const;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<FetchOk, DecodeError> decode(Cursor &body, uint64_t version);
};

// Sent to turn down a peer's Fetch; receiving one ends the session, as FetchOk does.
struct FetchError : RequestError {
	static constexpr uint64_t id = 0x19;
	Result<void> encode(std::vector<uint8_t> &buffer, uint64_t) const { return encode_framed(*this, buffer); }
	static Result<FetchError, DecodeError> decode(Cursor &body, uint64_t version);
};

// Decoded only to be logged: dispatch then ends the session with Error::Unsupported.
struct TrackStatus {
	static constexpr uint64_t id = 0x0d;
	uint64_t request_id = 0;
	Path track_namespace;
	std::string track_name;

	static Result<TrackStatus, DecodeError> decode(Cursor &body, uint64_t version);
};

// The session's decode_logged template calls debug_string on whatever type it decoded, so a
// message type without an overload does not compile there.
std::string debug_string(const PublishNamespace &message);
std::string debug_string(const PublishNamespaceError &message);
std::string debug_string(const PublishNamespaceDone &message);
std::string debug_string(const PublishNamespaceCancel &message);
std::string debug_string(const SubscribeNamespace &message);
std::string debug_string(const SubscribeNamespaceError &message);
std::string debug_string(const Publish &message);
std::string debug_string(const PublishOk &message);
std::string debug_string(const PublishError &message);
std::string debug_string(const Fetch &message);
std::string debug_string(const FetchOk &message);
std::string debug_string(const FetchError &message);
std::string debug_string(const TrackStatus &message);

} // namespace moq_lite::ietf
