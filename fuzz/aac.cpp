// An AAC track: its AudioSpecificConfig (the first piece) read alone and by the importer, then the
// frames that follow.
#include "fuzz-input.hpp"
#include "velk/import/aac.hpp"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const auto config = input.piece();
	(void)aac_parse_config(config);
	Aac importer(velk_broadcast_new());
	(void)importer.initialize(config);
	for (uint64_t timestamp = 0; !input.empty(); timestamp += 1000)
		(void)importer.decode(input.piece(true), timestamp);
	return 0;
}
