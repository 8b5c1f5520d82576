// Layouts of the lite messages. Every size is computed from the fields before anything is written,
// so an encoder that stops the program has appended nothing.
#include "moq-lite/lite/messages.hpp"

#include "moq-lite/coding/field.hpp"
#include "moq-lite/coding/utf8.hpp"
#include "moq-lite/coding/varint.hpp"
#include "moq-lite/setup.hpp"

#include <algorithm>

namespace moq_lite {

namespace {

// Paths and names are read straight into their own string: a short one costs no allocation.
template <ReadBuffer B> Result<std::string, DecodeError> decode_text(B &buffer)
{
	auto length = varint_decode(buffer);
	if (!length)
		return std::move(length).error();
	// Checked before the string is allocated, so a huge claimed length costs no memory and the
	// copy below stays within the bytes that are left.
	if (buffer.remaining() < *length)
		return DecodeError::Short;
	std::string text(static_cast<size_t>(*length), '\0');
	buffer.copy_to(reinterpret_cast<uint8_t *>(text.data()), text.size());
	const std::span bytes(reinterpret_cast<const uint8_t *>(text.data()), text.size());
	// The text is consumed before it is checked, so on failure the buffer already stands past it;
	// the error takes its own copy of the bytes.
	if (auto invalid = utf8_invalid_at(bytes))
		return DecodeError::InvalidString(
			Utf8Error{std::vector<uint8_t>(bytes.begin(), bytes.end()), *invalid});
	return text;
}

template <ReadBuffer B> Result<Path, DecodeError> decode_path(B &buffer)
{
	auto text = decode_text(buffer);
	if (!text)
		return std::move(text).error();
	return Path(std::move(*text));
}

// Counts the length prefix as well as the text, to match what encode_string writes: "a/b" takes 1
// + 3 = 4 bytes.
size_t path_size(const Path &path)
{
	return string_field_size(path.text().size());
}

} // namespace

std::string lite::debug_string(const Announce &announce)
{
	// Any status other than Active prints as Ended.
	return std::string(announce.status == AnnounceStatus::Active ? "Active" : "Ended") + "(" +
	       moq_lite::debug_string(announce.path) + ")";
}

void lite_encode_announce_request(const Path &prefix, BytesMut &buffer)
{
	encode_sized(path_size(prefix), buffer, [&](BytesMut &out) { encode_string(prefix.text(), out); });
}

void lite_encode_announce_list(std::span<const Path> paths, BytesMut &buffer)
{
	// The count's own varint belongs to the body. Two paths of 3 and 5 bytes give 1 + 4 + 6 = 11;
	// an empty list still has a body of one byte, the count 0.
	size_t size = varint_size_usize(paths.size());
	for (const Path &path : paths)
		size += path_size(path);
	encode_sized(size, buffer, [&](BytesMut &out) {
		varint_encode_usize(paths.size(), out);
		for (const Path &path : paths)
			encode_string(path.text(), out);
	});
}

void lite_encode_announce(const lite::Announce &announce, BytesMut &buffer)
{
	// The leading 1 is the status byte, which is written as a plain byte and not as a varint.
	encode_sized(1 + path_size(announce.path), buffer, [&](BytesMut &out) {
		encode_u8(static_cast<uint8_t>(announce.status), out);
		encode_string(announce.path.text(), out);
	});
}

void lite_encode_subscribe(const lite::Subscribe &subscribe, BytesMut &buffer)
{
	// The terms follow the order of the writes below, and the last 1 is the priority byte. Id 5,
	// broadcast "a/b" and track "video" give 1 + 4 + 6 + 1 = 12. A field added to one place must
	// be added to the other and to lite_decode_subscribe.
	const size_t size = varint_size(subscribe.id) + path_size(subscribe.broadcast) +
			    string_field_size(subscribe.track.size()) + 1;
	encode_sized(size, buffer, [&](BytesMut &out) {
		varint_encode_u64(subscribe.id, out);
		encode_string(subscribe.broadcast.text(), out);
		encode_string(subscribe.track, out);
		encode_u8(subscribe.priority, out);
	});
}

void lite_encode_subscribe_ok(uint8_t priority, uint64_t version, BytesMut &buffer)
{
	// Only the first version carries the priority. The others still send a message, with an empty
	// body, so the peer has a reply to read.
	if (version == lite_version_1)
		encode_sized(1, buffer, [&](BytesMut &out) { encode_u8(priority, out); });
	else
		encode_sized(0, buffer, [](BytesMut &) {});
}

void lite_encode_group_header(uint64_t subscribe, uint64_t sequence, BytesMut &buffer)
{
	encode_sized(varint_size(subscribe) + varint_size(sequence), buffer, [&](BytesMut &out) {
		varint_encode_u64(subscribe, out);
		varint_encode_u64(sequence, out);
	});
}

Result<lite::BiStreamType, DecodeError> lite_decode_bi_stream_type(Cursor &buffer)
{
	auto type = varint_decode(buffer);
	if (!type)
		return std::move(type).error();
	// One upper bound is enough because the enumerators run from 0 to 2 without gaps; Reserved
	// passes. The comparison is made on the full 64-bit value, so 256 is refused before the cast
	// could wrap it to 0.
	if (*type > static_cast<uint64_t>(lite::BiStreamType::Subscribe))
		return DecodeError::InvalidValue;
	return static_cast<lite::BiStreamType>(*type);
}

Result<lite::UniStreamType, DecodeError> lite_decode_uni_stream_type(Cursor &buffer)
{
	auto type = varint_decode(buffer);
	if (!type)
		return std::move(type).error();
	if (*type != static_cast<uint64_t>(lite::UniStreamType::Group))
		return DecodeError::InvalidValue;
	return lite::UniStreamType::Group;
}

Result<lite::AnnounceRequest, DecodeError> lite_decode_announce_request(Cursor &buffer)
{
	// The body is limited to the message's declared size, so a path whose length runs past it
	// fails with Short even when later bytes are already in the buffer.
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::AnnounceRequest, DecodeError> {
		auto prefix = decode_path(body);
		if (!prefix)
			return std::move(prefix).error();
		return lite::AnnounceRequest{std::move(*prefix)};
	});
}

// A count is only a claim: room is reserved for at most this many paths before they arrive.
constexpr uint64_t announce_list_reserve = 1024;

Result<lite::AnnounceList, DecodeError> lite_decode_announce_list(Cursor &buffer)
{
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::AnnounceList, DecodeError> {
		auto count = varint_decode(body);
		if (!count)
			return std::move(count).error();
		lite::AnnounceList list;
		// A count of 1000000 reserves room for 1024 paths; beyond that the vector grows only as
		// paths are really decoded.
		list.paths.reserve(static_cast<size_t>(std::min(*count, announce_list_reserve)));
		// A count greater than the paths present ends with the error of the first path that cannot
		// be read, and the partial list is dropped.
		for (uint64_t i = 0; i < *count; ++i) {
			auto path = decode_path(body);
			if (!path)
				return std::move(path).error();
			list.paths.push_back(std::move(*path));
		}
		return list;
	});
}

Result<lite::Announce, DecodeError> lite_decode_announce(Cursor &buffer)
{
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::Announce, DecodeError> {
		auto status = decode_u8(body);
		if (!status)
			return std::move(status).error();
		// Ended is 0 and Active is 1, so 2 and above are refused, before the path is read.
		if (*status > static_cast<uint8_t>(lite::AnnounceStatus::Active))
			return DecodeError::InvalidValue;
		auto path = decode_path(body);
		if (!path)
			return std::move(path).error();
		return lite::Announce{static_cast<lite::AnnounceStatus>(*status), std::move(*path)};
	});
}

Result<lite::Subscribe, DecodeError> lite_decode_subscribe(Cursor &buffer)
{
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::Subscribe, DecodeError> {
		auto id = varint_decode(body);
		if (!id)
			return std::move(id).error();
		auto broadcast = decode_path(body);
		if (!broadcast)
			return std::move(broadcast).error();
		// The track name stays a plain string and is not made into a Path, but it must still be
		// valid UTF-8.
		auto track = decode_text(body);
		if (!track)
			return std::move(track).error();
		auto priority = decode_u8(body);
		if (!priority)
			return std::move(priority).error();
		return lite::Subscribe{*id, std::move(*broadcast), std::move(*track), *priority};
	});
}

Result<lite::SubscribeOk, DecodeError> lite_decode_subscribe_ok(Cursor &buffer, uint64_t version)
{
	return decode_sized(buffer, [version](Limited<Cursor> &body) -> Result<lite::SubscribeOk, DecodeError> {
		// Mirrors the encoder: under other versions nothing is read from the body and the priority
		// stays 0. The version must be the one the sender encoded with.
		if (version != lite_version_1)
			return lite::SubscribeOk{};
		auto priority = decode_u8(body);
		if (!priority)
			return std::move(priority).error();
		return lite::SubscribeOk{*priority};
	});
}

Result<lite::GroupHeader, DecodeError> lite_decode_group_header(Cursor &buffer)
{
	// Both numbers are taken as they come; whether the subscription exists is not checked here.
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::GroupHeader, DecodeError> {
		auto subscribe = varint_decode(body);
		if (!subscribe)
			return std::move(subscribe).error();
		auto sequence = varint_decode(body);
		if (!sequence)
			return std::move(sequence).error();
		return lite::GroupHeader{*subscribe, *sequence};
	});
}

Result<lite::SessionNotice, DecodeError> lite_decode_session_notice(Cursor &buffer)
{
	return decode_sized(buffer, [](Limited<Cursor> &body) -> Result<lite::SessionNotice, DecodeError> {
		auto value = varint_decode(body);
		if (!value)
			return std::move(value).error();
		// A 0 becomes an empty optional, so callers cannot tell a sent 0 from no value; 5 is kept
		// as 5.
		if (*value == 0)
			return lite::SessionNotice{};
		return lite::SessionNotice{*value};
	});
}

} // namespace moq_lite
