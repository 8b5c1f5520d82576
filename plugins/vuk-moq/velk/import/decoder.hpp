// One importer of one broadcast, of the kind the format name chose.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "velk/broadcast.hpp"
#include "velk/error.hpp"
#include "velk/import/aac.hpp"
#include "velk/import/fmp4.hpp"
#include "velk/import/format.hpp"
#include "velk/import/h264.hpp"
#include "velk/import/h265.hpp"
#include "velk/import/opus.hpp"

namespace velk {

class Decoder {
      public:
	// The importer in its initial state, no track started yet.
	static Decoder create(ImportKind kind, MediaBroadcast broadcast);

	// Both give the count of bytes the importer took: all of them, except that the fragmented MP4
	// importer leaves an incomplete last box unread.
	ImportResult<size_t> initialize(std::span<const uint8_t> bytes);
	// The fragmented MP4 importer takes its timestamps from the boxes, not from the caller.
	ImportResult<size_t> decode(std::span<const uint8_t> bytes, uint64_t timestamp);

	ImportKind kind() const;

      private:
	// Released with the decoder, which ends the importer's tracks.
	using State = std::variant<std::unique_ptr<Avc3>, std::unique_ptr<Fmp4>, std::unique_ptr<Hev1>,
				   std::unique_ptr<Aac>, std::unique_ptr<OpusImporter>>;
	explicit Decoder(State state) : state_(std::move(state)) {}

	State state_;
};

} // namespace velk
