// Tracks: opening groups in order or by the peer's sequence, the outcome, and the readers' skip to
// the newest group.
#include "moq-lite/model/track.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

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
	cell_.modify([&](TrackState &state) {
		invariant(!state.closed, "append_group on a closed track");
		sequence = state.latest ? state.latest->sequence() + 1 : 0;
		// Releases the track's hold on the previous group.
		state.latest = GroupConsumer(std::move(reader), sequence);
	});
	return GroupProducer(std::move(writer), sequence);
}

std::optional<GroupProducer> TrackProducer::create_group(uint64_t sequence)
{
	invariant(static_cast<bool>(cell_), "create_group on a released track producer");
	auto [writer, reader] = make_cell<GroupState>();
	const bool accepted = cell_.modify_if([&](TrackState &state) {
		// A closed track refuses like a stale sequence does: readers see no change.
		if (state.closed || (state.latest && state.latest->sequence() >= sequence))
			return false;
		state.latest = GroupConsumer(std::move(reader), sequence);
		return true;
	});
	if (!accepted)
		return std::nullopt;
	return GroupProducer(std::move(writer), sequence);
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
	track->prev_ = state.latest->sequence();
	return Next(std::optional<GroupConsumer>(*state.latest));
}

} // namespace detail

} // namespace moq_lite
