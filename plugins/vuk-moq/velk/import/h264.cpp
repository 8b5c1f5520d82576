// The H.264 importer: an Annex B stream becomes one video track, one frame per access unit, with
// the rendition taken from each sequence parameter set.
#include "velk/import/h264.hpp"

#include "moq-lite/log/log.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/import/media-track.hpp"

namespace velk {

namespace {

// Sorts the NAL units of an Annex B stream into access units and keeps the rendition up to date.
// Both entry points split their bytes with annexb_for_each_nal and pass each unit to decode_nal,
// which flushes the gathered frame where a new one begins and then appends the unit. decode
// flushes once more at the end, so its bytes must finish the access unit of that timestamp;
// initialize passes no timestamp and does no such flush. picture_ and keyframe_ note what the
// gathered units contain.
constexpr std::string_view avc3_target = "velk::import::avc3";

} // namespace

std::string to_string(NalUnitType type)
{
	// Indexed by the enum's value, so the order must follow NalUnitType, with Other at 17.
	static constexpr const char *names[] = {
		"Unspecified",
		"NonIdrSlice",
		"DataPartitionA",
		"DataPartitionB",
		"DataPartitionC",
		"IdrSlice",
		"Sei",
		"Sps",
		"Pps",
		"Aud",
		"EndOfSeq",
		"EndOfStream",
		"Filler",
		"SpsExt",
		"Prefix",
		"SubsetSps",
		"DepthParameterSet",
		"Other",
	};
	return names[static_cast<size_t>(type)];
}

VideoConfig h264_video_config(const H264Sps &sps)
{
	// Rebuilds the constraint byte as it stands in the parameter set, set0 in the top bit and the
	// two reserved bits 0: set0 and set1 alone give 0xC0.
	uint8_t constraints =
		uint8_t(sps.constraint_set0_flag << 7 | sps.constraint_set1_flag << 6 | sps.constraint_set2_flag << 5 |
			sps.constraint_set3_flag << 4 | sps.constraint_set4_flag << 3 | sps.constraint_set5_flag << 2);
	VideoConfig config;
	config.codec.value = H264{true, sps.profile_idc, constraints, sps.level_idc};
	config.coded_width = sps.width;
	config.coded_height = sps.height;
	return config;
}

ImportResult<void> Avc3::initialize(std::span<const uint8_t> bytes)
{
	return annexb_for_each_nal(bytes,
				   [&](std::span<const uint8_t> unit) { return decode_nal(unit, std::nullopt); });
}

ImportResult<void> Avc3::decode(std::span<const uint8_t> bytes, uint64_t timestamp)
{
	auto fed =
		annexb_for_each_nal(bytes, [&](std::span<const uint8_t> unit) { return decode_nal(unit, timestamp); });
	if (!fed)
		return fed;
	return flush_frame(timestamp);
}

ImportResult<void> Avc3::decode_nal(std::span<const uint8_t> unit, std::optional<uint64_t> timestamp)
{
	if (unit.empty())
		return ImportError("NAL unit is too short");
	if (unit[0] & 0x80)
		return ImportError("forbidden zero bit is not zero");
	// The low five bits hold the type: 0x65 gives 5, an IDR slice. Values above 16 have no name
	// and fold into Other.
	uint8_t value = unit[0] & 0x1F;
	NalUnitType type = value > 16 ? NalUnitType::Other : static_cast<NalUnitType>(value);

	switch (type) {
	case NalUnitType::NonIdrSlice:
	case NalUnitType::DataPartitionA:
	case NalUnitType::DataPartitionB:
	case NalUnitType::DataPartitionC:
		// The byte after the header is read next. Exp-Golomb codes 0 as a single 1 bit, so a set
		// top bit there means first_mb_in_slice is 0.
		if (unit.size() < 2)
			return ImportError("NAL unit is too short");
		// first_mb_in_slice = 0 opens a new picture.
		if (unit[1] & 0x80)
			if (auto flushed = flush_frame(timestamp); !flushed)
				return flushed;
		picture_ = true;
		break;
	case NalUnitType::IdrSlice:
		keyframe_ = true;
		picture_ = true;
		break;
	case NalUnitType::Sei:
	case NalUnitType::Pps:
	case NalUnitType::Aud:
		// These units stand ahead of a picture's slices, so the flush comes first and the unit
		// itself joins the next frame.
		if (auto flushed = flush_frame(timestamp); !flushed)
			return flushed;
		break;
	case NalUnitType::Sps: {
		if (auto flushed = flush_frame(timestamp); !flushed)
			return flushed;
		// Drops the NAL header byte and the escape bytes, as h264_parse_sps expects. The unit
		// appended below keeps both.
		auto sps = h264_parse_sps(h264_unescape_rbsp(unit.subspan(1)));
		if (!sps)
			return ImportError("failed to parse SPS NAL unit", std::move(sps).error());
		init_track(*sps);
		break;
	}
	default:
		break;
	}

	moq_lite::log::trace(avc3_target, "parsed NAL", moq_lite::log::field("kind", to_string(type)));
	append(unit);
	return {};
}

} // namespace velk
