// An Opus track: its OpusHead (the first piece) read alone and by the importer, then the frames
// that follow.
#include "fuzz-input.hpp"
#include "velk/import/opus.hpp"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const auto head = input.piece();
	(void)opus_parse_head(head);
	OpusImporter importer(velk_broadcast_new());
	(void)importer.initialize(head);
	for (uint64_t timestamp = 0; !input.empty(); timestamp += 1000)
		(void)importer.decode(input.piece(true), timestamp);
	return 0;
}
