// The broadcast and media entries: a broadcast with its catalog, filled by importers that run on
// the caller's thread over the bytes given.
#include "libmoq/entry-frame.hpp"
#include "libmoq/moq.h"
#include "velk/import/format.hpp"

#include <span>

using namespace moq;

namespace {

// Frame timestamps travel as varints, which end below 2^62.
constexpr uint64_t timestamp_end = uint64_t(1) << 62;

constexpr std::string_view not_fully_consumed = "buffer was not fully consumed";

// With size 0 the pointer is ignored, so the span is empty whatever data holds.
std::span<const uint8_t> byte_span(const uint8_t *data, size_t size)
{
	return size == 0 ? std::span<const uint8_t>() : std::span<const uint8_t>(data, size);
}

} // namespace

extern "C" int32_t moq_broadcast_create(void)
{
	return run_entry([&]() -> Outcome {
		// Built before the lock is taken, so other entries wait only for the insert.
		velk::MediaBroadcast broadcast = velk::velk_broadcast_new();
		State &shared = state();
		std::lock_guard guard(shared.lock);
		return checked_id(shared.broadcasts, shared.broadcasts.insert(std::move(broadcast)));
	});
}

extern "C" int32_t moq_broadcast_close(int32_t broadcast)
{
	return close_entry(broadcast, &State::broadcasts);
}

// Arguments are checked before the lock, then the broadcast is looked up, then the format is
// parsed: an unknown broadcast with an unknown format answers not found.
extern "C" int32_t moq_media_create(int32_t broadcast, const char *format, size_t format_len, const uint8_t *init,
				    size_t init_len)
{
	return run_entry([&]() -> Outcome {
		std::string_view format_name;
		if (auto error = check_id(broadcast))
			return *error;
		if (auto error = check_text(format, format_len, format_name))
			return *error;
		if (auto error = check_pointer(init, init_len))
			return *error;
		State &shared = state();
		// Held until the decoder is stored: target points into the table's vector, which an insert
		// from another thread could reallocate and a close could vacate.
		std::lock_guard guard(shared.lock);
		velk::MediaBroadcast *target = shared.broadcasts.get(table_id(broadcast));
		if (!target)
			return Error{ErrorKind::NotFound, {}};
		auto kind = velk::import_format_parse(format_name);
		if (!kind.ok())
			return Error{ErrorKind::UnknownFormat, std::string(format_name)};
		// A decoder that fails here is dropped with its tracks.
		velk::Decoder decoder = velk::Decoder::create(kind.value(), *target);
		auto bytes = byte_span(init, init_len);
		auto consumed = decoder.initialize(bytes);
		if (!consumed.ok())
			return Error{ErrorKind::InitFailed, consumed.error().message()};
		// The importer must take the whole init data: with 10 bytes given and 8 consumed, creation
		// fails.
		if (consumed.value() != bytes.size())
			return Error{ErrorKind::InitFailed, std::string(not_fully_consumed)};
		// Stored only after a complete initialization, so no failure above leaves an id behind for
		// the caller to close.
		return checked_id(shared.media, shared.media.insert(std::move(decoder)));
	});
}

extern "C" int32_t moq_media_write(int32_t media, const uint8_t *data, size_t size, uint64_t timestamp_us)
{
	return run_entry([&]() -> Outcome {
		if (auto error = check_id(media))
			return *error;
		if (auto error = check_pointer(data, size))
			return *error;
		// Before any lookup: the media layer stops the program on such a timestamp.
		if (timestamp_us >= timestamp_end)
			return Error{ErrorKind::TimestampOverflow, {}};
		State &shared = state();
		// Held through the decode, since the decoder is used in place in the table; writes to
		// different media therefore also run one at a time.
		std::lock_guard guard(shared.lock);
		velk::Decoder *decoder = shared.media.get(table_id(media));
		if (!decoder)
			return Error{ErrorKind::NotFound, {}};
		auto bytes = byte_span(data, size);
		auto consumed = decoder->decode(bytes, timestamp_us);
		if (!consumed.ok())
			return Error{ErrorKind::DecodeFailed, consumed.error().message()};
		// This is known only after the decoder has run, so the bytes it did consume are not taken
		// back. The decoder stays in the table under its id after either decode error, and the
		// caller still has to close it.
		if (consumed.value() != bytes.size())
			return Error{ErrorKind::DecodeFailed, std::string(not_fully_consumed)};
		return 0;
	});
}

// Ids are counted per table, so the same number can name a broadcast and a media object at once;
// this entry works on the media table only.
extern "C" int32_t moq_media_close(int32_t media)
{
	return close_entry(media, &State::media);
}
