// Annex B streams: the split into NAL units, and the running track of the video importers.
#include "velk/import/annexb.hpp"

#include "moq-lite/log/log.hpp"
#include "velk/catalog/producer.hpp"
#include "velk/import/media-track.hpp"

#include <utility>

namespace velk {

namespace {

// Splits Annex B bytes into NAL units and gathers units into frames for one video track.
// annexb_next_nal checks the front with annexb_start_code, finds the unit's end with
// annexb_find_start_code, and keeps its place in the iterator. In AnnexbVideoTrack, append
// collects units in pending_ and flush_frame writes them as one frame, which needs a track from
// start_track. The flags picture_ and keyframe_ are read and cleared here.
constexpr uint8_t video_priority = 2;

// One shared chunk before every unit of a frame.
const moq_lite::Bytes &start_code_chunk()
{
	static const moq_lite::Bytes chunk(std::vector<uint8_t>{0, 0, 0, 1});
	return chunk;
}

} // namespace

ImportResult<std::optional<size_t>> annexb_start_code(std::span<const uint8_t> b)
{
	// Up to two bytes give no verdict, even when they are already nonzero.
	if (b.size() <= 2)
		return std::optional<size_t>();
	if (b[0] != 0 || b[1] != 0)
		return ImportError("missing Annex B start code");
	if (b[2] == 1)
		return std::optional<size_t>(3);
	if (b[2] > 1)
		return ImportError("invalid Annex B start code");
	// After 00 00 00 only a fourth byte can tell a start code from an error.
	if (b.size() == 3)
		return std::optional<size_t>();
	if (b[3] == 1)
		return std::optional<size_t>(4);
	return ImportError("missing Annex B start code");
}

std::optional<StartCode> annexb_find_start_code(std::span<const uint8_t> d)
{
	const size_t n = d.size();
	size_t i = 0;
	// Each step moves by no more than the bytes left, so n - i cannot wrap. The third byte of the
	// window decides how far it is possible to skip.
	while (n - i >= 3) {
		uint8_t third = d[i + 2];
		if (third == 1) {
			if (d[i] == 0 && d[i + 1] == 0)
				return StartCode{i, 3};
			i += 3;
		} else if (third == 0) {
			// The bytes end in this 0, so no 1 can complete a start code.
			if (n - i == 3)
				return std::nullopt;
			uint8_t fourth = d[i + 3];
			if (fourth == 0) {
				// Only one step, since the zeros may still lead to a start code: in 00 00 00 00 01
				// the next round reports offset 1 and length 4, and the first zero stays with the
				// bytes before it.
				i += 1;
			} else if (fourth == 1 && d[i + 1] == 0) {
				if (d[i] == 0)
					return StartCode{i, 4};
				// For 05 00 00 01 the code starts one byte into the window, at offset 1 with
				// length 3.
				return StartCode{i + 1, 3};
			} else {
				i += 4;
			}
		} else {
			i += 3;
		}
	}
	return std::nullopt;
}

ImportResult<std::optional<std::span<const uint8_t>>> annexb_next_nal(AnnexbNalIterator &iterator)
{
	using Unit = std::optional<std::span<const uint8_t>>;
	// Only the first call has to check the front; later calls know its length from the previous
	// search.
	if (!iterator.front) {
		auto code = annexb_start_code(iterator.rest);
		if (!code)
			return code.error();
		if (!*code)
			return Unit();
		iterator.front = **code;
	}
	std::span<const uint8_t> after = iterator.rest.subspan(*iterator.front);
	auto next = annexb_find_start_code(after);
	// front stays set here, so annexb_for_each_nal can still cut off the start code and deliver
	// the last unit.
	if (!next)
		return Unit();
	std::span<const uint8_t> unit = after.first(next->offset);
	// rest begins at the next start code itself, not behind it, and front holds the length to
	// skip.
	iterator.rest = after.subspan(next->offset);
	iterator.front = next->length;
	return Unit(unit);
}

void AnnexbVideoTrack::append(std::span<const uint8_t> unit)
{
	pending_.push_back(start_code_chunk());
	pending_.push_back(moq_lite::Bytes::copy_from(unit));
}

ImportResult<void> AnnexbVideoTrack::flush_frame(std::optional<uint64_t> timestamp)
{
	// Units without a picture stay in pending_ and go out with the next picture; this case needs
	// neither track nor timestamp.
	if (!picture_)
		return {};
	if (!track_)
		return ImportError("expected SPS before any frames");
	if (!timestamp)
		return ImportError("missing timestamp");
	Frame frame{*timestamp, keyframe_, std::exchange(pending_, {})};
	if (auto written = velk_track_write_frame(track_->producer, std::move(frame)); !written)
		return ImportError(written.error());
	keyframe_ = false;
	picture_ = false;
	return {};
}

void AnnexbVideoTrack::start_track(VideoConfig config)
{
	if (track_ && track_->config == config)
		return;
	if (track_) {
		moq_lite::log::debug(target_, "reinitializing track", moq_lite::log::field("name", track_->name));
		{
			// The inner scope releases the catalog guard before the old track is reset.
			CatalogGuard catalog = broadcast_.catalog.lock();
			catalog_section_remove(catalog->video, track_->name);
		}
		track_.reset(); // ends the old track, after the catalog without it is out
	}

	std::string name = broadcast_next_track_name(broadcast_, "video");
	moq_lite::log::debug(target_, "starting track", moq_lite::log::field("name", name),
			     moq_lite::log::field("config", config.debug()));
	{
		CatalogGuard catalog = broadcast_.catalog.lock();
		catalog_section_insert(*catalog, name, config);
		catalog->video->priority = video_priority;
	}
	auto [producer, consumer] = moq_lite::Track{name, video_priority}.produce();
	broadcast_.producer.insert_track(consumer);
	track_.emplace(Track{MediaTrackProducer(std::move(producer)), std::move(name), std::move(config)});
	// Lets go of the catalog hold taken in the constructor; for later tracks it is already empty
	// and this does nothing.
	until_first_rendition_.reset();
}

void AnnexbVideoTrack::end_track()
{
	if (!track_)
		return;
	// track_ is emptied before the track is ended, so a second call, such as the destructor's,
	// returns at the top.
	Track old = std::move(*track_);
	track_.reset();
	end_media_track(broadcast_, target_, CatalogSection::Video, old.name, std::move(old.producer));
}

} // namespace velk
