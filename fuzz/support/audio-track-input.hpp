// An audio importer fed as the publishing program feeds it: its header (the input's first piece),
// read alone and by the importer, then one frame for each piece that follows.
#pragma once

#include "fuzz-input.hpp"
#include "velk/broadcast.hpp"

#include <cstdint>

namespace vuk_fuzz {

template <class Importer, class ParseHeader> void import_audio_track(FuzzInput &input, ParseHeader parse_header)
{
	const auto header = input.piece();
	(void)parse_header(header);
	Importer importer(velk::velk_broadcast_new());
	(void)importer.initialize(header);
	for (uint64_t timestamp = 0; !input.empty(); timestamp += 1000)
		(void)importer.decode(input.piece(true), timestamp);
}

} // namespace vuk_fuzz
