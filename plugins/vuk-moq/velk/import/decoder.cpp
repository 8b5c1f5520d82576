// One importer of one broadcast, of the kind the format name chose.
#include "velk/import/decoder.hpp"

namespace velk {

std::optional<Decoder> Decoder::create(ImportKind kind, MediaBroadcast broadcast)
{
	switch (kind) {
	case ImportKind::Avc3:
		return Decoder(std::make_unique<Avc3>(std::move(broadcast)));
	case ImportKind::Hev1:
		return Decoder(std::make_unique<Hev1>(std::move(broadcast)));
	case ImportKind::Aac:
		return Decoder(std::make_unique<Aac>(std::move(broadcast)));
	case ImportKind::Opus:
		return Decoder(std::make_unique<OpusImporter>(std::move(broadcast)));
	case ImportKind::Fmp4:
		break;
	}
	return std::nullopt;
}

ImportResult<void> Decoder::initialize(std::span<const uint8_t> bytes)
{
	return std::visit([&](auto &importer) { return importer->initialize(bytes); }, state_);
}

ImportResult<void> Decoder::decode(std::span<const uint8_t> bytes, uint64_t timestamp)
{
	return std::visit([&](auto &importer) { return importer->decode(bytes, timestamp); }, state_);
}

ImportKind Decoder::kind() const
{
	static constexpr ImportKind kinds[] = {ImportKind::Avc3, ImportKind::Hev1, ImportKind::Aac, ImportKind::Opus};
	return kinds[state_.index()];
}

} // namespace velk
