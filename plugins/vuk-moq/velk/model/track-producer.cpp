// The writer of one media track: each keyframe opens a new group, the frames of its interval follow.
#include "velk/model/track-producer.hpp"

#include "moq-lite/log/log.hpp"

namespace velk {

Result<void> velk_track_write_frame(MediaTrackProducer &producer, Frame frame)
{
	moq_lite::log::trace("velk::model::track", "write frame", moq_lite::log::field("frame", frame));
	moq_lite::Bytes header = encode_frame_header(frame.timestamp);

	if (frame.keyframe) {
		// The open group ends even when the keyframe is then refused.
		if (auto group = std::exchange(producer.group, std::nullopt))
			std::move(*group).finish();
		if (producer.last_keyframe && frame.timestamp < *producer.last_keyframe)
			return Error(Error::TimestampBackwards{});
		producer.last_keyframe = frame.timestamp;
		producer.group.emplace(producer.track.append_group());
	} else if (!producer.group) {
		return Error(Error::MissingKeyframe{});
	}

	moq_lite::FrameProducer writer = producer.group->create_frame(header.size() + frame.payload_size());
	writer.write_chunk(std::move(header));
	for (auto &chunk : frame.payload)
		writer.write_chunk(std::move(chunk));
	std::move(writer).finish();
	return {};
}

} // namespace velk
