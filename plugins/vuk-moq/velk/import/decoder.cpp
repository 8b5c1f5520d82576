// One importer of one broadcast, of the kind the format name chose.
#include "velk/import/decoder.hpp"

namespace velk {

Decoder Decoder::create(ImportKind kind, MediaBroadcast broadcast)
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
	return Decoder(std::make_unique<Fmp4>(std::move(broadcast)));
}

namespace {

// One copy of the buffer, whose frame payloads then share it; an incomplete last box stays unread.
ImportResult<size_t> route(Fmp4 &importer, std::span<const uint8_t> bytes, std::optional<uint64_t>)
{
	return importer.decode(moq_lite::Bytes::copy_from(bytes));
}

// The other importers take every byte given.
template <typename Importer>
ImportResult<size_t> route(Importer &importer, std::span<const uint8_t> bytes, std::optional<uint64_t> timestamp)
{
	auto result = timestamp ? importer.decode(bytes, *timestamp) : importer.initialize(bytes);
	if (!result)
		return result.error();
	return bytes.size();
}

} // namespace

ImportResult<size_t> Decoder::initialize(std::span<const uint8_t> bytes)
{
	return std::visit([&](auto &importer) { return route(*importer, bytes, std::nullopt); }, state_);
}

ImportResult<size_t> Decoder::decode(std::span<const uint8_t> bytes, uint64_t timestamp)
{
	return std::visit([&](auto &importer) { return route(*importer, bytes, timestamp); }, state_);
}

ImportKind Decoder::kind() const
{
	static constexpr ImportKind kinds[] = {ImportKind::Avc3, ImportKind::Fmp4, ImportKind::Hev1, ImportKind::Aac,
					       ImportKind::Opus};
	return kinds[state_.index()];
}

} // namespace velk
