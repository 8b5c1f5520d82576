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
#include "velk/import/format.hpp"
#include "velk/import/h264.hpp"
#include "velk/import/h265.hpp"
#include "velk/import/opus.hpp"

namespace velk {

class Decoder {
public:
	// The importer in its initial state; nothing for a kind this build has no importer for, which
	// import_format_parse never gives.
	static std::optional<Decoder> create(ImportKind kind, MediaBroadcast broadcast);

	ImportResult<void> initialize(std::span<const uint8_t> bytes);
	ImportResult<void> decode(std::span<const uint8_t> bytes, uint64_t timestamp);

	ImportKind kind() const;

private:
	// Released with the decoder, which ends the importer's tracks.
	using State = std::variant<std::unique_ptr<Avc3>, std::unique_ptr<Hev1>, std::unique_ptr<Aac>,
				   std::unique_ptr<OpusImporter>>;
	explicit Decoder(State state) : state_(std::move(state)) {}

	State state_;
};

} // namespace velk
