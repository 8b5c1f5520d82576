// A reader of the MP4 boxes a fragmented stream is made of. Every length and offset is checked.
#include "velk/import/fmp4-box.hpp"

#include <cstring>
#include <functional>

namespace velk {

namespace {

// Decodes MP4 boxes into plain structs. mp4_next_box cuts one box off the front of the bytes,
// each_child repeats that over a payload, and mp4_read_moov and mp4_read_moof descend through it
// with visitors that fill in the fields. Numbers are read big-endian through Cursor, after a
// length check. Box types that no visitor names are skipped, but a named box too short for its
// fields fails the whole read. Optional fields absent from a fragment stay empty, so a caller can
// tell them from zero.
constexpr FourCc code(const char (&text)[5])
{
	return {text[0], text[1], text[2], text[3]};
}

ImportError truncated(FourCc type)
{
	return ImportError("truncated " + fourcc_text(type) + " box");
}

// Big-endian reads that fail instead of running past the end.
struct Cursor {
	std::span<const uint8_t> bytes;
	size_t at = 0;

	// Subtracting avoids the overflow that at + n could have with a huge n; it relies on at never
	// passing the end.
	bool has(size_t n) const { return bytes.size() - at >= n; }
	// Does no check of its own: the caller must have asked has for these bytes. The bytes 01 02
	// give 1 * 256 + 2 = 258.
	uint64_t read(size_t n)
	{
		uint64_t value = 0;
		for (size_t i = 0; i < n; i++)
			value = value << 8 | bytes[at++];
		return value;
	}
	std::span<const uint8_t> rest() const { return bytes.subspan(at); }
};

// Walks the child boxes of a payload; a child that does not fit is an error.
template <typename Visit> ImportResult<void> each_child(std::span<const uint8_t> payload, FourCc parent, Visit &&visit)
{
	while (!payload.empty()) {
		auto box = mp4_next_box(payload);
		if (!box)
			return box.error();
		// At the top level an incomplete box means more bytes may come. The parent is already
		// whole here, so a child that does not fit is an error.
		if (!*box)
			return truncated(parent);
		if (auto visited = visit(**box); !visited)
			return visited.error();
		// A box is at least its 8-byte header long, so every round shortens the payload and the
		// loop ends.
		payload = payload.subspan((*box)->total_size());
	}
	return {};
}

ImportResult<void> read_avcc(std::span<const uint8_t> p, SampleEntry &entry)
{
	if (p.size() < 4)
		return truncated(code("avcC"));
	// The whole record is kept beside the three bytes picked out of it; p[0], the record's
	// version, is not stored separately.
	entry.avcc = Avcc{{p.begin(), p.end()}, p[1], p[2], p[3]};
	return {};
}

ImportResult<void> read_hvcc(std::span<const uint8_t> p, SampleEntry &entry)
{
	if (p.size() < 13)
		return truncated(code("hvcC"));
	Hvcc hvcc;
	hvcc.record.assign(p.begin(), p.end());
	// One byte holds three fields: 0x21 gives profile space 0, tier flag 1 and profile 1.
	hvcc.profile_space = p[1] >> 6;
	hvcc.tier_flag = (p[1] >> 5) & 1;
	hvcc.profile_idc = p[1] & 0x1F;
	hvcc.compatibility_flags = uint32_t(p[2]) << 24 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 8 | p[5];
	std::memcpy(hvcc.constraints.data(), p.data() + 6, 6);
	hvcc.level_idc = p[12];
	entry.hvcc = hvcc;
	return {};
}

ImportResult<void> read_vpcc(std::span<const uint8_t> p, SampleEntry &entry)
{
	if (p.size() < 10)
		return truncated(code("vpcC"));
	// Four bytes of version and flags come first, so the profile is at p[4]. p[6] is packed: 0x82
	// gives bit depth 8, chroma subsampling 1 and no full range.
	entry.vpcc = Vpcc{p[4], p[5], uint8_t(p[6] >> 4), uint8_t((p[6] >> 1) & 7), p[7], p[8], p[9], bool(p[6] & 1)};
	return {};
}

ImportResult<void> read_av1c(std::span<const uint8_t> p, SampleEntry &entry)
{
	if (p.size() < 4)
		return truncated(code("av1C"));
	Av1c av1c;
	// Three bits of profile, then five of level: 0x08 is profile 0, level 8. In the next byte,
	// 0x0C sets just the two chroma subsampling flags.
	av1c.seq_profile = p[1] >> 5;
	av1c.seq_level_idx_0 = p[1] & 0x1F;
	av1c.high_bitdepth = (p[2] >> 6) & 1;
	av1c.twelve_bit = (p[2] >> 5) & 1;
	av1c.monochrome = (p[2] >> 4) & 1;
	av1c.chroma_subsampling_x = (p[2] >> 3) & 1;
	av1c.chroma_subsampling_y = (p[2] >> 2) & 1;
	av1c.chroma_sample_position = p[2] & 3;
	entry.av1c = av1c;
	return {};
}

// A descriptor's tag and its payload; the length is 1 to 4 bytes of 7 bits.
std::optional<std::pair<uint8_t, std::span<const uint8_t>>> descriptor(Cursor &c)
{
	if (!c.has(1))
		return std::nullopt;
	uint8_t tag = uint8_t(c.read(1));
	size_t length = 0;
	// The top bit of each byte says that another length byte follows: 81 00 is 1 * 128 + 0 = 128,
	// and the padded form 80 80 80 05 is 5. The fourth byte is the last one whatever its top bit
	// says.
	for (int i = 0; i < 4; i++) {
		if (!c.has(1))
			return std::nullopt;
		uint8_t byte = uint8_t(c.read(1));
		length = length << 7 | (byte & 0x7F);
		if (!(byte & 0x80))
			break;
	}
	if (!c.has(length))
		return std::nullopt;
	auto body = c.bytes.subspan(c.at, length);
	// Moves past the body, so the next call on the same cursor reads the sibling descriptor.
	c.at += length;
	return std::pair{tag, body};
}

ImportResult<void> read_esds(std::span<const uint8_t> p, SampleEntry &entry)
{
	Cursor c{p};
	if (!c.has(4))
		return truncated(code("esds"));
	// Skips the version and flags. The descriptors are nested: tag 0x03 holds 0x04, which holds
	// 0x05.
	c.read(4);
	auto es = descriptor(c);
	if (!es || es->first != 0x03)
		return ImportError("invalid esds box");
	Cursor e{es->second};
	if (!e.has(3))
		return ImportError("invalid esds box");
	e.read(2);
	uint8_t flags = uint8_t(e.read(1));
	size_t skip = (flags & 0x80 ? 2 : 0) + (flags & 0x20 ? 2 : 0);
	if (flags & 0x40) {
		if (!e.has(1))
			return ImportError("invalid esds box");
		skip += 1 + e.bytes[e.at];
	}
	if (!e.has(skip))
		return ImportError("invalid esds box");
	e.at += skip;
	auto config = descriptor(e);
	// The 13 bytes cover the reads below: 1 for the object type indication, 4 skipped, and 4 for
	// each bitrate.
	if (!config || config->first != 0x04 || config->second.size() < 13)
		return ImportError("invalid esds box");
	Cursor d{config->second};
	Esds esds;
	esds.object_type_indication = uint8_t(d.read(1));
	d.read(4);
	esds.max_bitrate = uint32_t(d.read(4));
	esds.avg_bitrate = uint32_t(d.read(4));
	// This descriptor is optional: without it audio_object_type stays 0 and the box is still
	// accepted.
	if (auto specific = descriptor(d); specific && specific->first == 0x05 && !specific->second.empty()) {
		auto s = specific->second;
		uint8_t type = s[0] >> 3;
		// Type 31 is an escape, as in aac_parse_config: 6 more bits are added to 32. The bytes F9
		// 40 give 32 + (8 | 2) = 42.
		if (type == 31 && s.size() >= 2)
			type = uint8_t(32 + (((s[0] & 7) << 3) | (s[1] >> 5)));
		esds.audio_object_type = type;
	}
	entry.esds = esds;
	return {};
}

ImportResult<SampleEntry> read_sample_entry(const Box &box)
{
	SampleEntry entry;
	entry.code = box.type;
	static constexpr FourCc visual[] = {code("avc1"), code("hev1"), code("hvc1"),
					    code("vp08"), code("vp09"), code("av01")};
	static constexpr FourCc audio[] = {code("mp4a"), code("Opus")};
	for (FourCc v : visual)
		entry.visual |= v == box.type;
	for (FourCc a : audio)
		entry.audio |= a == box.type;
	entry.known = entry.visual || entry.audio;
	// An unknown entry is no error; it is returned with just its code, and its payload is not
	// looked at.
	if (!entry.known)
		return entry;

	Cursor c{box.payload};
	// The length of the fixed fields before the child boxes, which also covers each fixed offset
	// read below.
	size_t children = entry.visual ? 78 : 28;
	if (!c.has(children))
		return truncated(box.type);
	if (entry.visual) {
		c.at = 24;
		entry.width = uint16_t(c.read(2));
		entry.height = uint16_t(c.read(2));
	} else {
		c.at = 16;
		entry.channel_count = uint16_t(c.read(2));
		c.at = 24;
		// The rate is 16.16 fixed point, so the upper half is the whole number: 0xBB800000 gives
		// 48000.
		entry.sample_rate = uint32_t(c.read(4)) >> 16;
	}
	// Children start right after the fixed fields. If one type occurs twice, the later box
	// replaces the earlier one.
	auto read = each_child(box.payload.subspan(children), box.type, [&](const Box &child) -> ImportResult<void> {
		if (child.type == code("avcC"))
			return read_avcc(child.payload, entry);
		if (child.type == code("hvcC"))
			return read_hvcc(child.payload, entry);
		if (child.type == code("vpcC"))
			return read_vpcc(child.payload, entry);
		if (child.type == code("av1C"))
			return read_av1c(child.payload, entry);
		if (child.type == code("esds"))
			return read_esds(child.payload, entry);
		return {};
	});
	if (!read)
		return read.error();
	return entry;
}

ImportResult<TrackBox> read_trak(std::span<const uint8_t> payload)
{
	TrackBox track;
	// A std::function, because the visitor has to name itself to descend into mdia, minf and stbl.
	// Every level fills the same TrackBox.
	std::function<ImportResult<void>(const Box &)> visit = [&](const Box &box) -> ImportResult<void> {
		Cursor c{box.payload};
		if (box.type == code("mdia") || box.type == code("minf") || box.type == code("stbl"))
			return each_child(box.payload, box.type, visit);
		if (box.type == code("tkhd") || box.type == code("mdhd")) {
			// Both hold the field after their creation and modification times, 4 or 8 bytes each.
			if (!c.has(1))
				return truncated(box.type);
			// Version 1 has 8-byte times, so the field is at 4 + 8 + 8 = 20; otherwise it is at 4
			// + 4 + 4 = 12.
			size_t skip = c.bytes[0] == 1 ? 20 : 12;
			if (!c.has(skip + 4))
				return truncated(box.type);
			c.at = skip;
			(box.type == code("tkhd") ? track.track_id : track.timescale) = uint32_t(c.read(4));
		} else if (box.type == code("hdlr")) {
			if (!c.has(12))
				return truncated(box.type);
			std::memcpy(track.handler.data(), box.payload.data() + 8, 4);
		} else if (box.type == code("stsd")) {
			if (!c.has(8))
				return truncated(box.type);
			// The 8 bytes skipped include the stored entry count, which is not used: the walk runs
			// until the payload ends.
			return each_child(box.payload.subspan(8), box.type,
					  [&](const Box &entry) -> ImportResult<void> {
						  auto read = read_sample_entry(entry);
						  if (!read)
							  return read.error();
						  track.entries.push_back(std::move(*read));
						  return {};
					  });
		}
		return {};
	};
	if (auto read = each_child(payload, code("trak"), visit); !read)
		return read.error();
	return track;
}

} // namespace

std::string fourcc_text(FourCc type)
{
	// A FourCc has no terminating zero, so the length must be given.
	return std::string(type.data(), 4);
}

std::string SampleEntry::debug() const
{
	return "SampleEntry(" + fourcc_text(code) + ")";
}

ImportResult<std::optional<Box>> mp4_next_box(std::span<const uint8_t> bytes)
{
	using Next = std::optional<Box>;
	Cursor c{bytes};
	if (!c.has(8))
		return Next();
	uint64_t size = c.read(4);
	Box box;
	std::memcpy(box.type.data(), bytes.data() + 4, 4);
	c.at = 8;
	box.header_size = 8;
	// Size 1 is a marker: the real size follows the type as 8 bytes, which makes the header 16
	// bytes long.
	if (size == 1) {
		if (!c.has(8))
			return Next();
		size = c.read(8);
		box.header_size = 16;
	}
	// A box reaching to the end of the file cannot be told from one still arriving.
	if (size < box.header_size)
		return ImportError("invalid size of " + fourcc_text(box.type) + " box");
	// Compared as 64 bits, before the cast to size_t, so a huge size cannot be cut down to one
	// that seems to fit.
	if (size > bytes.size())
		return Next();
	// The size counts the header too: a size of 20 with an 8-byte header leaves 12 bytes of
	// payload.
	box.payload = bytes.subspan(box.header_size, size_t(size) - box.header_size);
	return Next(box);
}

ImportResult<Moov> mp4_read_moov(std::span<const uint8_t> payload)
{
	Moov moov;
	auto read = each_child(payload, code("moov"), [&](const Box &box) -> ImportResult<void> {
		if (box.type == code("trak")) {
			auto track = read_trak(box.payload);
			if (!track)
				return track.error();
			moov.tracks.push_back(std::move(*track));
		} else if (box.type == code("mvex")) {
			return each_child(box.payload, box.type, [&](const Box &child) -> ImportResult<void> {
				if (child.type != code("trex"))
					return {};
				Cursor c{child.payload};
				// Six 4-byte fields: version and flags, track ID, sample description index, and
				// the three defaults.
				if (!c.has(24))
					return truncated(child.type);
				c.at = 4;
				uint32_t id = uint32_t(c.read(4));
				c.read(4);
				Trex trex;
				trex.default_sample_duration = uint32_t(c.read(4));
				trex.default_sample_size = uint32_t(c.read(4));
				trex.default_sample_flags = uint32_t(c.read(4));
				// A later trex for the same track ID replaces the earlier one.
				moov.trex[id] = trex;
				return {};
			});
		}
		return {};
	});
	if (!read)
		return read.error();
	return moov;
}

namespace {

ImportResult<Trun> read_trun(std::span<const uint8_t> payload)
{
	Cursor c{payload};
	if (!c.has(8))
		return truncated(code("trun"));
	uint8_t version = uint8_t(c.read(1));
	uint32_t flags = uint32_t(c.read(3));
	uint64_t count = c.read(4);
	Trun trun;
	std::optional<uint32_t> first_flags;
	if (flags & 0x1) {
		if (!c.has(4))
			return truncated(code("trun"));
		// The offset is signed: it is read as 32 raw bits and then reinterpreted, so FFFFFFFF
		// becomes -1.
		trun.data_offset = int32_t(uint32_t(c.read(4)));
	}
	if (flags & 0x4) {
		if (!c.has(4))
			return truncated(code("trun"));
		first_flags = uint32_t(c.read(4));
	}
	// Each of these four flags adds one 4-byte field to every sample: 0x100 and 0x200 together
	// make 8 bytes per sample.
	size_t per_sample = 4 * (bool(flags & 0x100) + bool(flags & 0x200) + bool(flags & 0x400) + bool(flags & 0x800));
	// Refused before anything is reserved: the count is the stream's word, not ours.
	if (per_sample > 0 ? count > (payload.size() - c.at) / per_sample : count > payload.size())
		return truncated(code("trun"));
	// The check above proved that all the samples' bytes are present, so the loop reads without
	// asking has. Samples without fields take no bytes, and there the payload size caps the count
	// instead.
	trun.samples.reserve(size_t(count));
	for (uint64_t i = 0; i < count; i++) {
		TrunSample sample;
		if (flags & 0x100)
			sample.duration = uint32_t(c.read(4));
		if (flags & 0x200)
			sample.size = uint32_t(c.read(4));
		if (flags & 0x400)
			sample.flags = uint32_t(c.read(4));
		if (flags & 0x800) {
			uint32_t raw = uint32_t(c.read(4));
			// Version 0 stores the offset unsigned, later versions signed: FFFFFFFF is 4294967295
			// in the first case and -1 in the second.
			sample.composition_offset = version == 0 ? int64_t(raw) : int64_t(int32_t(raw));
		}
		// The first-sample flags apply to sample 0 alone and win over flags read from its own
		// entry.
		if (i == 0 && first_flags)
			sample.flags = first_flags;
		trun.samples.push_back(sample);
	}
	return trun;
}

} // namespace

ImportResult<Moof> mp4_read_moof(std::span<const uint8_t> payload)
{
	Moof moof;
	auto read = each_child(payload, code("moof"), [&](const Box &box) -> ImportResult<void> {
		if (box.type != code("traf"))
			return {};
		Traf traf;
		auto read = each_child(box.payload, box.type, [&](const Box &child) -> ImportResult<void> {
			Cursor c{child.payload};
			if (child.type == code("tfhd")) {
				if (!c.has(8))
					return truncated(child.type);
				c.read(1);
				uint32_t flags = uint32_t(c.read(3));
				traf.track_id = uint32_t(c.read(4));
				// Adds up the optional fields the flags announce, so one check covers the reads
				// below. Those must keep this order, since each moves the cursor to the next
				// field.
				size_t need = (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0) + (flags & 0x8 ? 4 : 0) +
					      (flags & 0x10 ? 4 : 0) + (flags & 0x20 ? 4 : 0);
				if (!c.has(need))
					return truncated(child.type);
				if (flags & 0x1)
					traf.base_data_offset = c.read(8);
				// The value is dropped, but it has to be read so that the defaults after it are
				// taken from the right place.
				if (flags & 0x2)
					c.read(4);
				if (flags & 0x8)
					traf.default_duration = uint32_t(c.read(4));
				if (flags & 0x10)
					traf.default_size = uint32_t(c.read(4));
				if (flags & 0x20)
					traf.default_flags = uint32_t(c.read(4));
			} else if (child.type == code("tfdt")) {
				if (!c.has(4))
					return truncated(child.type);
				// Version 1 stores the decode time in 8 bytes, other versions in 4.
				size_t width = c.read(1) == 1 ? 8 : 4;
				c.read(3);
				if (!c.has(width))
					return truncated(child.type);
				traf.base_decode_time = c.read(width);
			} else if (child.type == code("trun")) {
				auto trun = read_trun(child.payload);
				if (!trun)
					return trun.error();
				// Runs are kept in the order they appear, as one traf may hold several.
				traf.runs.push_back(std::move(*trun));
			}
			return {};
		});
		if (!read)
			return read.error();
		moof.trafs.push_back(std::move(traf));
		return {};
	});
	if (!read)
		return read.error();
	// total_size and stream_offset are still zero, because the payload alone does not tell where
	// the box lay.
	return moof;
}

} // namespace velk
