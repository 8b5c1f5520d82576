// The Opus importer: the identification header starts one audio track, then one packet per call.
#include "velk/import/opus.hpp"

#include <cstring>

namespace velk {

ImportResult<OpusHead> opus_parse_head(std::span<const uint8_t> bytes)
{
	if (bytes.size() < 19)
		return ImportError("OpusHead must be at least 19 bytes");
	if (std::memcmp(bytes.data(), "OpusHead", 8) != 0)
		return ImportError("invalid OpusHead signature");
	OpusHead head;
	head.channel_count = bytes[9];
	head.sample_rate =
		uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 | uint32_t(bytes[15]) << 24;
	return head;
}

ImportResult<void> OpusImporter::initialize(std::span<const uint8_t> bytes)
{
	auto head = opus_parse_head(bytes);
	if (!head)
		return head.error();
	AudioConfig config;
	config.codec.value = Opus{};
	config.sample_rate = head->sample_rate;
	config.channel_count = head->channel_count;
	start(std::move(config));
	return {};
}

} // namespace velk
