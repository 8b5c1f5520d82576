// Tracks: one named stream of a broadcast, carried as groups. The track keeps its newest groups;
// each reader asks for the next group newer than the last it got, and gets each kept one in turn
// while its last group is still kept, so groups that come in a burst all reach it, while a reader
// further behind, by count or by age, skips straight to the newest one.
#pragma once

#include "moq-lite/model/group.hpp"
#include "moq-lite/model/state.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace moq_lite {

class TrackProducer;
class TrackConsumer;

// A track's description, copied into every half.
struct Track {
	// Far beyond any picture or sound a stream carries, yet small enough to hold: a peer declares
	// any frame size it likes, and a frame is kept until it is whole.
	static constexpr uint64_t default_max_frame_size = uint64_t(64) << 20;

	std::string name;
	uint8_t priority = 0;
	// A larger frame ends its group with TooLarge; a reader that knows what the track carries may
	// ask for less.
	uint64_t max_frame_size = default_max_frame_size;

	// A new open track with no group: its writer and a first reader.
	std::pair<TrackProducer, TrackConsumer> produce() const;

	friend bool operator==(const Track &, const Track &) = default;
};

struct TrackState {
	using Clock = std::chrono::steady_clock;

	// Groups a burst may bring at once: a reader that the burst finds one group behind still
	// gets every one of them, however old.
	static constexpr size_t kept_groups = 8;
	// Groups of one audio frame each (21.3 ms) come 47 a second: a reader whose thread was held
	// up for less than kept_age still gets every one of them. Age, not count alone, tells a
	// reader's short stall from one that fell behind, and keeps few large groups such as video's.
	static constexpr Clock::duration kept_age = std::chrono::seconds(1);
	static constexpr size_t max_kept_groups = 64;

	struct Kept {
		GroupConsumer group; // no reader of the group
		Clock::time_point at;
		// Once a reader of the track has begun, a reader of the group until a reader has been
		// handed it or a newer one: a group replaced as the latest before that reader's thread had
		// its turn is not given up.
		GroupConsumer held;
	};

	// The newest group; never read from, readers get copies at its first frame.
	std::optional<GroupConsumer> latest;
	// The newest groups in sequence order, the latest last: kept_groups of them, and more up to
	// max_kept_groups while they are younger than kept_age.
	std::deque<Kept> recent;
	std::optional<Outcome> closed;
	// One past the newest sequence handed to a reader (0: none yet). Readers look under the shared
	// lock, so they only raise it; the writer lets go of the groups it passed.
	mutable std::atomic<uint64_t> handed_out_end{0};

	void keep(GroupConsumer group, Clock::time_point now);
};

namespace detail {

// The end of the track, its error, or the newest group when it is newer than the last returned.
struct NextGroupLook {
	TrackConsumer *track;
	std::optional<Result<std::optional<GroupConsumer>>> operator()(const TrackState &state) const;
};

} // namespace detail

class TrackProducer {
      public:
	TrackProducer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	const Track &track() const { return track_; }

	// A new reader of this track that has returned no group yet.
	TrackConsumer consume() const;
	// Opens the group after the newest one (sequence 0 on a new track); the track must be open.
	GroupProducer append_group();
	// Opens a group with the caller's sequence when it is newer than the newest group; nothing
	// otherwise, and nothing on a closed track, which stays as it is.
	std::optional<GroupProducer> create_group(uint64_t sequence);
	// This handle is given up.
	void finish();
	void abort(Error error);
	// Ready when no reader of the track is left, a broadcast's own included.
	CellWriter<TrackState>::Unused unused() const { return cell_.unused(); }

      private:
	friend struct Track;
	TrackProducer(Track track, CellWriter<TrackState> cell) : track_(std::move(track)), cell_(std::move(cell)) {}

	Track track_;
	CellWriter<TrackState> cell_;
};

class TrackConsumer {
      public:
	using NextGroup = StateWait<TrackState, detail::NextGroupLook>;

	TrackConsumer() = default;

	explicit operator bool() const { return static_cast<bool>(cell_); }
	const Track &track() const { return track_; }

	// The newest group when it is newer than the last one returned; nothing once the track finished.
	NextGroup next_group() { return NextGroup(cell_, {this}); }

      private:
	friend struct Track;
	friend class TrackProducer;
	friend struct detail::NextGroupLook;
	TrackConsumer(Track track, CellReader<TrackState> cell) : track_(std::move(track)), cell_(std::move(cell)) {}

	Track track_;
	CellReader<TrackState> cell_;
	std::optional<uint64_t> prev_; // sequence of the last group returned
};

} // namespace moq_lite
