// The broadcast metrics on keyframes: the three payloads as SEI NAL units of H.264 and HEVC or
// metadata OBUs of AV1, their counts since the previous keyframe, and the packets left alone.
#include "output-internals.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"
#include "main-window/multitrack/broadcast-performance-metrics.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds encoder packets by hand, passes them to bpm_inject and takes the resulting bytes apart
// again. Packet and Timing make the input, SeiUnits or MetadataObus cut the appended bytes into
// carriers, and Events and Counter read the payloads inside them. The byte arrays here are the
// 16-byte ids that open the three payloads. The metrics are counted per output from one keyframe
// to the next, so the order of the calls within a test matters. A test releases its own packets,
// while TearDown releases the encoders and the output.
const Bytes timestamps_id = {0x0A, 0xEC, 0xFF, 0xE7, 0x52, 0x72, 0x4E, 0x2F,
			     0xA6, 0x2F, 0xD1, 0x9C, 0xD6, 0x1A, 0x93, 0xB5};
const Bytes program_id = {0xCA, 0x60, 0xE7, 0x1C, 0x6A, 0x8B, 0x43, 0x88,
			  0xA3, 0x77, 0x15, 0x1D, 0xF7, 0xBF, 0x8A, 0xC2};
const Bytes rendition_id = {0xF1, 0xFB, 0xC1, 0xD5, 0x10, 0x1E, 0x4F, 0xB5,
			    0xA6, 0x1E, 0xB8, 0xCE, 0x3C, 0x07, 0xB8, 0xC0};

// Takes the place of the core's log handler for as long as it lives and keeps each formatted line.
// The destructor puts back the handler it found, so objects of this type must end in the reverse
// order of their creation, which local variables do.
class MetricsLog {
      public:
	MetricsLog()
	{
		// The old handler has to be fetched before it is replaced, or there would be nothing to
		// restore.
		base_get_log_handler(&previous, &previousParam);
		base_set_log_handler(&MetricsLog::Record, this);
	}
	~MetricsLog() { base_set_log_handler(previous, previousParam); }

	// Matches whole lines, so the expected text must already have its numbers filled in.
	bool Has(const std::string &line)
	{
		// Lines may arrive from the core's other threads while a test searches them.
		std::lock_guard lock(mutex);
		for (const std::string &held : lines)
			if (held == line)
				return true;
		return false;
	}

      private:
	static void Record(int, const char *format, va_list args, void *param)
	{
		auto *self = static_cast<MetricsLog *>(param);
		// Longer lines are cut to 1023 characters, so Has can only find texts up to that length.
		char line[1024];
		vsnprintf(line, sizeof(line), format, args);
		std::lock_guard lock(self->mutex);
		self->lines.emplace_back(line);
	}

	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
	std::mutex mutex;
	std::vector<std::string> lines;
};

// A video encoder type of that codec; its encoders are only named by packets.
void RegisterCodecEncoder(const char *codec)
{
	// info.id points into these strings. They are static and held by pointer, so an id stays where
	// it is when the vector grows and lives on after this function returns.
	static std::vector<std::unique_ptr<std::string>> ids;
	ids.push_back(std::make_unique<std::string>(std::string("bpm_") + codec));
	vuk_encoder_info info = {};
	info.id = ids.back()->c_str();
	info.type = VUK_ENCODER_VIDEO;
	info.codec = codec;
	info.get_name = [](void *) { return "metrics test encoder"; };
	// The encoder itself serves as its private data, so destroy has nothing to free.
	info.create = [](vuk_data *, vuk_encoder *encoder) -> void * { return encoder; };
	info.destroy = [](void *) {};
	info.encode = [](void *, encoder_raw_frame *, vuk_encoder_packet *, bool *) { return false; };
	vuk_register_encoder(&info);
}

// One parsed carrier: the NAL unit or OBU start and the payload with emulation prevention undone.
struct Carrier {
	// Six bytes for an SEI unit, but two for an OBU: its header and its metadata type, without the
	// size byte between them.
	Bytes start;
	Bytes payload;
};

class BroadcastMetrics : public ::testing::Test {
      protected:
	void SetUp() override
	{
		// Ends a core that is still running, so that the test starts with a new one and its types
		// can be registered again.
		if (vuk_initialized())
			vuk_shutdown();
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		// The output below is created by this type's id, so the type has to be registered first.
		RegisterStatusOutputType();
		output = vuk_output_create("status_test_output", "multitrack", nullptr, nullptr);
		ASSERT_NE(output, nullptr);
		for (const char *codec : {"h264", "hevc", "av1", "vp9"})
			RegisterCodecEncoder(codec);
	}
	void TearDown() override
	{
		for (vuk_encoder *encoder : encoders)
			vuk_encoder_release(encoder);
		// Drops the metrics kept for this output while the output still exists.
		bpm_remove_output(output);
		vuk_output_release(output);
		vuk_shutdown();
	}

	// Creates an encoder of one of the four codecs registered in SetUp. The fixture keeps the
	// reference and releases it in TearDown, so tests must not release it themselves.
	vuk_encoder *Encoder(const char *codec)
	{
		vuk_encoder *encoder =
			vuk_video_encoder_create((std::string("bpm_") + codec).c_str(), codec, nullptr, nullptr);
		encoders.push_back(encoder);
		return encoder;
	}

	// A keyframe in the core's counted form, as the interleaver hands it on.
	static vuk_encoder_packet Packet(vuk_encoder *encoder, const Bytes &bytes, int64_t pts = 1,
					 bool keyframe = true, vuk_encoder_type type = VUK_ENCODER_VIDEO)
	{
		// The block starts with a four-byte reference count, and packet.data points just behind
		// it. A frame of 7 bytes takes 11, and vuk_encoder_packet_release finds the count 4 bytes
		// before the data. It comes from bmalloc because the core frees it.
		auto *block = static_cast<uint8_t *>(bmalloc(sizeof(int32_t) + bytes.size()));
		*reinterpret_cast<int32_t *>(block) = 1;
		memcpy(block + sizeof(int32_t), bytes.data(), bytes.size());
		vuk_encoder_packet packet = {};
		packet.data = block + sizeof(int32_t);
		packet.size = bytes.size();
		// The default is 1 and not 0 because a keyframe with pts 0 has its counters sent as zeros.
		packet.pts = pts;
		packet.dts = pts;
		packet.type = type;
		packet.keyframe = keyframe;
		packet.encoder = encoder;
		return packet;
	}

	// Gives times 40, 30 and 20 ms before now, then now itself, in nanoseconds. Without encode
	// times the two middle ones are 0, which makes bpm_inject leave out their events.
	static encoder_packet_timing Timing(bool withEncodeTimes = true)
	{
		const uint64_t now = os_gettime_ns();
		encoder_packet_timing timing = {};
		timing.capture_time = now - 40000000;
		timing.encode_request_time = withEncodeTimes ? now - 30000000 : 0;
		timing.encode_complete_time = withEncodeTimes ? now - 20000000 : 0;
		timing.interleave_request_time = now;
		return timing;
	}

	static Bytes Data(const vuk_encoder_packet &packet) { return Bytes(packet.data, packet.data + packet.size); }

	// Reads the SEI NAL units after the original bytes: the start up to the payload type, the size,
	// the payload with its prevention bytes dropped, and the stop bit.
	static std::vector<Carrier> SeiUnits(const Bytes &data, size_t from, size_t startLength)
	{
		std::vector<Carrier> units;
		size_t at = from;
		while (at < data.size()) {
			Carrier unit;
			// The caller passes 6 for both codecs: H.264 has a four-byte start code, one header
			// byte and the payload type, while HEVC has a three-byte start code, two header bytes
			// and the type.
			unit.start.assign(data.begin() + long(at), data.begin() + long(at + startLength));
			at += startLength;
			// One size byte is enough because the payloads stay below 255 bytes; the largest has
			// 125. The size does not count prevention bytes, which is why the loop runs on the
			// length of the restored payload.
			const size_t size = data.at(at++);
			int zeros = 0;
			while (unit.payload.size() < size) {
				const uint8_t byte = data.at(at++);
				// A 3 after two zeros was only put in to break up a start code. The bytes 0 0 3 1
				// are read as 0 0 1, and counting zeros begins again after the 3.
				if (zeros >= 2 && byte == 3) {
					zeros = 0;
					continue;
				}
				EXPECT_FALSE(zeros >= 2 && byte <= 3) << "a start code inside the payload";
				unit.payload.push_back(byte);
				zeros = byte == 0 ? zeros + 1 : 0;
			}
			EXPECT_EQ(data.at(at++), 0x80) << "stop bit";
			units.push_back(unit);
		}
		return units;
	}

	static std::vector<Carrier> MetadataObus(const Bytes &data, size_t from)
	{
		std::vector<Carrier> obus;
		size_t at = from;
		while (at < data.size()) {
			Carrier obu;
			// An OBU here is a header byte, a size byte, the metadata type, the payload and a
			// closing 0x80.
			obu.start = {data.at(at), data.at(at + 2)};
			// The size also counts the type byte and the closing byte. A payload of 125 bytes
			// gives 127, the largest size that fits in a single byte of this encoding.
			const size_t size = data.at(at + 1) - 2;
			at += 3;
			obu.payload.assign(data.begin() + long(at), data.begin() + long(at + size));
			at += size;
			EXPECT_EQ(data.at(at++), 0x80) << "trailing bits";
			obus.push_back(obu);
		}
		return obus;
	}

	// Returns the counter with this tag, counted from 1. A counter takes 5 bytes, the tag and a
	// four-byte value, and the first one starts at byte 45, so tag 3 is at byte 55. This fits only
	// payloads with exactly one timestamp.
	static int32_t Counter(const Bytes &payload, size_t tag)
	{
		// After the id, the count byte, one timestamp and the number of counters.
		const size_t at = 16 + 1 + 27 + 1 + (tag - 1) * 5;
		EXPECT_EQ(payload.at(at), tag);
		// The value is stored with its highest byte first. The cast to a signed number lets a
		// count that fell read as negative.
		return int32_t(uint32_t(payload[at + 1]) << 24 | uint32_t(payload[at + 2]) << 16 |
			       uint32_t(payload[at + 3]) << 8 | uint32_t(payload[at + 4]));
	}

	// The timestamps' events, each checked to carry a UTC time with milliseconds.
	static std::vector<int> Events(const Bytes &payload)
	{
		EXPECT_TRUE(std::equal(timestamps_id.begin(), timestamps_id.end(), payload.begin()));
		// The low four bits hold the number of timestamps less one, so 3 means four.
		const size_t count = (payload.at(16) & 0x0F) + 1;
		EXPECT_EQ(payload.size(), 17 + count * 27);
		std::vector<int> events;
		const std::regex utc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z");
		// The size check above does not stop the test when it fails, so the loop has its own bound
		// against reading past a payload that is too short.
		for (size_t i = 0; i < count && 17 + i * 27 + 27 <= payload.size(); i++) {
			// A timestamp takes 27 bytes: its type, its event, 24 characters of text and a closing
			// zero.
			const uint8_t *stamp = payload.data() + 17 + i * 27;
			EXPECT_EQ(stamp[0], 1) << "timestamp type";
			events.push_back(stamp[1]);
			const std::string text(reinterpret_cast<const char *>(stamp + 2), 24);
			EXPECT_TRUE(std::regex_match(text, utc)) << text;
			EXPECT_EQ(stamp[26], 0);
		}
		return events;
	}

	std::vector<vuk_encoder *> encoders;
	vuk_output *output = nullptr;
};

TEST_F(BroadcastMetrics, AnH264KeyframeGainsTimestampProgramAndRenditionSei)
{
	const Bytes frame = {0, 0, 0, 1, 0x65, 0x88, 0x84};
	// These figures are what the program payload must report. Nothing was sent for this output
	// before, so the differences equal the figures themselves.
	SetOutputTotalFrames(output, 30);
	Figures(output).droppedFrames = 2;
	vuk_encoder_packet packet = Packet(Encoder("h264"), frame, 33);
	encoder_packet_timing timing = Timing();
	MetricsLog log;
	bpm_inject(output, &packet, &timing, nullptr);

	const Bytes data = Data(packet);
	ASSERT_GT(data.size(), frame.size());
	EXPECT_TRUE(std::equal(frame.begin(), frame.end(), data.begin())) << "the frame comes first";
	const std::vector<Carrier> units = SeiUnits(data, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	// 0x06 is the H.264 unit type for SEI and 0x05 the payload type for unregistered user data,
	// which begins with a 16-byte id.
	for (const Carrier &unit : units)
		EXPECT_EQ(unit.start, (Bytes{0, 0, 0, 1, 0x06, 0x05}));

	// The events follow the fields of the timing: capture, encode request, encode complete and
	// interleave request.
	EXPECT_EQ(Events(units[0].payload), (std::vector<int>{1, 2, 3, 4}));
	const Bytes &program = units[1].payload;
	// 16 bytes of id, 1 count byte, 27 for the timestamp, 1 more count byte and four counters of 5
	// bytes make 65. The rendition payload has three counters and so comes to 60.
	ASSERT_EQ(program.size(), 65u);
	EXPECT_TRUE(std::equal(program_id.begin(), program_id.end(), program.begin()));
	EXPECT_EQ(program[16], 0) << "one timestamp";
	EXPECT_EQ(program[18], 4) << "the interleave request";
	EXPECT_EQ(program[44], 3) << "four counters";
	EXPECT_EQ(Counter(program, 3), 2) << "dropped";
	EXPECT_EQ(Counter(program, 4), 30) << "output frames";
	const Bytes &rendition = units[2].payload;
	ASSERT_EQ(rendition.size(), 60u);
	EXPECT_TRUE(std::equal(rendition_id.begin(), rendition_id.end(), rendition.begin()));
	EXPECT_EQ(rendition[44], 2) << "three counters";
	EXPECT_EQ(Counter(rendition, 1), 0) << "an encoder without video counts nothing";
	EXPECT_TRUE(log.Has("update_metrics(): *video_t==null"));

	EXPECT_EQ(packet.pts, 33) << "the record is kept";
	// The packet now points at another block, which needs the same count in front of its data for
	// the release below to work.
	EXPECT_EQ(*reinterpret_cast<int32_t *>(packet.data - sizeof(int32_t)), 1) << "a counted block";
	vuk_encoder_packet_release(&packet);
}

TEST_F(BroadcastMetrics, EachKeyframeCountsSinceThePreviousOneOfItsTrack)
{
	vuk_encoder *encoder = Encoder("h264");
	const Bytes frame = {0, 0, 0, 1, 0x65};
	encoder_packet_timing timing = Timing();

	SetOutputTotalFrames(output, 60);
	Figures(output).droppedFrames = 1;
	vuk_encoder_packet first = Packet(encoder, frame, 0);
	bpm_inject(output, &first, &timing, nullptr);
	const Bytes firstData = Data(first);
	std::vector<Carrier> units = SeiUnits(firstData, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	// The zeros do not mean that the figures are ignored. They still become the base for the next
	// keyframe, which reports 120 - 60 = 60 frames and 4 - 1 = 3 dropped.
	EXPECT_EQ(Counter(units[1].payload, 4), 0) << "pts 0 sends zeros";
	EXPECT_EQ(Counter(units[1].payload, 3), 0);
	vuk_encoder_packet_release(&first);

	SetOutputTotalFrames(output, 120);
	Figures(output).droppedFrames = 4;
	vuk_encoder_packet second = Packet(encoder, frame, 60);
	bpm_inject(output, &second, &timing, nullptr);
	const Bytes secondData = Data(second);
	units = SeiUnits(secondData, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	EXPECT_EQ(Counter(units[1].payload, 4), 60);
	EXPECT_EQ(Counter(units[1].payload, 3), 3);
	vuk_encoder_packet_release(&second);

	// Counters that went backwards are sent as negative differences.
	SetOutputTotalFrames(output, 100);
	vuk_encoder_packet third = Packet(encoder, frame, 120);
	bpm_inject(output, &third, &timing, nullptr);
	const Bytes thirdData = Data(third);
	units = SeiUnits(thirdData, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	// The total fell from 120 at the second keyframe to 100 here.
	EXPECT_EQ(Counter(units[1].payload, 4), -20);
	vuk_encoder_packet_release(&third);
}

TEST_F(BroadcastMetrics, WithoutEncodeTimesOnlyCaptureAndInterleaveAreSent)
{
	const Bytes frame = {0, 0, 0, 1, 0x65};
	vuk_encoder_packet packet = Packet(Encoder("h264"), frame);
	encoder_packet_timing timing = Timing(false);
	bpm_inject(output, &packet, &timing, nullptr);
	const Bytes data = Data(packet);
	const std::vector<Carrier> units = SeiUnits(data, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	// The count byte again holds one less than the number of timestamps.
	EXPECT_EQ(units[0].payload.at(16), 1) << "two timestamps";
	EXPECT_EQ(Events(units[0].payload), (std::vector<int>{1, 4}));
	vuk_encoder_packet_release(&packet);
}

TEST_F(BroadcastMetrics, AnHevcKeyframeGainsSuffixSeiInTheLayerOfItsFirstUnit)
{
	const Bytes frame = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0xFF};
	vuk_encoder_packet packet = Packet(Encoder("hevc"), frame);
	encoder_packet_timing timing = Timing();
	bpm_inject(output, &packet, &timing, nullptr);
	const Bytes data = Data(packet);
	const std::vector<Carrier> units = SeiUnits(data, frame.size(), 6);
	ASSERT_EQ(units.size(), 3u);
	// 0x50 is the HEVC suffix SEI type, 40, shifted left by one bit. The second header byte, 0x01,
	// is taken over from the first unit of the frame.
	for (const Carrier &unit : units)
		EXPECT_EQ(unit.start, (Bytes{0, 0, 1, 0x50, 0x01, 0x05}));
	EXPECT_TRUE(std::equal(program_id.begin(), program_id.end(), units[1].payload.begin()));
	vuk_encoder_packet_release(&packet);

	// A three-byte start code and a layer id whose high bit is set.
	const Bytes layered = {0, 0, 1, 0x27, 0x02, 0xAA};
	packet = Packet(encoders.back(), layered);
	bpm_inject(output, &packet, &timing, nullptr);
	const Bytes layeredData = Data(packet);
	// The lowest bit of the first header byte is the high bit of the layer id. It is set in 0x27,
	// so 0x50 becomes 0x51, and the second byte 0x02 is carried over unchanged. The appended units
	// have a three-byte start code whichever length the frame itself uses.
	EXPECT_EQ(SeiUnits(layeredData, layered.size(), 6).at(0).start, (Bytes{0, 0, 1, 0x51, 0x02, 0x05}));
	vuk_encoder_packet_release(&packet);
}

TEST_F(BroadcastMetrics, AnAv1KeyframeGainsMetadataObus)
{
	const Bytes frame = {0x12, 0x00, 0x0A, 0x0B};
	vuk_encoder_packet packet = Packet(Encoder("av1"), frame);
	encoder_packet_timing timing = Timing();
	bpm_inject(output, &packet, &timing, nullptr);
	const Bytes data = Data(packet);
	const std::vector<Carrier> obus = MetadataObus(data, frame.size());
	ASSERT_EQ(obus.size(), 3u);
	// 0x2A is OBU type 5, metadata, shifted left by three bits, with the bit set that says a size
	// follows.
	for (const Carrier &obu : obus)
		EXPECT_EQ(obu.start, (Bytes{0x2A, 0x06})) << "a metadata OBU of the first private type";
	EXPECT_EQ(Events(obus[0].payload), (std::vector<int>{1, 2, 3, 4}));
	EXPECT_TRUE(std::equal(rendition_id.begin(), rendition_id.end(), obus[2].payload.begin()));
	vuk_encoder_packet_release(&packet);
}

TEST_F(BroadcastMetrics, PacketsThatCarryNoMetricsAreLeftAlone)
{
	vuk_encoder *h264 = Encoder("h264");
	encoder_packet_timing timing = Timing();
	const Bytes frame = {0, 0, 0, 1, 0x41, 0x9A};
	struct Case {
		const char *what;
		vuk_encoder_packet packet;
		encoder_packet_timing *timing;
		const char *line;
	};
	// The cases differ from a packet that would gain metrics in one respect at a time, and two of
	// them also name the line they must log. Every packet has a block of its own, released at the
	// end of its pass.
	Case cases[] = {
		{"a frame between keyframes", Packet(h264, frame, 1, false), &timing, nullptr},
		{"an audio packet", Packet(h264, frame, 1, true, VUK_ENCODER_AUDIO), &timing, nullptr},
		{"no timing", Packet(h264, frame, 7), nullptr, "bpm_inject: Packet timing missing for track 0, PTS 7"},
		{"an HEVC frame without a start code", Packet(Encoder("hevc"), {0x40, 0x01, 0x0C, 0x01, 0xFF, 0xEE}),
		 &timing,
		 "Annex-B start code not found, we may not generate a valid hevc nal unit header for our caption"},
	};
	for (Case &c : cases) {
		// A new log for each case, so that a line from an earlier case cannot satisfy this one.
		MetricsLog log;
		uint8_t *before = c.packet.data;
		const Bytes bytes = Data(c.packet);
		bpm_inject(output, &c.packet, c.timing, nullptr);
		// The same address shows that the packet was not even copied, which equal bytes alone
		// would not prove.
		EXPECT_EQ(c.packet.data, before) << c.what;
		EXPECT_EQ(Data(c.packet), bytes) << c.what;
		if (c.line) {
			EXPECT_TRUE(log.Has(c.line)) << c.what;
		}
		vuk_encoder_packet_release(&c.packet);
	}

	MetricsLog log;
	vuk_encoder_packet beyond = Packet(h264, frame);
	// A track index beyond those the metrics are kept for.
	beyond.track_idx = 10;
	bpm_inject(output, &beyond, &timing, nullptr);
	EXPECT_TRUE(log.Has("bpm_inject: BPM metrics track not found!"));
	vuk_encoder_packet_release(&beyond);
	bpm_inject(nullptr, &beyond, &timing, nullptr);
	EXPECT_TRUE(log.Has("bpm_inject: Null pointer arguments supplied, returning"));
}

TEST_F(BroadcastMetrics, AnotherCodecKeepsItsBytesInANewBlockAndReportsTheFailure)
{
	const Bytes frame = {0x82, 0x49, 0x83};
	vuk_encoder_packet packet = Packet(Encoder("vp9"), frame);
	uint8_t *before = packet.data;
	encoder_packet_timing timing = Timing();
	MetricsLog log;
	bpm_inject(output, &packet, &timing, nullptr);
	// The block is replaced even though no metrics could be added, so a caller must not hold on to
	// the old data pointer across the call, whatever the codec.
	EXPECT_NE(packet.data, before);
	EXPECT_EQ(Data(packet), frame);
	EXPECT_TRUE(log.Has("bpm_inject: BPM injection processing failed"));
	vuk_encoder_packet_release(&packet);
}

} // namespace
