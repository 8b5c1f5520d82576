// The reader of one subscribed media track: groups back into frames, jumping ahead to a newer group
// when the current one falls behind by more than the maximum latency.
//
// Every wait is readiness-based: reading a group's next frame is a poll that keeps a partly
// received frame in its group, so a wait that ends on another event loses nothing.
#include "velk/model/track-consumer.hpp"

#include <algorithm>
#include <deque>
#include <list>

#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/select.hpp"

namespace velk {

namespace {

constexpr std::string_view track_target = "velk::model::track";
constexpr uint64_t track_time_limit = uint64_t(1) << 62;

// Steps a group's network read as far as it can go without waiting.
std::optional<GroupRead> poll_network(MediaGroupConsumer &group)
{
	auto whole = poll_whole_frame(group.group, group.partial);
	if (!whole)
		return std::nullopt;
	if (!whole->ok())
		return GroupRead(Error(std::move(*whole).error()));
	if (!whole->value())
		return GroupRead(GroupEnd{});

	std::vector<moq_lite::Bytes> chunks = std::move(*whole->value());
	auto timestamp = decode_frame_header(chunks);
	if (!timestamp)
		return GroupRead(std::move(timestamp).error());

	Frame frame{*timestamp, group.frames_read == 0, std::move(chunks)};
	group.frames_read++;
	group.largest_timestamp = std::max(group.largest_timestamp.value_or(0), frame.timestamp);
	return GroupRead(std::move(frame));
}

// The registration that wakes a task when a group's network read can go on.
class NetworkWait {
      public:
	explicit NetworkWait(MediaGroupConsumer &group) : group_(&group) {}

	void subscribe(moq_lite::detail::TaskRoot &root) { wait_.subscribe(group_->group, group_->partial, root); }
	void unsubscribe() { wait_.unsubscribe(); }
	bool follow() { return wait_.follow(group_->group, group_->partial); }

      private:
	MediaGroupConsumer *group_;
	WholeFrameWait wait_;
};

// The next frame of one group: what the look-ahead queued, then the network.
class GroupFrame : public moq_lite::BranchAwaitable<GroupFrame> {
      public:
	using Output = GroupRead;
	explicit GroupFrame(MediaGroupConsumer *group) : group_(group) {}
	GroupFrame(GroupFrame &&other) noexcept : group_(other.group_) {}

	std::optional<GroupRead> poll()
	{
		if (!group_->queued_frames.empty()) {
			Frame frame = std::move(group_->queued_frames.front());
			group_->queued_frames.pop_front();
			return GroupRead(std::move(frame));
		}
		for (;;) {
			auto read = poll_network(*group_);
			if (read || !wait_ || !wait_->follow())
				return read;
		}
	}
	void subscribe(moq_lite::detail::TaskRoot &root) { wait_.emplace(*group_).subscribe(root); }
	void unsubscribe()
	{
		if (wait_)
			wait_->unsubscribe();
		wait_.reset();
	}

      private:
	MediaGroupConsumer *group_;
	std::optional<NetworkWait> wait_;
};

struct LookAheadDone {
	size_t index;
	uint64_t largest_timestamp;
};

// Reads ahead in every pending group until one holds a frame at or past the cutoff. A group that
// ends or fails first takes no further part in this wait.
class LookAhead {
      public:
	using Output = LookAheadDone;
	LookAhead(std::deque<MediaGroupConsumer> *pending, uint64_t cutoff)
	    : pending_(pending), cutoff_(cutoff), stalled_(pending->size(), false)
	{
	}
	LookAhead(LookAhead &&other) noexcept
	    : pending_(other.pending_), cutoff_(other.cutoff_), stalled_(std::move(other.stalled_))
	{
	}

	bool takes_part() const { return !pending_->empty(); }

	std::optional<LookAheadDone> poll()
	{
		for (;;) {
			if (auto done = poll_groups())
				return done;
			bool moved = false;
			for (auto &wait : waits_)
				moved = wait.follow() || moved;
			if (!moved)
				return std::nullopt;
		}
	}

	void subscribe(moq_lite::detail::TaskRoot &root)
	{
		for (size_t i = 0; i < pending_->size(); i++)
			if (!stalled_[i])
				waits_.emplace_back((*pending_)[i]).subscribe(root);
	}
	void unsubscribe()
	{
		for (auto &wait : waits_)
			wait.unsubscribe();
		waits_.clear();
	}

      private:
	std::optional<LookAheadDone> poll_groups()
	{
		for (size_t i = 0; i < pending_->size(); i++) {
			MediaGroupConsumer &group = (*pending_)[i];
			while (!stalled_[i]) {
				if (group.largest_timestamp && *group.largest_timestamp >= cutoff_)
					return LookAheadDone{i, *group.largest_timestamp};
				auto read = poll_network(group);
				if (!read)
					break;
				if (auto *frame = std::get_if<Frame>(&*read))
					group.queued_frames.push_back(std::move(*frame));
				else
					stalled_[i] = true;
			}
		}
		return std::nullopt;
	}

	std::deque<MediaGroupConsumer> *pending_;
	uint64_t cutoff_;
	std::vector<bool> stalled_;
	// A list: registrations never move, and nothing is allocated while there is no group to wait on
	// (the look-ahead is made for every frame read).
	std::list<NetworkWait> waits_;
};

Result<uint64_t> cutoff_of(const MediaTrackConsumer &consumer)
{
	unsigned __int128 latency = static_cast<unsigned __int128>(consumer.max_latency.seconds) * 1000000 +
				    consumer.max_latency.nanoseconds / 1000;
	if (latency >= track_time_limit)
		return Error(moq_lite::TimeOverflow{});
	unsigned __int128 cutoff = consumer.last_timestamp + latency;
	if (cutoff >= track_time_limit)
		return Error(moq_lite::TimeOverflow{});
	return static_cast<uint64_t>(cutoff);
}

void take_next_pending(MediaTrackConsumer &consumer)
{
	consumer.current.reset();
	if (consumer.pending.empty())
		return;
	consumer.current.emplace(std::move(consumer.pending.front()));
	consumer.pending.pop_front();
}

} // namespace

void media_track_add_group(MediaTrackConsumer &consumer, moq_lite::GroupConsumer group)
{
	if (!consumer.current) {
		consumer.current.emplace(std::move(group));
		return;
	}
	uint64_t sequence = group.sequence();
	uint64_t current = consumer.current->group.sequence();
	if (sequence < current) {
		moq_lite::log::debug(track_target, "skipping old group", moq_lite::log::field("old", sequence),
				     moq_lite::log::field("current", current));
		return;
	}
	auto place = std::upper_bound(
		consumer.pending.begin(), consumer.pending.end(), sequence,
		[](uint64_t value, const MediaGroupConsumer &pending) { return value < pending.group.sequence(); });
	consumer.pending.emplace(place, std::move(group));
}

namespace {

void overtake(MediaTrackConsumer &consumer, const LookAheadDone &done)
{
	if (consumer.current) {
		std::string buffer = to_string(consumer.max_latency);
		moq_lite::log::debug(
			track_target, "skipping slow group", moq_lite::log::field("old", consumer.last_timestamp),
			moq_lite::log::field("new", done.largest_timestamp), moq_lite::log::field("buffer", buffer));
		consumer.current.reset();
	}
	if (done.index > 0) {
		consumer.pending.erase(consumer.pending.begin(),
				       consumer.pending.begin() + static_cast<std::ptrdiff_t>(done.index));
		moq_lite::log::debug(track_target, "skipping additional groups",
				     moq_lite::log::field("count", done.index));
	}
	take_next_pending(consumer);
}

} // namespace

Latency Latency::from_milliseconds(uint64_t milliseconds)
{
	return Latency{milliseconds / 1000, static_cast<uint32_t>(milliseconds % 1000) * 1000000};
}

std::string to_string(const Latency &latency)
{
	unsigned __int128 micros =
		static_cast<unsigned __int128>(latency.seconds) * 1000000 + latency.nanoseconds / 1000;
	auto text = [](unsigned __int128 value) {
		std::string digits;
		do {
			digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
			value /= 10;
		} while (value > 0);
		return digits;
	};
	if (micros % 1000000 == 0)
		return text(micros / 1000000) + "s";
	if (micros % 1000 == 0)
		return text(micros / 1000) + "ms";
	return text(micros) + "\xC2\xB5s";
}

moq_lite::Task<GroupRead> velk_group_read_frame(MediaGroupConsumer &group)
{
	GroupRead read = co_await GroupFrame(&group);
	co_return read;
}

moq_lite::Task<Result<std::optional<Frame>>> velk_track_read_frame(MediaTrackConsumer &consumer)
{
	for (;;) {
		auto cutoff = cutoff_of(consumer);
		if (!cutoff)
			co_return std::move(cutoff).error();

		auto selected = co_await moq_lite::select(
			moq_lite::Order::Fixed,
			moq_lite::when(consumer.current.has_value(),
				       GroupFrame(consumer.current ? &*consumer.current : nullptr)),
			moq_lite::when(!consumer.subscription_ended, consumer.subscription.next_group()),
			LookAhead(&consumer.pending, *cutoff));

		switch (selected.index()) {
		case 0: {
			GroupRead &read = selected.template get<0>();
			if (auto *frame = std::get_if<Frame>(&read)) {
				moq_lite::log::trace(track_target, "read frame", moq_lite::log::field("frame", *frame));
				consumer.last_timestamp = frame->timestamp;
				co_return std::optional<Frame>(std::move(*frame));
			}
			// The end or an error of the current group only moves the reader on.
			take_next_pending(consumer);
			break;
		}
		case 1: {
			auto &next = selected.template get<1>();
			if (!next.ok())
				co_return Error(std::move(next).error());
			if (!next.value())
				consumer.subscription_ended = true;
			else
				media_track_add_group(consumer, std::move(*next.value()));
			break;
		}
		case 2:
			overtake(consumer, selected.template get<2>());
			break;
		default:
			// Nothing can happen any more: no group left and the track has ended.
			co_return std::optional<Frame>();
		}
	}
}

} // namespace velk
