// The AAC importer, and the frame-per-call audio track that it and the Opus importer share.
#include "velk/import/aac.hpp"

#include "moq-lite/log/log.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/import/media-track.hpp"
#include "velk/import/h264-sps.hpp"

namespace velk {

namespace {

// Turns an AudioSpecificConfig into a catalog rendition and a running audio track, then writes
// every later buffer to that track as one frame. Aac::initialize parses the header with
// aac_parse_config and passes the result to start, which fills track_. decode refuses input until
// track_ is set, and the destructor hands a started track to end_media_track.
constexpr uint8_t audio_priority = 2;

constexpr uint32_t sample_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
				     22050, 16000, 12000, 11025, 8000,  7350};

} // namespace

AudioTrackImporter::~AudioTrackImporter()
{
	if (track_)
		end_media_track(broadcast_, target_, CatalogSection::Audio, track_->name, std::move(track_->producer));
}

ImportResult<void> AudioTrackImporter::decode(std::span<const uint8_t> bytes, uint64_t timestamp)
{
	if (!track_)
		return ImportError("not initialized");
	// The span is only borrowed from the caller, so the frame gets its own copy of the bytes.
	Frame frame{timestamp, true, {moq_lite::Bytes::copy_from(bytes)}};
	if (auto written = velk_track_write_frame(track_->producer, std::move(frame)); !written)
		return ImportError(written.error());
	return {};
}

void AudioTrackImporter::start(AudioConfig config)
{
	std::string name = broadcast_next_track_name(broadcast_, "audio");
	moq_lite::log::debug(target_, "starting track", moq_lite::log::field("name", name),
			     moq_lite::log::field("config", config.debug()));
	// The reading end goes to the broadcast, while the writing end stays in track_ for decode.
	auto [producer, consumer] = moq_lite::Track{name, audio_priority}.produce();
	broadcast_.producer.insert_track(consumer);
	track_.emplace(Track{name, MediaTrackProducer(std::move(producer))});

	CatalogGuard catalog = broadcast_.catalog.lock();
	// This is the last use of name and config, so both are moved; the track and track_ took copies
	// of the name above.
	catalog_section_insert(*catalog, std::move(name), std::move(config));
	catalog->audio->priority = audio_priority;
}

ImportResult<AudioSpecificConfig> aac_parse_config(std::span<const uint8_t> bytes)
{
	if (bytes.size() < 2)
		return ImportError("AudioSpecificConfig must be at least 2 bytes");
	// Every read below is covered by the length checks before it.
	BitReader reader(bytes);
	AudioSpecificConfig config;
	// For the bytes 12 10 (hex) the bits read 00010 0100 0010: object type 2, rate index 4, which
	// is 44100, and 2 channels.
	config.object_type = static_cast<uint8_t>(*reader.read_bits(5));
	// The bytes needed so far: 5 + 4 + 4 bits fit in 2 bytes, and the 6 extra bits of an extended
	// type make 19, which fit in 3.
	size_t used = 2;
	if (config.object_type == 31) {
		if (bytes.size() < 3)
			return ImportError("extended audioObjectType requires 2 additional bytes");
		config.object_type = static_cast<uint8_t>(32 + *reader.read_bits(6));
		used = 3;
	}
	uint32_t index = *reader.read_bits(4);
	// Index 15 means the rate itself follows in 24 bits. The table ends at index 12, so 13 and 14
	// must be refused before the lookup.
	if (index == 15) {
		if (bytes.size() < used + 3)
			return ImportError("explicit sample rate requires 3 additional bytes");
		config.sample_rate = *reader.read_bits(24);
	} else if (index >= 13) {
		return ImportError("unsupported sample rate index");
	} else {
		config.sample_rate = sample_rates[index];
	}
	uint32_t channels = *reader.read_bits(4);
	if (channels >= 1 && channels <= 6) {
		config.channel_count = channels;
	} else if (channels == 7) {
		// Values 1 to 6 are the channel count itself, but 7 stands for eight channels.
		config.channel_count = 8;
	} else {
		if (channels != 0)
			moq_lite::log::warn("velk::import::aac", "unsupported channel config, defaulting to stereo",
					    moq_lite::log::field("channel_config", channels));
		config.channel_count = 2;
	}
	return config;
}

ImportResult<void> Aac::initialize(std::span<const uint8_t> bytes)
{
	auto header = aac_parse_config(bytes);
	if (!header)
		return header.error();
	AudioConfig config;
	config.codec.value = AAC{header->object_type};
	config.sample_rate = header->sample_rate;
	config.channel_count = header->channel_count;
	start(std::move(config));
	return {};
}

} // namespace velk
