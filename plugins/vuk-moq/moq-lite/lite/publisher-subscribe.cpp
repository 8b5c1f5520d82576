// The publisher's side of a subscription: the answer on the subscribe stream, then the track's
// groups, each on a unidirectional stream of its own ranked by the session's priority queue.
#include "moq-lite/lite/publisher.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/publish/frame-pump.hpp"
#include "moq-lite/publish/group-window.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <utility>

namespace moq_lite::lite {

namespace {

// Carries one subscription from its answer to its end. serve_subscription sends SubscribeOk and
// then races serve_groups against the peer closing its side. serve_groups takes groups from the
// track and starts a write_group child task for each, so several groups can be in flight; the
// GroupWindow holds their slots and reports through its waits which of them has ended. Every
// outcome lands in one Result, which decides whether the subscribe stream is finished or aborted.
Task<Result<void>> write_group(std::shared_ptr<Session> session, uint64_t id, uint64_t sequence, GroupConsumer group,
			       PriorityHandle priority, std::shared_ptr<GroupStream> slot)
{
	const uint64_t version = 0; // the group stream carries no versioned message
	auto opened = co_await open_group_stream(*session, slot, version);
	if (!opened)
		co_return std::move(opened).error();
	Writer writer = std::move(opened).value();
	// Set before the header is written, so the first bytes already go out with the group's rank.
	// current() is read after the stream has opened, not when the handle was inserted.
	writer.set_priority(priority.current());
	auto type = co_await write_group_header(writer, *slot, UniStreamType::Group);
	if (!type)
		co_return type;
	auto header = co_await write_group_header(writer, *slot, GroupHeader{id, sequence});
	if (!header)
		co_return header;
	auto frames = co_await write_frames(
		writer, group, priority, [](const FrameConsumer &frame) { return frame.size(); },
		log::targets::lite_publisher, *slot);
	if (!frames)
		co_return frames;
	co_return co_await finish_group_stream(writer, *slot, sequence, log::targets::lite_publisher);
}

} // namespace

Task<Result<void>> Publisher::serve_groups(TrackConsumer &track, uint64_t id, uint8_t priority,
					   std::shared_ptr<Session> session, PriorityQueue queue)
{
	const std::string track_name = escaped(track.track().name);
	GroupWindow window;
	bool track_finished = false;
	for (;;) {
		// The end of the track alone does not end the loop: groups still in the window are waited
		// for first.
		if (track_finished && window.empty())
			co_return Result<void>();
		// After the track has ended, when() takes next_group out of the selection and only the
		// waits on groups in flight remain.
		auto selected = co_await select(Order::Fixed, when(!track_finished, track.next_group()),
						window.old_done(), window.latest_done(), window.ending_done());
		switch (selected.index()) {
		case 0: {
			auto next = std::move(selected.template get<0>());
			if (!next)
				co_return std::move(next).error();
			// An error in the Result ends the serving at once, while an empty optional is the
			// clean end of the track and only sets the flag.
			if (!*next) {
				track_finished = true;
				break;
			}
			GroupConsumer group = std::move(**next);
			const uint64_t sequence = group.sequence();
			// Read before make_room and start touch the window, so both log lines show the state
			// that the new group met.
			const uint64_t latest_sequence = window.latest_sequence();
			log::debug(log::targets::lite_publisher, "serving group", log::field("subscribe", id),
				   log::field("track", track_name), log::field("sequence", sequence),
				   log::field("latest", latest_sequence));
			PriorityHandle handle = queue.insert(priority, sequence);
			for (uint64_t old : window.make_room())
				log::debug(log::targets::lite_publisher, "aborting group", log::field("subscribe", id),
					   log::field("track", track_name), log::field("old", old),
					   log::field("latest", latest_sequence));
			// The writing task and the GroupSlot share this one stream slot. The task takes the
			// group itself by move, which is why the sequence was copied out above.
			auto stream = window.next_stream(group.uncounted());
			window.start(GroupSlot(spawn_child(write_group(session, id, sequence, std::move(group),
								       std::move(handle), stream)),
					       stream, sequence));
			break;
		}
		case 1:
			window.old_ended();
			break;
		case 2:
			window.latest_ended();
			break;
		case 3:
			window.ending_ended();
			break;
		default:
			co_return Result<void>();
		}
	}
}

Task<void> Publisher::serve_subscription(Publisher self, lite::Subscribe subscribe, Stream stream,
					 std::optional<BroadcastConsumer> broadcast)
{
	const std::string full_broadcast = escaped(path_join(self.origin->root(), subscribe.broadcast).str());
	const std::string track_name = escaped(subscribe.track);
	const uint64_t id = subscribe.id;
	Result<void> result;
	TrackConsumer track;
	if (!broadcast) {
		// No SubscribeOk is sent in this case; the peer learns of it from the abort at the end.
		result = Error::NotFound;
	} else {
		track = broadcast->subscribe_track(Track{subscribe.track, subscribe.priority});
		const SubscribeOk ok{track.track().priority};
		auto answered = co_await stream.writer.encode(ok);
		if (!answered) {
			result = std::move(answered);
		} else {
			// serve_groups takes the track by reference, so the track has to live in this
			// coroutine until the race is over.
			auto raced =
				co_await race(Order::Random,
					      serve_groups(track, id, track.track().priority, self.session, self.queue),
					      stream.reader.closed());
			// Index 1 means that the peer closed its side. If that was clean, the result is ok and
			// the stream is finished just as after the last group.
			result = raced.index() == 0 ? std::move(raced.template get<0>())
						    : std::move(raced.template get<1>());
			if (result.ok()) {
				// A failure to finish, or while waiting for the close, replaces the success and
				// leads to the abort below.
				result = stream.writer.finish();
				if (result.ok())
					result = co_await stream.writer.closed();
			}
		}
	}

	if (result.ok()) {
		log::info(log::targets::lite_publisher, "subscribed complete", log::field("id", id),
			  log::field("broadcast", full_broadcast), log::field("track", track_name));
	} else {
		if (is_quiet_end(result.error()))
			log::info(log::targets::lite_publisher, "subscribed cancelled", log::field("id", id),
				  log::field("broadcast", full_broadcast), log::field("track", track_name));
		else
			log::warn(log::targets::lite_publisher, "subscribed error", log::field("id", id),
				  log::field("broadcast", full_broadcast), log::field("track", track_name),
				  log::field("err", escaped(to_string(result.error()))));
		stream.writer.abort(result.error());
	}
}

} // namespace moq_lite::lite
