// The reader of one subscribed media track: groups back into frames, jumping ahead to a newer group
// when the current one falls behind by more than the maximum latency.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "moq-lite/model/group.hpp"
#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/task.hpp"
#include "velk/error.hpp"
#include "velk/model/frame.hpp"
#include "velk/model/whole-frame.hpp"

namespace velk {

struct MediaGroupConsumer {
	explicit MediaGroupConsumer(moq_lite::GroupConsumer group) : group(std::move(group)) {}

	moq_lite::GroupConsumer group;
	uint64_t frames_read = 0;
	std::optional<uint64_t> largest_timestamp;
	std::deque<Frame> queued_frames;

	// A frame whose chunks are still arriving, kept when a wait ends before it is complete.
	PartialFrame partial;
};

// The outcome of one read from a group: a frame, the end of the group, or its error.
struct GroupEnd {};
using GroupRead = std::variant<Frame, GroupEnd, Error>;

// A duration of whole seconds and nanoseconds.
struct Latency {
	uint64_t seconds = 0;
	uint32_t nanoseconds = 0;

	static Latency from_milliseconds(uint64_t milliseconds);
};

// "2s", "500ms" or "250µs".
std::string to_string(const Latency &latency);

struct MediaTrackConsumer {
	MediaTrackConsumer(moq_lite::TrackConsumer subscription, uint64_t max_latency_ms)
	    : subscription(std::move(subscription)), max_latency(Latency::from_milliseconds(max_latency_ms))
	{
	}

	moq_lite::TrackConsumer subscription;
	std::optional<MediaGroupConsumer> current;
	std::deque<MediaGroupConsumer> pending; // ascending sequence
	Latency max_latency;
	uint64_t last_timestamp = 0;
	bool subscription_ended = false;
};

// The next frame: nothing once the track has ended and every group was read or skipped.
moq_lite::Task<Result<std::optional<Frame>>> velk_track_read_frame(MediaTrackConsumer &consumer);

// Places a group that the subscription delivered: current when there is none, dropped when older
// than the current one, else among the pending groups in sequence order.
void media_track_add_group(MediaTrackConsumer &consumer, moq_lite::GroupConsumer group);

// The next frame of one group: queued frames first, then the network.
moq_lite::Task<GroupRead> velk_group_read_frame(MediaGroupConsumer &group);

} // namespace velk
