// Annex B streams: splitting them into NAL units at their 3- and 4-byte start codes, and the
// running track that both Annex B video importers write their access units to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "moq-lite/coding/bytes.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/error.hpp"
#include "velk/model/track-producer.hpp"

namespace velk {

struct StartCode {
	size_t offset;
	size_t length; // 3 or 4
};

// The start code length at the front, nothing when too few bytes tell, or the error.
ImportResult<std::optional<size_t>> annexb_start_code(std::span<const uint8_t> bytes);

// The first 00 00 01, reported as 4 bytes long when a 0 inside the bytes stands before it.
std::optional<StartCode> annexb_find_start_code(std::span<const uint8_t> bytes);

// The state of one split: a view into the caller's bytes.
struct AnnexbNalIterator {
	std::span<const uint8_t> rest;
	std::optional<size_t> front; // the start code length at the front of rest, once known
};

// The next unit followed by a further start code; nothing when no further start code follows.
ImportResult<std::optional<std::span<const uint8_t>>> annexb_next_nal(AnnexbNalIterator &iterator);

// Hands every unit to the visitor, the one after the last start code included (even when empty),
// and stops at the visitor's first error.
template <typename Visit> ImportResult<void> annexb_for_each_nal(std::span<const uint8_t> bytes, Visit &&visit)
{
	AnnexbNalIterator iterator{bytes, std::nullopt};
	for (;;) {
		auto unit = annexb_next_nal(iterator);
		if (!unit)
			return unit.error();
		if (!*unit)
			break;
		if (auto handled = visit(**unit); !handled)
			return handled.error();
	}
	size_t front = 0;
	if (iterator.front) {
		front = *iterator.front;
	} else {
		auto code = annexb_start_code(iterator.rest);
		if (!code)
			return code.error();
		if (!*code)
			return {};
		front = **code;
	}
	return visit(iterator.rest.subspan(front));
}

// What the Annex B video importers share: the running track, and the access unit being collected.
class AnnexbVideoTrack {
      public:
	// The broadcast's catalog waits for this track's first rendition, known at the first SPS.
	AnnexbVideoTrack(MediaBroadcast broadcast, std::string_view target)
	    : broadcast_(std::move(broadcast)), until_first_rendition_(broadcast_.catalog.hold()), target_(target)
	{
	}
	AnnexbVideoTrack(const AnnexbVideoTrack &) = delete;
	AnnexbVideoTrack &operator=(const AnnexbVideoTrack &) = delete;
	~AnnexbVideoTrack() { end_track(); }

	// Writes the pending access unit once it holds a picture.
	ImportResult<void> flush_frame(std::optional<uint64_t> timestamp);
	// Keeps a running track of an equal rendition, else ends it and starts the next one.
	void start_track(VideoConfig config);
	void end_track();

	struct Track {
		MediaTrackProducer producer;
		std::string name;
		VideoConfig config;
	};
	const std::optional<Track> &track() const { return track_; }

      protected:
	// The unit joins the pending frame behind a shared 4-byte start code, copied once.
	void append(std::span<const uint8_t> unit);

	bool keyframe_ = false;
	bool picture_ = false;

      private:
	MediaBroadcast broadcast_;
	std::optional<CatalogHold> until_first_rendition_;
	std::string_view target_;
	std::optional<Track> track_;
	std::vector<moq_lite::Bytes> pending_;
};

} // namespace velk
