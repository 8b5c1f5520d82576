// The fragmented MP4 importer: the init segment makes the tracks and renditions, each fragment is
// cut into frames with the boxes' own timestamps and keyframe flags.
#include "velk/import/fmp4.hpp"

#include <cstring>

#include "moq-lite/log/log.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/import/h265.hpp"

namespace velk {

namespace {

// Turns a stream of MP4 boxes into live tracks and timed frames. decode walks the whole boxes in
// order: a moov goes to init_segment, which opens one track and one catalog rendition per trak, a
// moof is parsed and parked in pending_, and an mdat goes to fragment, which uses up that moof to
// cut the payload into samples. So a moov has to precede the first mdat, and each mdat needs a
// moof of its own. tracks_, last_keyframe_ and the trex defaults share the MP4 track id as their
// key. Times in the boxes count in the track's timescale and become microseconds in fragment.
constexpr std::string_view fmp4_target = "velk::import::fmp4";
// In microseconds, so 10 seconds: the longest an audio group runs before fragment starts a new
// one.
constexpr uint64_t audio_group_interval = 10'000'000;
// Exclusive upper bound for a timestamp in microseconds; fragment answers TimeOverflow from this
// value on.
constexpr uint64_t fmp4_time_limit = uint64_t{1} << 62;

// The array bound of 5 admits only four-character literals with their terminator, and comparing 4
// bytes leaves the terminator out.
bool is(FourCc code, const char (&text)[5])
{
	return std::memcmp(code.data(), text, 4) == 0;
}

ImportError unsupported(const SampleEntry &entry)
{
	if (!entry.known)
		return ImportError("unsupported codec: " + fourcc_text(entry.code));
	return ImportError("unknown codec: " + entry.debug());
}

ImportResult<VideoConfig> video_config(const SampleEntry &entry)
{
	if (!entry.visual)
		return unsupported(entry);
	VideoConfig config;
	config.coded_width = entry.width;
	config.coded_height = entry.height;
	if (is(entry.code, "avc1")) {
		if (!entry.avcc)
			return ImportError("missing avcC box");
		config.codec.value = H264{false, entry.avcc->profile, entry.avcc->compatibility, entry.avcc->level};
		config.description = entry.avcc->record;
	} else if (is(entry.code, "hev1") || is(entry.code, "hvc1")) {
		if (!entry.hvcc)
			return ImportError("missing hvcC box");
		const Hvcc &h = *entry.hvcc;
		// True for hev1 and false for hvc1, whose parameter sets live only in the hvcC record.
		// Both still pass that record on as the description.
		config.codec.value = H265{is(entry.code, "hev1"),
					  h.profile_space,
					  h.profile_idc,
					  h265_compatibility_number(h.compatibility_flags),
					  h.tier_flag,
					  h.level_idc,
					  h.constraints};
		config.description = h.record;
	} else if (is(entry.code, "vp08")) {
		config.codec.value = VP8{};
	} else if (is(entry.code, "vp09")) {
		if (!entry.vpcc)
			return ImportError("missing vpcC box");
		const Vpcc &v = *entry.vpcc;
		config.codec.value = VP9{v.profile,
					 v.level,
					 v.bit_depth,
					 v.chroma_subsampling,
					 v.colour_primaries,
					 v.transfer_characteristics,
					 v.matrix_coefficients,
					 v.full_range};
	} else {
		// No code is compared here: a visual entry that matched nothing above is taken as AV1. A
		// further codec needs its own branch before this one, or it ends as a missing av1C box.
		if (!entry.av1c)
			return ImportError("missing av1C box");
		const Av1c &a = *entry.av1c;
		AV1 av1;
		av1.profile = a.seq_profile;
		av1.level = a.seq_level_idx_0;
		av1.tier = U'M';
		// Both flags give 12 bits, exactly one gives 10, none gives 8.
		av1.bitdepth = a.high_bitdepth && a.twelve_bit ? 12 : a.high_bitdepth || a.twelve_bit ? 10 : 8;
		av1.mono_chrome = a.monochrome;
		av1.chroma_subsampling_x = a.chroma_subsampling_x;
		av1.chroma_subsampling_y = a.chroma_subsampling_y;
		av1.chroma_sample_position = a.chroma_sample_position;
		config.codec.value = av1;
	}
	return config;
}

ImportResult<AudioConfig> audio_config(const SampleEntry &entry)
{
	if (!entry.audio)
		return unsupported(entry);
	AudioConfig config;
	config.sample_rate = entry.sample_rate;
	config.channel_count = entry.channel_count;
	if (is(entry.code, "mp4a")) {
		if (!entry.esds)
			return ImportError("missing esds box");
		if (entry.esds->object_type_indication != 0x40)
			return ImportError("unsupported codec: MPEG2");
		config.codec.value = AAC{entry.esds->audio_object_type};
		// Taking the larger covers a box that leaves one of them at 0: average 0 and maximum
		// 128000 give 128000.
		config.bitrate = std::max(entry.esds->avg_bitrate, entry.esds->max_bitrate);
	} else {
		// Any audio entry other than mp4a lands here and is announced as Opus.
		config.codec.value = Opus{};
	}
	return config;
}

// Picks the largest unit that divides the span exactly, so nothing is rounded: 2000000 gives 2s,
// 1500000 gives 1500ms and 1500 gives 1500µs.
std::string span_text(uint64_t span)
{
	if (span % 1000000 == 0)
		return std::to_string(span / 1000000) + "s";
	if (span % 1000 == 0)
		return std::to_string(span / 1000) + "ms";
	return std::to_string(span) + "µs";
}

} // namespace

Fmp4::~Fmp4()
{
	{
		CatalogGuard catalog = broadcast_.catalog.lock();
		for (const auto &[id, track] : tracks_) {
			moq_lite::log::debug(fmp4_target, "ending track", moq_lite::log::field("name", track.name));
			catalog_section_remove(catalog->video, track.name);
			catalog_section_remove(catalog->audio, track.name);
		}
	}
	tracks_.clear(); // the tracks end after the catalog without them is out
}

// Returns how many bytes the whole boxes took, so the caller can offer the unread tail again with
// more bytes behind it. moov_, pending_ and stream_taken_ outlive the call, which lets a moof and
// its mdat arrive in separate calls.
ImportResult<size_t> Fmp4::decode(const moq_lite::Bytes &bytes)
{
	size_t consumed = 0;
	for (;;) {
		auto next = mp4_next_box(bytes.span().subspan(consumed));
		if (!next)
			return next.error();
		if (!*next)
			return consumed;
		const Box &box = **next;
		// File and segment type boxes carry nothing needed here; the empty branch keeps them out
		// of the warning below.
		if (is(box.type, "ftyp") || is(box.type, "styp")) {
		} else if (is(box.type, "moov")) {
			if (auto handled = init_segment(box.payload); !handled)
				return handled.error();
		} else if (is(box.type, "moof")) {
			// pending_ has room for one moof, and a second one before the mdat would silently
			// replace the first one's samples.
			if (pending_)
				return ImportError("duplicate moof box");
			auto moof = mp4_read_moof(box.payload);
			if (!moof)
				return moof.error();
			// The box reader sees just the payload, so the full size, header included, is filled
			// in here. fragment needs it to turn offsets counted from the moof into offsets within
			// the mdat payload.
			moof->total_size = box.total_size();
			// stream_taken_ does not include this box yet, so it is the stream position of the
			// moof's first byte.
			moof->stream_offset = stream_taken_;
			pending_ = std::move(*moof);
		} else if (is(box.type, "mdat")) {
			size_t start = consumed + box.header_size;
			if (auto handled = fragment(bytes.slice(start, start + box.payload.size()), box.header_size);
			    !handled)
				return handled.error();
		} else {
			moq_lite::log::warn(fmp4_target, "skipping",
					    moq_lite::log::field("atom", "Box(" + fourcc_text(box.type) + ")"));
		}
		consumed += box.total_size();
		stream_taken_ += box.total_size();
	}
}

void Fmp4::drop_track(uint32_t id, Catalog &catalog, std::vector<Track> &ended)
{
	auto old = tracks_.find(id);
	if (old == tracks_.end())
		return;
	// A replaced track takes its rendition with it, so the catalog lists no track that has ended.
	catalog_section_remove(catalog.video, old->second.name);
	catalog_section_remove(catalog.audio, old->second.name);
	ended.push_back(std::move(old->second));
	// The entry was moved from but still occupies its id; emplace in init_segment would leave it
	// there instead of storing the new track.
	tracks_.erase(old);
}

ImportResult<void> Fmp4::init_segment(std::span<const uint8_t> payload)
{
	auto moov = mp4_read_moov(payload);
	if (!moov)
		return moov.error();
	// Replaced tracks end only after the catalog without them is out: declared before the guard.
	std::vector<Track> ended;
	// One lock over the whole init segment: its tracks reach the catalog in one update.
	CatalogGuard catalog = broadcast_.catalog.lock();
	for (const TrackBox &trak : moov->tracks) {
		bool video = is(trak.handler, "vide");
		if (is(trak.handler, "sbtl"))
			return ImportError("subtitle tracks are not supported");
		if (!video && !is(trak.handler, "soun"))
			return ImportError("unknown track type: " + fourcc_text(trak.handler));
		// Exactly one sample entry is accepted, because the whole track gets a single config built
		// from entries[0].
		if (trak.entries.empty())
			return ImportError("missing codec");
		if (trak.entries.size() > 1)
			return ImportError("multiple codecs");
		// Timestamps are worked out in units of it.
		if (trak.timescale == 0)
			return ImportError("invalid timescale");

		std::optional<VideoConfig> video_rendition;
		std::optional<AudioConfig> audio_rendition;
		if (video) {
			auto config = video_config(trak.entries[0]);
			if (!config)
				return config.error();
			video_rendition = std::move(*config);
		} else {
			auto config = audio_config(trak.entries[0]);
			if (!config)
				return config.error();
			audio_rendition = std::move(*config);
		}
		// Runs after the config was built, so a trak with a refused codec leaves the old track of
		// the same id in place.
		drop_track(trak.track_id, *catalog, ended);

		std::string name = broadcast_next_track_name(broadcast_, video ? "video" : "audio");
		// The same numbers go into the catalog sections below, so change both places together.
		uint8_t priority = video ? 1 : 2;
		// Logged before the inserts, which move the config away.
		moq_lite::log::debug(
			fmp4_target, "starting track", moq_lite::log::field("name", name),
			moq_lite::log::field("config", video ? video_rendition->debug() : audio_rendition->debug()));
		if (video)
			catalog_section_insert(*catalog, name, std::move(*video_rendition)),
				catalog->video->priority = 1;
		else
			catalog_section_insert(*catalog, name, std::move(*audio_rendition)),
				catalog->audio->priority = 2;
		auto [producer, consumer] = moq_lite::Track{name, priority}.produce();
		// The broadcast gets the consumer side; the producer stays in tracks_, where fragment
		// writes to it.
		broadcast_.producer.insert_track(consumer);
		tracks_.emplace(trak.track_id, Track{std::move(name), MediaTrackProducer(std::move(producer)), video});
	}
	// Replaced only once every trak went through. fragment reads timescales, handlers and trex
	// defaults from it.
	moov_ = std::move(*moov);
	return {};
}

ImportResult<void> Fmp4::fragment(const moq_lite::Bytes &payload, size_t header_size)
{
	if (!moov_)
		return ImportError("missing moov box");
	if (!pending_)
		return ImportError("missing moof box");
	// Taken out before anything can fail, so an mdat uses up its moof even on an error, and a
	// second mdat in a row is refused.
	Moof moof = std::move(*pending_);
	pending_.reset();

	std::optional<uint64_t> earliest, latest;
	for (const Traf &traf : moof.trafs) {
		auto entry = tracks_.find(traf.track_id);
		const TrackBox *trak = nullptr;
		for (const TrackBox &candidate : moov_->tracks)
			if (candidate.track_id == traf.track_id)
				trak = &candidate;
		// Both lookups matter: tracks_ may still hold a track from an earlier moov that the
		// current one no longer lists.
		if (entry == tracks_.end() || !trak)
			return ImportError("unknown track");
		Trex trex;
		if (auto found = moov_->trex.find(traf.track_id); found != moov_->trex.end())
			trex = found->second;
		if (!traf.base_decode_time)
			return ImportError("missing tfdt box");
		uint64_t decode_time = *traf.base_decode_time;
		if (traf.runs.empty())
			return ImportError("missing trun box");
		// Positions are kept wide and signed, so that no offset in the boxes wraps into the payload.
		// They count from the moof's start: an explicit base data offset is a position in the
		// stream, as muxers that omit default-base-is-moof write it.
		const __int128 payload_start = __int128(moof.total_size) + __int128(header_size);
		// base is the origin of the data offsets, relative to the moof's start, and position is an
		// offset into the mdat payload. With a 500-byte moof and an 8-byte mdat header the payload
		// starts at 508, so a run's data offset of 1508 gives position 1000.
		__int128 base = 0;
		__int128 position = 0;
		if (traf.base_data_offset) {
			base = __int128(*traf.base_data_offset) - __int128(moof.stream_offset);
			if (base < 0)
				return ImportError("invalid data offset");
			position = base - payload_start;
		}
		for (const Trun &trun : traf.runs) {
			// A run without an offset of its own carries on where the previous run ended.
			if (trun.data_offset) {
				if (*trun.data_offset < 0 || uint64_t(*trun.data_offset) < moof.total_size)
					return ImportError("invalid data offset");
				position = base + *trun.data_offset - payload_start;
			}
			for (const TrunSample &sample : trun.samples) {
				// Size, duration and flags each fall back the same way: the sample's own value,
				// then the traf default, then the trex default.
				uint32_t size =
					sample.size.value_or(traf.default_size.value_or(trex.default_sample_size));
				uint32_t duration = sample.duration.value_or(
					traf.default_duration.value_or(trex.default_sample_duration));
				uint32_t flags =
					sample.flags.value_or(traf.default_flags.value_or(trex.default_sample_flags));
				int64_t offset = sample.composition_offset.value_or(0);
				// Checked in 128 bits before the casts to size_t below. A sample may end exactly
				// at the payload's end.
				if (position < 0 || position + size > __int128(payload.size()))
					return ImportError("invalid data offset");
				// The composition offset can be negative, so presentation time may fall before
				// decode time, but not below zero.
				__int128 units = __int128(decode_time) + offset;
				if (units < 0)
					return ImportError(Error(moq_lite::TimeOverflow{}));
				// Multiplied before dividing to keep the precision; the rest is cut off. At a
				// timescale of 90000, 3003 units give 33366. Decode time stays in timescale units,
				// so the cut never adds up from sample to sample.
				__int128 micros = units * 1000000 / trak->timescale;
				if (micros >= __int128(fmp4_time_limit))
					return ImportError(Error(moq_lite::TimeOverflow{}));
				uint64_t timestamp = uint64_t(micros);

				bool keyframe = false;
				if (entry->second.video) {
					// Two fields of the sample flags must agree: sample_depends_on equal to 2
					// (depends on no other) and the non-sync bit clear. Flags of 0 leave the
					// dependency unknown and do not count as a keyframe.
					keyframe = (flags & 0x03010000) == 0x02000000;
					if (keyframe) {
						// Forgetting the audio tracks' last keyframes makes their next sample open
						// a group too, so audio groups start along with video groups.
						for (const TrackBox &other : moov_->tracks)
							if (is(other.handler, "soun"))
								last_keyframe_.erase(other.track_id);
						last_keyframe_[traf.track_id] = timestamp;
					}
				} else {
					auto last = last_keyframe_.find(traf.track_id);
					// An earlier timestamp than the last keyframe's is no reason for a new group.
					keyframe = last == last_keyframe_.end() ||
						   (timestamp > last->second &&
						    timestamp - last->second > audio_group_interval);
					if (keyframe)
						last_keyframe_[traf.track_id] = timestamp;
				}

				Frame frame{timestamp,
					    keyframe,
					    {payload.slice(size_t(position), size_t(position) + size)}};
				if (auto written = velk_track_write_frame(entry->second.producer, std::move(frame));
				    !written)
					return ImportError(written.error());
				earliest = std::min(earliest.value_or(timestamp), timestamp);
				latest = std::max(latest.value_or(timestamp), timestamp);
				position += size;
				decode_time += duration;
			}
		}
	}
	// Frames come out only when the whole mdat is there, so the spread of their timestamps is
	// delay added by the muxer. Up to 1000 µs passes without a warning, and a moof without samples
	// leaves earliest empty.
	if (earliest && *latest - *earliest > 1000)
		moq_lite::log::warn(fmp4_target, "fMP4 introduced " + span_text(*latest - *earliest) + " of latency");
	return {};
}

} // namespace velk
