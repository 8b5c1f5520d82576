// Writing a group's frames to its stream as their chunks arrive: each frame's prefix leaves with
// its first bytes, and the writer follows the group's send priority while it waits.
#pragma once

#include "moq-lite/coding/message.hpp"
#include "moq-lite/stream/writer.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/model/group.hpp"
#include "moq-lite/publish/group-window.hpp"
#include "moq-lite/result.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/task.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace moq_lite {

// A rank that never changes, for groups sent with one fixed priority.
struct FixedRank {
	struct Never : BranchAwaitable<Never> {
		using Output = uint8_t;
		std::optional<uint8_t> poll() { return std::nullopt; }
		void subscribe(detail::TaskRoot &) {}
		void unsubscribe() {}
	};
	Never changed() { return {}; }
};

// Until the previous group's writer has written its first frame or gone; Cancel once the stream
// is closed meanwhile.
inline Task<Result<void>> wait_for_previous_start(Writer &writer, GroupStream &slot)
{
	if (!slot.in_one_order || !slot.previous_started)
		co_return Result<void>();
	auto closed = writer.closed();
	auto previous = slot.previous_started.recv();
	auto selected = co_await select(Order::Fixed, closed, previous);
	if (selected.index() == 0)
		co_return Error::Cancel;
	slot.previous_started = OneshotReceiver<>();
	co_return Result<void>();
}

// A message of the group's header: over a connection that carries every stream in one order it
// waits to leave with the first frame, elsewhere it leaves at once.
template <EncodableMessage M> Task<Result<void>> write_group_header(Writer &writer, const GroupStream &slot, M message)
{
	if (!slot.in_one_order)
		co_return co_await writer.encode(message);
	writer.stage(message);
	co_return Result<void>();
}

// Writes every frame of the group, until the group ends (success) or the stream is closed
// (Cancel), counting in the slot the frames handed whole to the stream and letting the next
// group's writer start after the first. `prefix(frame)` is the message that goes in front of each
// frame, after what the writer has staged (the group's header) for the first; a non-empty
// `trace_target` traces each frame. The stream is left for the caller to finish.
template <class Rank, class Prefix>
Task<Result<void>> write_frames(Writer &writer, GroupConsumer &group, Rank &rank, Prefix prefix,
				std::string_view trace_target, GroupStream &slot)
{
	for (;;) {
		auto closed = writer.closed();
		auto next_frame = group.next_frame();
		auto changed = rank.changed();
		auto selected = co_await select(Order::Fixed, closed, next_frame, changed);
		if (selected.index() == 0)
			co_return Error::Cancel;
		if (selected.index() == 2) {
			writer.set_priority(selected.template get<2>());
			continue;
		}
		auto next = std::move(selected.template get<1>());
		if (!next)
			co_return std::move(next).error();
		if (!*next) {
			Result<void> flushed = co_await wait_for_previous_start(writer, slot);
			// The next writer runs only once this one waits, after its bytes are handed over.
			slot.started = OneshotSender<>();
			if (flushed && writer.has_staged())
				flushed = co_await writer.flush_staged();
			co_return flushed;
		}
		FrameConsumer frame = std::move(**next);
		const uint64_t size = frame.size();
		if (!trace_target.empty())
			log::trace(trace_target, "writing frame", log::field("size", size));
		// The prefix waits for the first bytes, so that both leave in one packet: a prefix sent
		// alone costs the peer a datagram of its own for every frame.
		bool prefix_written = false;
		for (;;) {
			auto stream_closed = writer.closed();
			auto read_chunk = frame.read_chunk();
			auto rank_changed = rank.changed();
			auto got = co_await select(Order::Fixed, stream_closed, read_chunk, rank_changed);
			if (got.index() == 0)
				co_return Error::Cancel;
			if (got.index() == 2) {
				writer.set_priority(got.template get<2>());
				continue;
			}
			auto chunk = std::move(got.template get<1>());
			if (!chunk)
				co_return std::move(chunk).error();
			if (!prefix_written) {
				if (auto turn = co_await wait_for_previous_start(writer, slot); !turn)
					co_return turn;
				// A writer held up by its peer's flow control holds up no other group.
				slot.started = OneshotSender<>();
				auto written = co_await writer.encode(prefix(frame));
				if (!written)
					co_return written;
				prefix_written = true;
			}
			if (!*chunk)
				break;
			auto sent = co_await writer.write(std::move(**chunk));
			if (!sent)
				co_return sent;
		}
		slot.frames_written++;
		if (!trace_target.empty())
			log::trace(trace_target, "wrote frame", log::field("size", size));
	}
}

} // namespace moq_lite
