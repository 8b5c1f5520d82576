// The writer of one media track: each keyframe opens a new group, the frames of its interval follow.
#pragma once

#include <cstdint>
#include <optional>

#include "moq-lite/model/group.hpp"
#include "moq-lite/model/track.hpp"
#include "velk/error.hpp"
#include "velk/model/frame.hpp"

namespace velk {

struct MediaTrackProducer {
	explicit MediaTrackProducer(moq_lite::TrackProducer track) : track(std::move(track)) {}

	std::optional<uint64_t> last_keyframe;
	moq_lite::TrackProducer track;
	std::optional<moq_lite::GroupProducer> group;
};

// Fails with MissingKeyframe before the first keyframe, TimestampBackwards for an older keyframe.
Result<void> velk_track_write_frame(MediaTrackProducer &producer, Frame frame);

} // namespace velk
