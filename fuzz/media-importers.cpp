// A publishing program's media through the importer its format names (the first byte chooses):
// the initialisation (the first piece), then frames with rising timestamps.
#include "fuzz-input.hpp"
#include "velk/import/decoder.hpp"

#include <cstdlib>

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static constexpr ImportKind kinds[] = {ImportKind::Avc3, ImportKind::Fmp4, ImportKind::Hev1, ImportKind::Aac,
					       ImportKind::Opus};
	vuk_fuzz::FuzzInput input(data, size);
	Decoder decoder = Decoder::create(kinds[input.byte() % std::size(kinds)], velk_broadcast_new());
	const auto initialisation = input.piece(true);
	auto taken = decoder.initialize(initialisation);
	if (taken && *taken > initialisation.size())
		std::abort();
	for (uint64_t timestamp = 0; !input.empty(); timestamp += 33'000) {
		const auto frame = input.piece(true);
		auto used = decoder.decode(frame, timestamp);
		if (used && *used > frame.size())
			std::abort();
	}
	return 0;
}
