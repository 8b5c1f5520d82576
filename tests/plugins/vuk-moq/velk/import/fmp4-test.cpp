// The fragmented MP4 importer: init segments into renditions, fragments into frames with their
// timestamps and keyframes, every error text, partial and hostile boxes.
#include <algorithm>

#include <gtest/gtest.h>

#include "importer-harness.hpp"
#include "moq-lite/log/capture.hpp"
#include "velk/import/fmp4.hpp"

using namespace velk;

namespace {

using Data = std::vector<uint8_t>;

// Builds MP4 boxes byte by byte, feeds them to an `Fmp4` importer and checks the catalog, the
// frames, the log and the error texts that come out. Small helpers nest into each other: fields
// into boxes, boxes into a `trak`, tracks into an init segment, samples into a moof and mdat pair.
// The fixture holds one importer on the harness's broadcast, so tracks from an earlier `feed` stay
// known to later ones, and a moov has to be taken before a fragment can be. Tests that need
// untouched state make their own importer on the same broadcast.
void put(Data &out, uint64_t value, int width)
{
	// Most significant byte first, as MP4 fields are stored: `put(out, 0x1234, 2)` appends 0x12,
	// 0x34. Bits above `width` bytes are dropped.
	for (int i = width - 1; i >= 0; i--)
		out.push_back(uint8_t(value >> (8 * i)));
}

// The size field counts its own 8 header bytes, so a 2-byte payload gives a box of size 10. `type`
// must have at least four characters.
Data box(const char *type, const Data &payload)
{
	Data out;
	put(out, payload.size() + 8, 4);
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

Data cat(std::initializer_list<Data> parts)
{
	return velk_test::concat(parts);
}

// The start of a full box: one version byte and 24 bits of flags before the remaining fields.
Data full(uint8_t version, uint32_t flags, const Data &rest = {})
{
	Data out{version};
	put(out, flags, 3);
	out.insert(out.end(), rest.begin(), rest.end());
	return out;
}

// Takes 64 bits but keeps the low 32, which lets `fragment` write a 64-bit time as two calls, high
// half first.
Data u32(uint64_t v)
{
	Data out;
	put(out, v, 4);
	return out;
}

// The fixed part of a video sample entry is 78 bytes, with width at byte 24 and height at byte 26.
// Child boxes such as `avcC` are looked for right behind it, so the padding has to be exact.
Data visual_entry(const char *type, uint16_t width, uint16_t height, const Data &children)
{
	Data p(24, 0);
	put(p, width, 2);
	put(p, height, 2);
	p.resize(78, 0);
	p.insert(p.end(), children.begin(), children.end());
	return box(type, p);
}

// The fixed part is 28 bytes, with the codec's child boxes behind it. The rate is 16.16 fixed
// point, hence the shift by 16; it is widened to 64 bits first, and rates above 65535 would lose
// their top bits in the 4-byte field.
Data audio_entry(const char *type, uint16_t channels, uint32_t rate, const Data &children)
{
	Data p(16, 0);
	put(p, channels, 2);
	put(p, 16, 2);
	put(p, 0, 4);
	put(p, uint64_t(rate) << 16, 4);
	p.insert(p.end(), children.begin(), children.end());
	return box(type, p);
}

// Nests three descriptors, each a tag byte and a length byte: 0x05 inside 0x04 inside 0x03. The
// lengths are taken from the finished inner parts, so the building goes from the inside out: 17
// bytes of config, then 22 for the outer one. A single length byte holds only up to 127.
Data esds(uint8_t oti, uint32_t max, uint32_t avg)
{
	Data config{oti, 0x15, 0, 0, 0};
	Data tail = u32(max), tail2 = u32(avg);
	config.insert(config.end(), tail.begin(), tail.end());
	config.insert(config.end(), tail2.begin(), tail2.end());
	config.insert(config.end(), {0x05, 2, 0x12, 0x10});
	Data es{0, 1, 0, 0x04, uint8_t(config.size())};
	es.insert(es.end(), config.begin(), config.end());
	Data d{0x03, uint8_t(es.size())};
	d.insert(d.end(), es.begin(), es.end());
	return box("esds", full(0, 0, d));
}

Data avc1()
{
	return visual_entry("avc1", 1280, 720, box("avcC", {1, 0x64, 0x00, 0x1F, 0xFF, 0xE0}));
}

Data mp4a()
{
	return audio_entry("mp4a", 2, 48000, esds(0x40, 128000, 96000));
}

// One track with the boxes the importer needs: the id in `tkhd`, the timescale in `mdhd`, the
// handler in `hdlr` and the codecs in `stsd`. The `stsd` count follows `entries`, so an empty list
// or two entries make a well-formed track with no codec or with several.
Data trak(uint32_t id, const char *handler, uint32_t timescale, std::initializer_list<Data> entries)
{
	Data tkhd = box("tkhd", full(0, 3, cat({u32(0), u32(0), u32(id), Data(68, 0)})));
	Data mdhd = box("mdhd", full(0, 0, cat({u32(0), u32(0), u32(timescale), u32(0), Data(4, 0)})));
	Data hdlr = box("hdlr", full(0, 0, cat({u32(0), Data(handler, handler + 4), Data(13, 0)})));
	Data stsd_body = full(0, 0, u32(entries.size()));
	for (const Data &entry : entries)
		stsd_body.insert(stsd_body.end(), entry.begin(), entry.end());
	Data stbl = box("stbl", box("stsd", stsd_body));
	return box("trak", cat({tkhd, box("mdia", cat({mdhd, hdlr, box("minf", stbl)}))}));
}

// One row of a `trun`. Durations and `cto` are in the track's timescale; `cto` is the signed
// distance from decode time to presentation time.
struct Sample {
	uint32_t duration, size, flags;
	int32_t cto = 0;
};

// A moof of one traf per track and the mdat with every sample's bytes, the data offsets pointing into it.
Data fragment(std::vector<std::pair<uint32_t, std::vector<Sample>>> tracks, uint64_t decode_time = 0,
	      std::optional<int32_t> forced_offset = std::nullopt)
{
	// `base` is where the first sample lies, counted from the start of the moof; the tfhd flag
	// 0x20000 selects that origin. Each `trun` gets the offset reached so far, before its own
	// samples advance it, so the second track's data starts where the first one's ends.
	// `forced_offset` overrides the written value in every `trun`, for the offset errors.
	auto build = [&](int32_t base) {
		Data trafs;
		int32_t offset = base;
		for (auto &[id, samples] : tracks) {
			// The flags announce the fields that follow: 0x1 the data offset, then per sample
			// 0x100 duration, 0x200 size, 0x400 flags and 0x800 composition offset. Version 1
			// makes that last one signed.
			Data run = full(1, 0x1 | 0x100 | 0x200 | 0x400 | 0x800,
					cat({u32(samples.size()), u32(uint32_t(forced_offset.value_or(offset)))}));
			for (const Sample &s : samples) {
				run = cat({run, u32(s.duration), u32(s.size), u32(s.flags), u32(uint32_t(s.cto))});
				offset += int32_t(s.size);
			}
			trafs = cat({trafs,
				     box("traf",
					 cat({box("tfhd", full(0, 0x20000, u32(id))),
					      box("tfdt", full(1, 0, cat({u32(decode_time >> 32), u32(decode_time)}))),
					      box("trun", run)}))});
		}
		return box("moof", trafs);
	};
	// The offsets depend on the moof's size, so it is built twice. They have a fixed width, so the
	// second pass has the same size as the first; the 8 added bytes are the mdat header.
	Data moof = build(0);
	moof = build(int32_t(moof.size() + 8));
	Data mdat;
	// The bytes count up from 1 across all samples and tracks, so a payload read back shows which
	// part of the mdat it was cut from.
	uint8_t value = 1;
	for (auto &[id, samples] : tracks)
		for (const Sample &s : samples)
			for (uint32_t i = 0; i < s.size; i++)
				mdat.push_back(value++);
	return cat({moof, box("mdat", mdat)});
}

moq_lite::Bytes bytes(const Data &data)
{
	return moq_lite::Bytes(Data(data));
}

struct Fmp4Import : velk_test::ImporterHarness {
	Fmp4 importer{broadcast};

	ImportResult<size_t> feed(const Data &data) { return importer.decode(bytes(data)); }

	// Expects a refusal and returns its text. If the data is accepted, the expectation fails here
	// and the empty string also fails the caller's comparison.
	std::string error_of(const Data &data)
	{
		auto result = feed(data);
		EXPECT_FALSE(result);
		return result ? "" : result.error().message();
	}

	Data init()
	{
		return cat({box("ftyp", Data(8, 0)),
			    box("moov", cat({trak(1, "vide", 90000, {avc1()}), trak(2, "soun", 48000, {mp4a()})}))});
	}
};

TEST_F(Fmp4Import, MakesARenditionOfEachTrackOfTheInitSegment)
{
	Data data = init();
	auto taken = feed(data);
	ASSERT_TRUE(taken) << taken.error().message();
	EXPECT_EQ(*taken, data.size());
	Catalog now = catalog();
	ASSERT_TRUE(now.video && now.audio);
	EXPECT_EQ(now.video->priority, 1);
	EXPECT_EQ(now.audio->priority, 2);
	// The number in a rendition name is not the track id: tracks 1 and 2 become `video0` and
	// `audio1`, with one count shared by both kinds.
	const VideoConfig &video = now.video->renditions.at("video0");
	EXPECT_EQ(video.codec.to_string(), "avc1.64001f");
	EXPECT_EQ(video.coded_width, 1280u);
	EXPECT_EQ(video.description, (Data{1, 0x64, 0x00, 0x1F, 0xFF, 0xE0}));
	const AudioConfig &audio = now.audio->renditions.at("audio1");
	EXPECT_EQ(audio.codec.to_string(), "mp4a.40.2");
	EXPECT_EQ(audio.sample_rate, 48000u);
	EXPECT_EQ(audio.channel_count, 2u);
	// The maximum from the `esds`, not the average of 96000.
	EXPECT_EQ(audio.bitrate, 128000u);
}

namespace {

moq_lite::Task<uint64_t> latest_sequence(moq_lite::TrackConsumer &track)
{
	auto group = co_await track.next_group();
	EXPECT_TRUE(group.ok() && group.value());
	co_return group.ok() && group.value() ? group.value()->sequence() : 0;
}

} // namespace

// Both renditions have to appear together, so the catalog's group sequence may rise by one only,
// not once per track.
TEST_F(Fmp4Import, ATwoTrackInitSegmentIsOneCatalogUpdate)
{
	auto catalog_track =
		broadcast.producer.consume().subscribe_track(moq_lite::Track{std::string(catalog_track_name), 0});
	(void)catalog(); // one group to start from
	const uint64_t before = runtime.block_on(latest_sequence(catalog_track));
	ASSERT_TRUE(feed(init()));
	EXPECT_EQ(runtime.block_on(latest_sequence(catalog_track)), before + 1);
}

TEST_F(Fmp4Import, ReadsTheOtherVideoRecords)
{
	// Each record is paired with the codec string or fields expected from it below. The H.265
	// record is also kept whole as the description, while AV1 gets none.
	Data hvcc{1, 0x01, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 93, 0xF0};
	Data vpcc = full(1, 0, {0, 10, 0x82, 1, 1, 1, 0, 0});
	Data av1c{0x81, 0x08, 0x4C, 0};
	Data moov = box(
		"moov",
		cat({trak(1, "vide", 90000, {visual_entry("hvc1", 1920, 1080, box("hvcC", hvcc))}),
		     trak(2, "vide", 90000, {visual_entry("vp09", 640, 360, box("vpcC", vpcc))}),
		     trak(3, "vide", 90000, {visual_entry("av01", 320, 240, box("av1C", av1c))}),
		     box("mvex", box("trex", full(0, 0, cat({u32(1), u32(1), u32(3000), u32(2), u32(0x02000000)}))))}));
	ASSERT_TRUE(feed(moov));
	Catalog now = catalog();
	EXPECT_EQ(now.video->renditions.at("video0").codec.to_string(), "hvc1.1.6.L93.90");
	EXPECT_EQ(now.video->renditions.at("video0").description, hvcc);
	EXPECT_EQ(now.video->renditions.at("video1").codec.to_string(), "vp09.00.10.08");
	const VideoConfig &av1 = now.video->renditions.at("video2");
	EXPECT_FALSE(av1.description);
	const AV1 &record = std::get<AV1>(av1.codec.value);
	EXPECT_EQ(record.profile, 0);
	EXPECT_EQ(record.level, 8);
	EXPECT_EQ(record.bitdepth, 10);
	EXPECT_TRUE(record.chroma_subsampling_x);

	// Samples without their own fields take the track-extends defaults.
	Data trun = full(0, 0x1, cat({u32(2), u32(0)}));
	// The `trun` is the last box and the data offset its last field, so the offset can be patched
	// into the final four bytes of the moof once its size is known.
	Data traf = box("traf",
			cat({box("tfhd", full(0, 0, u32(1))), box("tfdt", full(0, 0, u32(9000))), box("trun", trun)}));
	Data moof = box("moof", traf);
	size_t offset = moof.size() + 8;
	for (int i = 0; i < 4; i++)
		moof[moof.size() - 1 - i] = uint8_t(offset >> (8 * i));
	ASSERT_TRUE(feed(cat({moof, box("mdat", {1, 2, 3, 4})})));
	// Both samples are keyframes through the default flags. The second one starts at 9000 + 3000 =
	// 12000 ticks, which at 90000 per second is 133333 microseconds; the default size of 2 splits
	// the four mdat bytes between them.
	EXPECT_EQ(importer.tracks().at(1).producer.last_keyframe, 133333u);
}

TEST_F(Fmp4Import, ReadsOpusAndRefusesEntriesItCannotPublish)
{
	ASSERT_TRUE(feed(box("moov", trak(3, "soun", 48000, {audio_entry("Opus", 2, 48000, {})}))));
	Catalog now = catalog();
	const AudioConfig &opus = now.audio->renditions.at("audio0");
	EXPECT_EQ(opus.codec.to_string(), "opus");
	EXPECT_FALSE(opus.bitrate);

	// Each moov has a single fault, with the rest of the track valid, so the text can come from
	// that fault alone. The two handler cases carry a good `avc1` entry for that reason.
	struct Case {
		Data moov;
		const char *error;
	} cases[] = {
		{trak(1, "sbtl", 1000, {avc1()}), "subtitle tracks are not supported"},
		{trak(1, "meta", 1000, {avc1()}), "unknown track type: meta"},
		{trak(1, "vide", 1000, {}), "missing codec"},
		{trak(1, "vide", 1000, {avc1(), avc1()}), "multiple codecs"},
		{trak(1, "vide", 1000, {visual_entry("avc3", 1, 1, {})}), "unsupported codec: avc3"},
		{trak(1, "vide", 1000, {mp4a()}), "unknown codec: SampleEntry(mp4a)"},
		{trak(1, "soun", 1000, {audio_entry("mp4a", 2, 44100, esds(0x6B, 0, 0))}), "unsupported codec: MPEG2"},
		{trak(1, "vide", 0, {avc1()}), "invalid timescale"},
	};
	for (const Case &c : cases) {
		Fmp4 fresh(broadcast);
		auto result = fresh.decode(bytes(box("moov", c.moov)));
		ASSERT_FALSE(result) << c.error;
		EXPECT_EQ(result.error().message(), c.error);
	}
}

// A moov that fails at its second track leaves the first one's rendition in the catalog, yet does
// not count as received: the fragment after it is still refused for want of a moov.
TEST_F(Fmp4Import, KeepsTheTracksBeforeAFailingOne)
{
	EXPECT_EQ(error_of(box("moov", cat({trak(1, "vide", 90000, {avc1()}), trak(2, "sbtl", 1000, {avc1()})}))),
		  "subtitle tracks are not supported");
	EXPECT_EQ(catalog().video->renditions.count("video0"), 1u);
	EXPECT_EQ(error_of(fragment({{1, {{3000, 4, 0x02000000}}}})), "missing moov box");
}

TEST_F(Fmp4Import, CutsAFragmentIntoFramesWithTheirTimesAndKeyframes)
{
	ASSERT_TRUE(feed(init()));
	auto video = subscribe("video0");
	// The first video sample is shown at 90000 + 3000 = 93000 ticks, or 1033333 microseconds. The
	// second is decoded at 93000 with no offset, so both share one timestamp. Audio has its own
	// timescale: 90000 / 48000 is 1.875 seconds.
	Data data = fragment({{1, {{3000, 5, 0x02000000, 3000}, {3000, 3, 0x01010000}}}, {2, {{1024, 2, 0}}}}, 90000);
	moq_lite::Bytes shared = bytes(data);
	auto taken = importer.decode(shared);
	ASSERT_TRUE(taken) << taken.error().message();
	Frame first = read(video);
	EXPECT_TRUE(first.keyframe);
	EXPECT_EQ(first.timestamp, 1033333u);
	EXPECT_EQ(velk_test::payload_bytes(first), (Data{1, 2, 3, 4, 5}));
	ASSERT_EQ(first.payload.size(), 1u);
	// The payload is a slice of the input buffer, not a copy.
	EXPECT_TRUE(first.payload[0].shares_storage_with(shared));
	Frame second = read(video);
	EXPECT_FALSE(second.keyframe);
	EXPECT_EQ(second.timestamp, 1033333u);
	EXPECT_EQ(importer.tracks().at(2).producer.last_keyframe, 1875000u);
}

TEST_F(Fmp4Import, TellsVideoKeyframesByTheirSampleFlags)
{
	// A keyframe needs the value 2 in bits 24 and 25 and a clear bit 16. 0x02010000 fails by bit
	// 16 and 0x00000000 by the missing 2, while the extra bit in 0x02400000 changes nothing.
	struct Case {
		uint32_t flags;
		bool keyframe;
	} cases[] = {
		{0x02000000, true}, {0x01010000, false}, {0x02010000, false}, {0x00000000, false}, {0x02400000, true}};
	for (const Case &c : cases) {
		// Each case needs its own importer, so that its sample is the first frame of the track and
		// acceptance alone tells how it was classed.
		Fmp4 fresh(broadcast);
		ASSERT_TRUE(fresh.decode(bytes(box("moov", trak(1, "vide", 1000, {avc1()})))));
		auto result = fresh.decode(bytes(fragment({{1, {{1, 1, c.flags}}}})));
		if (c.keyframe)
			EXPECT_TRUE(result) << std::hex << c.flags;
		else
			ASSERT_FALSE(result) << std::hex << c.flags; // a first frame that is no keyframe is refused
	}
}

TEST_F(Fmp4Import, OpensAudioGroupsAtVideoKeyframesOrEveryTenSeconds)
{
	ASSERT_TRUE(feed(box("moov", trak(2, "soun", 1000, {mp4a()}))));
	const auto &track = importer.tracks().at(2);
	// With 1000 ticks per second the samples lie at 0, 5 and 10 seconds. Exactly ten seconds after
	// the last keyframe is not enough for a new group; 10001 ms in the next fragment is.
	ASSERT_TRUE(feed(fragment({{2, {{5000, 1, 0}, {5000, 1, 0}, {1, 1, 0}}}}, 0)));
	EXPECT_EQ(track.producer.last_keyframe, 0u);
	ASSERT_TRUE(feed(fragment({{2, {{1, 1, 0}}}}, 10001)));
	EXPECT_EQ(track.producer.last_keyframe, 10001000u);
	// An earlier time than the last keyframe's opens no group and wraps nothing.
	ASSERT_TRUE(feed(fragment({{2, {{1, 1, 0}}}}, 5)));
	EXPECT_EQ(track.producer.last_keyframe, 10001000u);
}

TEST_F(Fmp4Import, WarnsAboutTheLatencyAFragmentIntroduces)
{
	// A timescale of 1000000 makes one tick a microsecond, so `span` is directly the distance
	// between the two samples of a fragment.
	ASSERT_TRUE(feed(box("moov", trak(1, "vide", 1000000, {avc1()}))));
	// The warning uses the largest unit that gives a whole number, so 1.5 seconds reads 1500ms. A
	// span of exactly 1 ms gives no warning.
	struct Case {
		uint32_t span;
		const char *warning;
	} cases[] = {{2000000, "fMP4 introduced 2s of latency"},
		     {1500000, "fMP4 introduced 1500ms of latency"},
		     {1500, "fMP4 introduced 1500µs of latency"},
		     {1000, nullptr}};
	uint64_t time = 0;
	for (const Case &c : cases) {
		moq_lite::log::Capture capture;
		ASSERT_TRUE(feed(fragment({{1, {{c.span, 1, 0x02000000}, {1, 1, 0x01010000}}}}, time)));
		// Moves on ten seconds, past the longest span, so the times of successive fragments never
		// run backwards.
		time += 10000000;
		std::vector<std::string> warnings;
		for (const auto &event : capture.events())
			if (event.level == moq_lite::log::Level::Warn)
				warnings.emplace_back(event.message);
		if (c.warning)
			EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
		else
			EXPECT_TRUE(warnings.empty());
	}
}

TEST_F(Fmp4Import, ReportsEveryFragmentError)
{
	EXPECT_EQ(error_of(box("mdat", {})), "missing moov box");
	ASSERT_TRUE(feed(init()));
	EXPECT_EQ(error_of(box("mdat", {})), "missing moof box");
	// A moof without any `traf` is accepted as a header, so only the second one is at fault.
	Data moof = box("moof", {});
	EXPECT_EQ(error_of(cat({moof, moof})), "duplicate moof box");
	ASSERT_TRUE(feed(box("mdat", {}))); // the pending header was taken by the error's mdat
	EXPECT_EQ(error_of(fragment({{9, {{1, 1, 0x02000000}}}})), "unknown track");
	EXPECT_EQ(error_of(cat({box("moof", box("traf", box("tfhd", full(0, 0, u32(1))))), box("mdat", {})})),
		  "missing tfdt box");
	EXPECT_EQ(error_of(cat({box("moof", box("traf", cat({box("tfhd", full(0, 0, u32(1))),
							     box("tfdt", full(0, 0, u32(0)))}))),
				box("mdat", {})})),
		  "missing trun box");
	// Offset 0 points at the moof itself and -8 in front of it; sample data must lie inside the
	// mdat.
	EXPECT_EQ(error_of(fragment({{1, {{1, 4, 0x02000000}}}}, 0, 0)), "invalid data offset");
	EXPECT_EQ(error_of(fragment({{1, {{1, 4, 0x02000000}}}}, 0, -8)), "invalid data offset");
	Data past = fragment({{1, {{1, 4, 0x02000000}}}});
	size_t mdat = std::search(past.begin(), past.end(), std::begin("mdat"), std::begin("mdat") + 4) - past.begin();
	// The byte and the size field have to go together, from 12 to 11. With the byte alone removed,
	// the mdat would be incomplete and left unread instead of refused.
	past.erase(past.end() - 1);
	past[mdat - 1] -= 1; // the mdat one byte short of its sample
	EXPECT_EQ(error_of(past), "invalid data offset");
	// At 90000 ticks per second, 2^62 ticks are about 5.1e19 microseconds, more than 64 bits can
	// hold.
	EXPECT_EQ(error_of(fragment({{1, {{1, 1, 0x02000000}}}}, uint64_t(1) << 62)), "timestamp overflow");
}

TEST_F(Fmp4Import, LeavesAnIncompleteBoxUnreadAndSkipsUnknownOnes)
{
	moq_lite::log::Capture capture;
	Data data = cat({box("free", {1, 2}), init()});
	auto taken = feed(Data(data.begin(), data.end() - 3));
	ASSERT_TRUE(taken);
	// The free box takes 8 + 2 bytes and ftyp 8 + 8. The count tells the caller where to resume
	// once more data has arrived.
	EXPECT_EQ(*taken, 26u); // the free box and ftyp, not the cut moov
	ASSERT_FALSE(capture.events().empty());
	EXPECT_EQ(capture.events()[0].message, "skipping");
	EXPECT_FALSE(catalog().video);
}

TEST_F(Fmp4Import, ReplacesTheRenditionOfATrackThatASecondMoovRedefines)
{
	ASSERT_TRUE(feed(init()));
	// The second moov names track 1 only. Its new rendition takes the next unused number, 2,
	// rather than reusing 0, and the audio track it leaves out stays published.
	ASSERT_TRUE(feed(box("moov", trak(1, "vide", 90000, {avc1()}))));
	Catalog now = catalog();
	EXPECT_EQ(now.video->renditions.count("video0"), 0u);
	EXPECT_EQ(now.video->renditions.count("video2"), 1u);
	EXPECT_EQ(now.audio->renditions.count("audio1"), 1u);
}

TEST_F(Fmp4Import, WithdrawsEveryRenditionWhenDropped)
{
	{
		// The inner scope ends the importer's life before the catalog is read.
		Fmp4 other(broadcast);
		ASSERT_TRUE(other.decode(bytes(init())));
	}
	EXPECT_FALSE(catalog().video);
	EXPECT_FALSE(catalog().audio);
}

TEST_F(Fmp4Import, SurvivesTruncatedOversizedAndRandomBoxes)
{
	Data whole = cat({init(), fragment({{1, {{3000, 5, 0x02000000}}}, {2, {{1024, 2, 0}}}})});
	// Tries every proper prefix, so the input ends once at each position in each box. The results
	// are dropped: the point is that decoding returns at all.
	for (size_t cut = 0; cut < whole.size(); cut++) {
		Fmp4 fresh(broadcast);
		(void)fresh.decode(bytes(Data(whole.begin(), whole.begin() + cut)));
	}
	// A fixed seed makes each run overwrite the same bytes, so a failing round can be repeated.
	// The generator relies on unsigned wrap-around.
	uint32_t state = 3;
	for (int round = 0; round < 3000; round++) {
		Data data = whole;
		for (int i = 0; i < 4; i++) {
			state = state * 1103515245 + 12345;
			data[(state >> 8) % data.size()] = uint8_t(state >> 20);
		}
		Fmp4 fresh(broadcast);
		(void)fresh.decode(bytes(data));
	}
	Data huge = box("moov", {});
	// Turns the size 8 into 0xFF000008, far beyond the bytes given.
	huge[0] = 0xFF;
	EXPECT_TRUE(feed(huge)); // incomplete, waits
	// A size of 4 is less than the 8-byte header, so no further data could complete the box and it
	// is an error instead of a wait.
	EXPECT_EQ(error_of(cat({u32(4), Data{'m', 'o', 'o', 'v'}})), "invalid size of moov box");
}

} // namespace
