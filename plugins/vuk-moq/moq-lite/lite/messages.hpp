// The lite wire messages: the type varint that opens each stream, and every size-prefixed message
// of the announce, subscribe, group and set-up streams.
#pragma once

#include "moq-lite/coding/buf.hpp"
#include "moq-lite/coding/bytes.hpp"
#include "moq-lite/coding/decode-error.hpp"
#include "moq-lite/coding/message.hpp"
#include "moq-lite/path.hpp"
#include "moq-lite/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace moq_lite {

namespace lite {

// The first varint of a bidirectional stream. This system never opens one with Reserved.
enum class BiStreamType : uint8_t { Reserved = 0, Announce = 1, Subscribe = 2 };
// The first varint of a unidirectional stream.
enum class UniStreamType : uint8_t { Group = 0 };

struct AnnounceRequest {
	Path prefix;
	friend bool operator==(const AnnounceRequest &, const AnnounceRequest &) = default;
};

// Paths relative to the requested prefix.
struct AnnounceList {
	std::vector<Path> paths;
	friend bool operator==(const AnnounceList &, const AnnounceList &) = default;
};

enum class AnnounceStatus : uint8_t { Ended = 0, Active = 1 };

struct Announce {
	AnnounceStatus status;
	Path path;

	static Announce Active(Path path) { return {AnnounceStatus::Active, std::move(path)}; }
	static Announce Ended(Path path) { return {AnnounceStatus::Ended, std::move(path)}; }
	friend bool operator==(const Announce &, const Announce &) = default;
};

struct Subscribe {
	uint64_t id;
	Path broadcast;
	std::string track; // not a path: taken byte for byte
	uint8_t priority;
	friend bool operator==(const Subscribe &, const Subscribe &) = default;
};

// Under the first lite version the reply carries the track's priority; otherwise it is 0.
struct SubscribeOk {
	uint8_t priority = 0;
	friend bool operator==(const SubscribeOk &, const SubscribeOk &) = default;
};

struct GroupHeader {
	uint64_t subscribe;
	uint64_t sequence;
	friend bool operator==(const GroupHeader &, const GroupHeader &) = default;
};

// What the peer may still send on the set-up stream; read and discarded. 0 on the wire is absent.
struct SessionNotice {
	std::optional<uint64_t> value;
	friend bool operator==(const SessionNotice &, const SessionNotice &) = default;
};

std::string debug_string(const Announce &announce);

} // namespace lite

// Encoders append to a writer's buffer and stop the program only on values of 2^62 or more.
void lite_encode_announce_request(const Path &prefix, BytesMut &buffer);
void lite_encode_announce_list(std::span<const Path> paths, BytesMut &buffer);
void lite_encode_announce(const lite::Announce &announce, BytesMut &buffer);
void lite_encode_subscribe(const lite::Subscribe &subscribe, BytesMut &buffer);
void lite_encode_subscribe_ok(uint8_t priority, uint64_t version, BytesMut &buffer);
void lite_encode_group_header(uint64_t subscribe, uint64_t sequence, BytesMut &buffer);

// Decoders read one message from the front of the cursor and never stop the program.
Result<lite::BiStreamType, DecodeError> lite_decode_bi_stream_type(Cursor &buffer);
Result<lite::UniStreamType, DecodeError> lite_decode_uni_stream_type(Cursor &buffer);
Result<lite::AnnounceRequest, DecodeError> lite_decode_announce_request(Cursor &buffer);
Result<lite::AnnounceList, DecodeError> lite_decode_announce_list(Cursor &buffer);
Result<lite::Announce, DecodeError> lite_decode_announce(Cursor &buffer);
Result<lite::Subscribe, DecodeError> lite_decode_subscribe(Cursor &buffer);
Result<lite::SubscribeOk, DecodeError> lite_decode_subscribe_ok(Cursor &buffer, uint64_t version);
Result<lite::GroupHeader, DecodeError> lite_decode_group_header(Cursor &buffer);
Result<lite::SessionNotice, DecodeError> lite_decode_session_notice(Cursor &buffer);

// Through the stream writer and reader.

template <> struct MessageCoding<lite::BiStreamType> {
	static void encode(lite::BiStreamType type, BytesMut &buffer, uint64_t)
	{
		varint_encode_u64(static_cast<uint64_t>(type), buffer);
	}
	static Result<lite::BiStreamType, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_bi_stream_type(cursor);
	}
};

template <> struct MessageCoding<lite::UniStreamType> {
	static void encode(lite::UniStreamType type, BytesMut &buffer, uint64_t)
	{
		varint_encode_u64(static_cast<uint64_t>(type), buffer);
	}
	static Result<lite::UniStreamType, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_uni_stream_type(cursor);
	}
};

template <> struct MessageCoding<lite::AnnounceRequest> {
	static void encode(const lite::AnnounceRequest &request, BytesMut &buffer, uint64_t)
	{
		lite_encode_announce_request(request.prefix, buffer);
	}
	static Result<lite::AnnounceRequest, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_announce_request(cursor);
	}
};

template <> struct MessageCoding<lite::AnnounceList> {
	static void encode(const lite::AnnounceList &list, BytesMut &buffer, uint64_t)
	{
		lite_encode_announce_list(list.paths, buffer);
	}
	static Result<lite::AnnounceList, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_announce_list(cursor);
	}
};

template <> struct MessageCoding<lite::Announce> {
	static void encode(const lite::Announce &announce, BytesMut &buffer, uint64_t)
	{
		lite_encode_announce(announce, buffer);
	}
	static Result<lite::Announce, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_announce(cursor);
	}
};

template <> struct MessageCoding<lite::Subscribe> {
	static void encode(const lite::Subscribe &subscribe, BytesMut &buffer, uint64_t)
	{
		lite_encode_subscribe(subscribe, buffer);
	}
	static Result<lite::Subscribe, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_subscribe(cursor);
	}
};

template <> struct MessageCoding<lite::SubscribeOk> {
	static void encode(const lite::SubscribeOk &ok, BytesMut &buffer, uint64_t version)
	{
		lite_encode_subscribe_ok(ok.priority, version, buffer);
	}
	static Result<lite::SubscribeOk, DecodeError> decode(Cursor &cursor, uint64_t version)
	{
		return lite_decode_subscribe_ok(cursor, version);
	}
};

template <> struct MessageCoding<lite::GroupHeader> {
	static void encode(const lite::GroupHeader &header, BytesMut &buffer, uint64_t)
	{
		lite_encode_group_header(header.subscribe, header.sequence, buffer);
	}
	static Result<lite::GroupHeader, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_group_header(cursor);
	}
};

template <> struct MessageCoding<lite::SessionNotice> {
	static Result<lite::SessionNotice, DecodeError> decode(Cursor &cursor, uint64_t)
	{
		return lite_decode_session_notice(cursor);
	}
};

} // namespace moq_lite
