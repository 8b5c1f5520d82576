// Groups: appending frames, the outcome, and the readers' frame-by-frame and whole-payload reads.
#include "moq-lite/model/group.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite {

// No limit is checked here, yet the size still counts toward the total that create_received_frame
// tests. The reading end stays in the group for consumers to copy; the writing end goes to the
// caller.
FrameProducer GroupProducer::create_frame(uint64_t size)
{
	invariant(static_cast<bool>(cell_), "create_frame on a released group producer");
	auto [writer, reader] = make_cell<FrameState>();
	// The binding is named in the capture: clang 14 captures none implicitly.
	cell_.modify([&, &reader = reader](GroupState &state) {
		invariant(!state.closed, "create_frame on a closed group");
		state.frames.push_back(FrameConsumer(std::move(reader), size));
		state.declared_bytes += size;
	});
	return FrameProducer(std::move(writer), size);
}

Result<FrameProducer> GroupProducer::create_received_frame(uint64_t size)
{
	invariant(static_cast<bool>(cell_), "create_received_frame on a released group producer");
	if (size > max_frame_size_)
		return Error::TooLarge;
	auto [writer, reader] = make_cell<FrameState>();
	const bool fits = cell_.modify_if([&](GroupState &state) {
		invariant(!state.closed, "create_received_frame on a closed group");
		// Comparing with the remainder avoids a sum that a huge size could overflow. With 60 MiB
		// declared, a 4 MiB frame still fits and one byte more is refused. Check and append share
		// one state access, so two writers cannot both take the last room.
		if (size > GroupState::max_declared_bytes - state.declared_bytes)
			return false;
		state.frames.push_back(FrameConsumer(std::move(reader), size));
		state.declared_bytes += size;
		return true;
	});
	if (!fits)
		return Error::TooLarge;
	return FrameProducer(std::move(writer), size);
}

void GroupProducer::finish()
{
	close_state(cell_, Outcome(), "closing a released group producer");
}

void GroupProducer::abort(Error error)
{
	close_state(cell_, Outcome(std::move(error)), "closing a released group producer");
}

namespace detail {

std::optional<Result<std::optional<FrameConsumer>>> NextFrameLook::operator()(const GroupState &state) const
{
	using Next = Result<std::optional<FrameConsumer>>;
	if (group->active_) {
		std::optional<FrameConsumer> resumed = std::move(group->active_);
		// A moved-from optional still counts as engaged, so without the reset the next look would
		// hand out an empty frame. The index passed this frame when it was first taken.
		group->active_.reset();
		return Next(std::move(resumed));
	}
	// Frames come before the outcome: after three frames and an abort, a reader gets all three and
	// only then the error.
	if (group->index_ < state.frames.size())
		return Next(std::optional<FrameConsumer>(state.frames[group->index_++]));
	// Nothing here means keep waiting, unlike the empty optional inside a Next below, which means
	// the end.
	if (!state.closed)
		return std::nullopt;
	if (!state.closed->ok())
		return Next(failure(state.closed->error()));
	return Next(std::optional<FrameConsumer>());
}

} // namespace detail

std::optional<GroupConsumer::ReadFrame::Output> GroupConsumer::ReadFrame::poll()
{
	if (!group_->active_) {
		if (!next_) {
			next_.emplace(group_->next_frame());
			if (root_)
				next_->subscribe(*root_);
		}
		auto next = next_->poll();
		if (!next)
			return std::nullopt;
		if (!next->ok())
			return Output(failure(std::move(*next).error()));
		if (!next->value())
			return Output(std::optional<Bytes>());
		// The frame is parked in the consumer, not in this wait, so dropping the wait midway
		// leaves it for the next call.
		group_->active_ = std::move(*next->value());
		next_->unsubscribe();
		next_.reset();
	}
	// This wait may be created after subscribe has run, so it is given the remembered root here.
	if (!payload_) {
		payload_.emplace(group_->active_->read_all());
		if (root_)
			payload_->subscribe(*root_);
	}
	auto payload = payload_->poll();
	if (!payload)
		return std::nullopt;
	// On an error the frame stays taken, so the next read reports the same error.
	payload_->unsubscribe();
	payload_.reset();
	if (!payload->ok())
		return Output(failure(std::move(*payload).error()));
	// Only a whole payload lets go of the frame and lets the next read advance.
	group_->active_.reset();
	return Output(std::optional<Bytes>(std::move(*payload).value()));
}

void GroupConsumer::ReadFrame::subscribe(detail::TaskRoot &root)
{
	root_ = &root;
	if (payload_)
		payload_->subscribe(root);
	if (next_)
		next_->subscribe(root);
}

void GroupConsumer::ReadFrame::unsubscribe()
{
	if (payload_)
		payload_->unsubscribe();
	if (next_)
		next_->unsubscribe();
	root_ = nullptr;
}

std::optional<size_t> GroupConsumer::finished_frames()
{
	return cell_.read([](const GroupState &state) -> std::optional<size_t> {
		if (!state.closed || !state.closed->ok())
			return std::nullopt;
		return state.frames.size();
	});
}

size_t GroupConsumer::frame_count()
{
	// Frames this consumer has already taken are included.
	return cell_.read([](const GroupState &state) { return state.frames.size(); });
}

} // namespace moq_lite
