// Tracks: opening groups in order or by the peer's sequence, the outcome, and the readers' turn
// through the newest groups, or their skip to the newest.
#include "moq-lite/model/track.hpp"

#include "moq-lite/panic.hpp"

#include <algorithm>

namespace moq_lite {

void TrackState::keep(GroupConsumer group, Clock::time_point now)
{
	// Held for a reader that has begun reading the track, until a reader passes it: a group nobody
	// reads is still unused once replaced, and one a reader passed once that reader is done.
	const uint64_t passed_end = handed_out_end.load(std::memory_order_acquire);
	for (Kept &kept : recent)
		if (kept.group.sequence() < passed_end)
			kept.held = GroupConsumer();
	recent.push_back(Kept{group.uncounted(), now, passed_end ? group : GroupConsumer()});
	while (recent.size() > max_kept_groups || (recent.size() > kept_groups && now - recent.front().at > kept_age))
		recent.pop_front();
	latest = std::move(group);
}

std::pair<TrackProducer, TrackConsumer> Track::produce() const
{
	auto [writer, reader] = make_cell<TrackState>();
	return {TrackProducer(*this, std::move(writer)), TrackConsumer(*this, std::move(reader))};
}

TrackConsumer TrackProducer::consume() const
{
	invariant(static_cast<bool>(cell_), "consume on a released track producer");
	return TrackConsumer(track_, cell_.subscribe());
}

GroupProducer TrackProducer::append_group()
{
	invariant(static_cast<bool>(cell_), "append_group on a released track producer");
	auto [writer, reader] = make_cell<GroupState>();
	uint64_t sequence = 0;
	// The binding is named in the capture: clang 14 captures none implicitly.
	cell_.modify([&, &reader = reader](TrackState &state) {
		invariant(!state.closed, "append_group on a closed track");
		sequence = state.latest ? state.latest->sequence() + 1 : 0;
		state.keep(GroupConsumer(std::move(reader), sequence), TrackState::Clock::now());
	});
	return GroupProducer(std::move(writer), sequence, track_.max_frame_size);
}

std::optional<GroupProducer> TrackProducer::create_group(uint64_t sequence)
{
	invariant(static_cast<bool>(cell_), "create_group on a released track producer");
	auto [writer, reader] = make_cell<GroupState>();
	// The binding is named in the capture: clang 14 captures none implicitly.
	const bool accepted = cell_.modify_if([&, &reader = reader](TrackState &state) {
		// A closed track refuses like a stale sequence does: readers see no change.
		if (state.closed || (state.latest && state.latest->sequence() >= sequence))
			return false;
		state.keep(GroupConsumer(std::move(reader), sequence), TrackState::Clock::now());
		return true;
	});
	if (!accepted)
		return std::nullopt;
	return GroupProducer(std::move(writer), sequence, track_.max_frame_size);
}

void TrackProducer::finish()
{
	close_state(cell_, Outcome(), "closing a released track producer");
}

void TrackProducer::abort(Error error)
{
	close_state(cell_, Outcome(std::move(error)), "closing a released track producer");
}

namespace detail {

std::optional<Result<std::optional<GroupConsumer>>> NextGroupLook::operator()(const TrackState &state) const
{
	using Next = Result<std::optional<GroupConsumer>>;
	// The outcome comes first: a group that arrived just before the end is not delivered.
	if (state.closed) {
		if (!state.closed->ok())
			return Next(failure(state.closed->error()));
		return Next(std::optional<GroupConsumer>());
	}
	if (!state.latest || (track->prev_ && state.latest->sequence() <= *track->prev_))
		return std::nullopt;
	// The group after the last one returned, while the track still holds it; else the newest. A
	// reader whose last group is still among the kept ones has not fallen behind: it gets the next
	// kept group across a sequence the track never had (one that arrived after a newer one and was
	// refused, or one the peer left out), losing nothing else.
	const GroupConsumer *next = &*state.latest;
	if (track->prev_) {
		auto after = std::find_if(state.recent.begin(), state.recent.end(), [&](const TrackState::Kept &kept) {
			return kept.group.sequence() > *track->prev_;
		});
		if (after != state.recent.end() && (after->group.sequence() == *track->prev_ + 1 ||
						    state.recent.front().group.sequence() <= *track->prev_))
			next = &after->group;
	}
	track->prev_ = next->sequence();
	uint64_t handed_out_end = state.handed_out_end.load(std::memory_order_relaxed);
	while (handed_out_end <= next->sequence() &&
	       !state.handed_out_end.compare_exchange_weak(handed_out_end, next->sequence() + 1,
							   std::memory_order_acq_rel))
		;
	return Next(std::optional<GroupConsumer>(*next));
}

} // namespace detail

} // namespace moq_lite
