// The two-slot window of group writers both session flavours serve subscriptions with, and the
// writers that left it to wait for their turn or their acknowledgement.
#include "moq-lite/publish/group-window.hpp"

#include "moq-lite/error.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/panic.hpp"

#include <utility>

namespace moq_lite {

namespace {

// Shares the stream between the writer and the slot that may reset it first.
// Notes in the slot whether the last write had to wait.
class SharedSendStream final : public SendStream {
      public:
	SharedSendStream(std::shared_ptr<SendStream> inner, std::shared_ptr<GroupStream> slot)
	    : inner_(std::move(inner)), slot_(std::move(slot))
	{
	}

	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		auto written = inner_->poll_write(bytes);
		slot_->blocked = !written.has_value();
		return written;
	}
	void set_priority(uint8_t priority) override { inner_->set_priority(priority); }
	TransportResult<void> finish() override { return inner_->finish(); }
	void reset(uint32_t code) override { inner_->reset(code); }
	std::optional<TransportResult<void>> poll_closed() override { return inner_->poll_closed(); }
	WaitList &changes() override { return inner_->changes(); }

      private:
	std::shared_ptr<SendStream> inner_;
	std::shared_ptr<GroupStream> slot_;
};

} // namespace

Task<Result<Writer>> open_group_stream(Session &session, std::shared_ptr<GroupStream> slot, uint64_t version)
{
	if (slot->previous_opened) {
		auto previous = co_await slot->previous_opened.recv();
		(void)previous;
		slot->previous_opened = OneshotReceiver<>();
	}
	auto opened = co_await session.open_uni();
	if (!opened)
		co_return std::move(opened).error();
	slot->stream = std::shared_ptr<SendStream>(std::move(*opened));
	slot->in_one_order = session.one_ordered_connection();
	slot->opened = OneshotSender<>();
	co_return Writer(std::make_unique<SharedSendStream>(slot->stream, slot), version);
}

Task<Result<void>> finish_group_stream(Writer &writer, GroupStream &slot, uint64_t sequence, std::string_view target)
{
	auto finished = writer.finish();
	if (!finished)
		co_return finished;
	slot.ended = true;
	auto closed = co_await writer.closed();
	if (!closed)
		co_return closed;
	log::debug(target, "finished group", log::field("sequence", sequence));
	co_return Result<void>();
}

bool GroupStream::complete()
{
	if (ended)
		return true;
	// Its task may not have run since the group finished: the next groups can come first when
	// the runtime thread is busy.
	const std::optional<size_t> frames = group.finished_frames();
	return stream && frames && *frames == frames_written;
}

bool GroupStream::waits_for_its_turn()
{
	// A group with no frame while two newer ones have begun is one its producer left behind.
	return !blocked && (!stream || group.frame_count() > 0);
}

GroupSlot::GroupSlot(ChildTask<Result<void>> writer, std::shared_ptr<GroupStream> stream, uint64_t sequence)
    : writer_(std::move(writer)), stream_(std::move(stream)), sequence_(sequence)
{
}

GroupSlot &GroupSlot::operator=(GroupSlot &&other) noexcept
{
	if (this != &other) {
		drop();
		writer_ = std::move(other.writer_);
		stream_ = std::move(other.stream_);
		sequence_ = other.sequence_;
	}
	return *this;
}

void GroupSlot::drop()
{
	if (writer_ && !writer_.finished() && stream_ && stream_->stream)
		stream_->stream->reset(to_code(Error::Cancel));
	if (stream_) {
		stream_->opened = OneshotSender<>();
		stream_->started = OneshotSender<>();
	}
	writer_ = ChildTask<Result<void>>();
	stream_.reset();
}

void GroupWindow::latest_ended()
{
	latest_ = std::move(old_);
	old_ = GroupSlot();
}

void GroupWindow::ending_ended()
{
	std::erase_if(ending_, [](const GroupSlot &slot) { return slot.finished(); });
}

void GroupWindow::set_aside_if_spared(GroupSlot &slot)
{
	if (slot && slot.spared() && !slot.finished())
		ending_.push_back(std::move(slot));
	if (slot && slot.finished())
		slot = GroupSlot();
}

std::vector<uint64_t> GroupWindow::make_room()
{
	std::vector<uint64_t> cancelled;
	set_aside_if_spared(old_);
	set_aside_if_spared(latest_);
	if (old_) {
		cancelled.push_back(old_.sequence());
		old_.drop();
	}
	invariant(!old_, "assertion failed: old_group.is_none()");
	old_ = std::move(latest_);
	ending_ended();
	while (ending_.size() > max_ending) {
		cancelled.push_back(ending_.front().sequence());
		ending_.pop_front();
	}
	return cancelled;
}

std::shared_ptr<GroupStream> GroupWindow::next_stream(GroupConsumer group)
{
	auto stream = std::make_shared<GroupStream>(std::move(group));
	auto [opened, latest_opened] = oneshot<>();
	stream->previous_opened = std::move(latest_opened_);
	stream->opened = std::move(opened);
	latest_opened_ = std::move(latest_opened);
	auto [started, latest_started] = oneshot<>();
	stream->previous_started = std::move(latest_started_);
	stream->started = std::move(started);
	latest_started_ = std::move(latest_started);
	return stream;
}

void GroupWindow::start(GroupSlot latest)
{
	latest_ = std::move(latest);
}

} // namespace moq_lite
