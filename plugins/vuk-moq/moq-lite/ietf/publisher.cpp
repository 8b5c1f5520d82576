// The publishing half: announcements, the answers to Subscribe, Unsubscribe and Fetch, and the
// subscription tasks with their subgroup streams.
#include "moq-lite/ietf/publisher.hpp"

#include "moq-lite/stream/writer.hpp"
#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/ietf/stream-coding.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/model/origin.hpp"
#include "moq-lite/publish/frame-pump.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <utility>

namespace moq_lite::ietf {

namespace {

// A publish origin that never announces anything.
OriginConsumer empty_origin()
{
	// Only the consumer leaves this function. A structured binding is not moved implicitly on
	// return, hence the explicit std::move.
	auto [producer, consumer] = origin_new_pair();
	return std::move(consumer);
}

} // namespace

// The origin consumer and the subscription table sit behind shared pointers, so copies of a
// Publisher, such as those held by the announce loop and the control reader, work on the same
// state.
Publisher::Publisher(Control control, std::shared_ptr<moq_lite::Session> session, std::optional<OriginConsumer> origin)
    : control_(std::move(control)), session_(std::move(session)),
      origin_(std::make_shared<OriginConsumer>(origin ? std::move(*origin) : empty_origin())),
      subscriptions_(std::make_shared<Subscriptions>())
{
}

size_t Publisher::subscription_count() const
{
	// Serving tasks remove their own entries when they end, so even reading the size needs the
	// lock.
	std::lock_guard guard(subscriptions_->lock);
	return subscriptions_->entries.size();
}

// Takes the publisher by value so that the coroutine frame owns its copy, whatever becomes of the
// caller's object.
Task<Result<void>> Publisher::run(Publisher self)
{
	for (;;) {
		auto announcement = co_await self.origin_->announced();
		if (!announcement)
			co_return Result<void>();
		// The joined path is for the log only; the messages below carry announcement->path,
		// without the origin's root.
		const std::string broadcast = escaped(path_join(self.origin_->root(), announcement->path).text());
		// An announcement with a broadcast is a new one; without, the path has gone away.
		if (announcement->broadcast) {
			log::debug(log::targets::ietf_publisher, "announce", log::field("broadcast", broadcast));
			// Taking a request id is awaited, and later changes of the origin queue up behind that
			// wait. Withdrawals need no id and skip it.
			auto id = co_await self.control_.next_request_id();
			if (!id)
				co_return std::move(id).error();
			auto sent = keep_session(self.control_.send(PublishNamespace{*id, announcement->path}));
			if (!sent)
				co_return sent;
		} else {
			log::debug(log::targets::ietf_publisher, "unannounce", log::field("broadcast", broadcast));
			auto sent = keep_session(self.control_.send(PublishNamespaceDone{announcement->path}));
			if (!sent)
				co_return sent;
		}
	}
}

Result<void> Publisher::recv_subscribe(Subscribe message)
{
	// The filter is only warned about. Whatever it says, the request goes on below and is served
	// like any other.
	if (message.filter_type == FilterType::AbsoluteStart || message.filter_type == FilterType::AbsoluteRange)
		log::warn(log::targets::ietf_publisher, "absolute subscribe not supported, ignoring",
			  log::field("msg", debug_string(message)));
	else if (message.filter_type == FilterType::NextGroup)
		log::warn(log::targets::ietf_publisher, "next group subscribe not supported, ignoring",
			  log::field("msg", debug_string(message)));

	const uint64_t request_id = message.request_id;
	log::info(log::targets::ietf_publisher, "subscribed started", log::field("id", request_id),
		  log::field("broadcast", escaped(path_join(origin_->root(), message.track_namespace).text())),
		  log::field("track", escaped(message.track_name)));

	// The lookup comes before the table is touched, so a 404 leaves no entry, and a subscription
	// already running under the same id carries on.
	auto broadcast = origin_->consume_broadcast(message.track_namespace);
	if (!broadcast)
		return keep_session(
			control_.send(request_error<SubscribeError>(request_id, 404, "Broadcast not found")));
	TrackConsumer track = broadcast->subscribe_track(Track{message.track_name, message.subscriber_priority});
	// Only the track is needed from here on, so the broadcast handle is not held while the
	// subscription is set up.
	broadcast.reset();

	// The sender goes into the table and the receiver to the serving task. Dropping the sender, by
	// erasing or replacing its entry, is what wakes the task.
	auto [cancel_sender, cancel_receiver] = oneshot<>();
	std::optional<Subscription> replaced;
	uint64_t serial = 0;
	{
		std::lock_guard guard(subscriptions_->lock);
		// Serials tell apart subscriptions that reuse an id. If request 4 gets serial 0 and a
		// second Subscribe for 4 gets serial 1, the first task later finds 1 in the entry, not its
		// own 0, and leaves it alone.
		serial = subscriptions_->next_serial++;
		auto found = subscriptions_->entries.find(request_id);
		if (found != subscriptions_->entries.end()) {
			replaced = std::move(found->second);
			found->second = Subscription{std::move(cancel_sender), serial};
		} else {
			subscriptions_->entries.emplace(request_id, Subscription{std::move(cancel_sender), serial});
		}
	}
	// Released outside the lock: this cancels the subscription served under the id before.
	replaced.reset();

	// The second value is the track alias: the request id doubles as alias, and
	// serve_subscription_loop puts the same number in each group header. This is queued before the
	// task is spawned, so it precedes that task's PublishDone on the control stream.
	auto sent = control_.send(SubscribeOk{request_id, request_id});
	if (!sent)
		return sent;
	spawn(serve_subscription(control_, session_, subscriptions_, request_id, serial, std::move(track),
				 std::move(cancel_receiver)));
	return {};
}

Result<void> Publisher::recv_unsubscribe(uint64_t request_id)
{
	// Declared outside the locked block so that the sender is destroyed after the lock is
	// released; its destruction cancels the serving task. That task then reports PublishDone with
	// status 200, since a cancel counts as success. An unknown id, perhaps of a subscription that
	// has already ended, is no error.
	std::optional<Subscription> removed;
	{
		std::lock_guard guard(subscriptions_->lock);
		auto found = subscriptions_->entries.find(request_id);
		if (found == subscriptions_->entries.end())
			return {};
		removed = std::move(found->second);
		subscriptions_->entries.erase(found);
	}
	return {};
}

Result<void> Publisher::recv_fetch(Fetch message)
{
	// get_if gives null for the other two kinds, so a standalone fetch, an absolute join and a
	// relative join with offset 1 all get the 500 reply.
	const auto *joining = std::get_if<FetchRelativeJoining>(&message.fetch_type);
	if (!joining || joining->group_offset != 0)
		return keep_session(control_.send(request_error<FetchError>(message.request_id, 500, "not supported")));
	bool subscribed = false;
	{
		// The lock covers only the lookup; the reply is queued after its release.
		std::lock_guard guard(subscriptions_->lock);
		subscribed = subscriptions_->entries.contains(joining->subscriber_request_id);
	}
	if (!subscribed)
		return keep_session(
			control_.send(request_error<FetchError>(message.request_id, 404, "Subscribe not found")));
	// The end location is 0,0 and serve_fetch sends no objects, so an accepted fetch gets an empty
	// answer. The group being joined reaches the peer through the subscription.
	auto sent = control_.send(FetchOk{message.request_id, GroupOrder::Descending, false, Location{0, 0}});
	if (!sent)
		return sent;
	spawn(serve_fetch(session_, message.request_id));
	return {};
}

// Logging is all that happens: the announce loop does not hear of the rejection, and a later end
// of the broadcast still sends PublishNamespaceDone.
Result<void> Publisher::recv_publish_namespace_error(PublishNamespaceError message)
{
	log::warn(log::targets::ietf_publisher, "publish namespace error", log::field("msg", debug_string(message)));
	return {};
}

Result<void> Publisher::recv_publish_namespace_cancel(PublishNamespaceCancel message)
{
	log::warn(log::targets::ietf_publisher, "publish namespace cancel", log::field("msg", debug_string(message)));
	return {};
}

// Runs as a task of its own and therefore owns all it uses. It serves the groups until the loop
// ends, reports the outcome as PublishDone and last removes its table entry.
Task<void> Publisher::serve_subscription(Control control, std::shared_ptr<moq_lite::Session> session,
					 std::shared_ptr<Subscriptions> subscriptions, uint64_t request_id,
					 uint64_t serial, TrackConsumer track, OneshotReceiver<> cancel)
{
	auto outcome = co_await serve_subscription_loop(session, request_id, track, cancel);
	// Coroutine parameters would live until the frame is destroyed, so the receiver, track and
	// session are released by hand before the end is reported.
	cancel = OneshotReceiver<>();
	track = TrackConsumer();
	session.reset();

	PublishDone done;
	done.request_id = request_id;
	done.stream_count = 0;
	// A finished track and an unsubscribe both come back as success and give 200; a closed session
	// gives Error::Cancel, and so 500 with that error's text.
	if (outcome.ok()) {
		done.status_code = 200;
		done.reason_phrase = "OK";
	} else {
		done.status_code = 500;
		done.reason_phrase = to_string(outcome.error());
	}
	(void)control.send(done);

	// Outlives the guard below, so the entry is destroyed with the lock free.
	std::optional<Subscription> removed;
	{
		std::lock_guard guard(subscriptions->lock);
		auto found = subscriptions->entries.find(request_id);
		// A later Subscribe may have taken the id over; its entry is not this task's to remove.
		if (found != subscriptions->entries.end() && found->second.serial == serial) {
			removed = std::move(found->second);
			subscriptions->entries.erase(found);
		}
	}
}

// Waits on six things at once: the cancel, the session's end, the next group and the window's
// three kinds of running group. The reference parameters stay valid because serve_subscription
// awaits this coroutine while its own frame holds them.
Task<Result<void>> Publisher::serve_subscription_loop(std::shared_ptr<moq_lite::Session> &session, uint64_t request_id,
						      TrackConsumer &track, OneshotReceiver<> &cancel)
{
	const std::string track_name = escaped(track.track().name);
	const uint8_t priority = track.track().priority;
	GroupWindow window;
	bool track_finished = false;
	for (;;) {
		// The end of the track does not cut off groups still being sent; the loop goes on until
		// the window has drained.
		if (track_finished && window.empty())
			co_return Result<void>();
		auto cancelled = cancel.recv();
		auto session_closed = session->closed();
		// The case numbers below are the positions of these arguments, so a new one in the middle
		// renumbers the cases after it. Once the track has finished, its branch is switched off
		// and next_group no longer counts.
		auto selected = co_await select(Order::Fixed, cancelled, session_closed,
						when(!track_finished, track.next_group()), window.old_done(),
						window.latest_done(), window.ending_done());
		switch (selected.index()) {
		case 0:
			co_return Result<void>();
		case 1:
			// Nothing outlives the session: its end is this subscription's end too.
			co_return Error::Cancel;
		case 2: {
			auto next = std::move(selected.template get<2>());
			if (!next)
				co_return std::move(next).error();
			// An empty result means that no more groups will come, while an error ends the
			// subscription at once, whatever the window still holds.
			if (!*next) {
				track_finished = true;
				break;
			}
			GroupConsumer group = std::move(**next);
			const uint64_t sequence = group.sequence();
			// Read before window.start below, so the log shows the latest group as it was before
			// this one came in.
			const uint64_t latest_sequence = window.latest_sequence();
			log::debug(log::targets::ietf_publisher, "serving group", log::field("subscribe", request_id),
				   log::field("track", track_name), log::field("sequence", sequence),
				   log::field("latest", latest_sequence));
			GroupHeader header;
			// Must equal the alias promised in SubscribeOk, or the peer cannot match the stream to
			// its subscription.
			header.track_alias = request_id;
			header.group_id = sequence;
			header.flags.has_end = true;
			// Room is made before the new group starts, which keeps the number of groups in flight
			// bounded; the numbers returned are those of the groups given up.
			for (uint64_t old : window.make_room())
				log::debug(log::targets::ietf_publisher, "aborting group",
					   log::field("subscribe", request_id), log::field("track", track_name),
					   log::field("old", old), log::field("latest", latest_sequence));
			// Has to come before the group is moved into write_group below.
			auto stream = window.next_stream(group.uncounted());
			window.start(
				GroupSlot(spawn_child(write_group(session, header, std::move(group), priority, stream)),
					  stream, sequence));
			break;
		}
		// In this case and the next two, the finished group's result is not looked at, so a group
		// that failed does not end the subscription.
		case 3:
			window.old_ended();
			break;
		case 4:
			window.latest_ended();
			break;
		case 5:
			window.ending_ended();
			break;
		default:
			co_return Result<void>();
		}
	}
}

Task<Result<void>> Publisher::write_group(std::shared_ptr<moq_lite::Session> session, GroupHeader header,
					  GroupConsumer group, uint8_t priority, std::shared_ptr<GroupStream> slot)
{
	auto opened = co_await open_group_stream(*session, slot, draft_14);
	if (!opened)
		co_return std::move(opened).error();
	Writer writer = std::move(opened).value();
	writer.set_priority(priority);
	// The header goes out before any frame, because the receiver needs the alias and group number
	// to place the objects that follow.
	auto written = co_await write_group_header(writer, *slot, header);
	if (!written)
		co_return written;
	log::trace(log::targets::ietf_publisher, "sending group header", log::field("msg", debug_string(header)));
	FixedRank rank;
	// Taken from the group header, so that every object header agrees with what the stream
	// announced about extensions.
	const bool extensions = header.flags.has_extensions;
	auto frames = co_await write_frames(
		writer, group, rank,
		[extensions](const FrameConsumer &frame) {
			return ObjectHeader{frame.size(), extensions};
		},
		{}, *slot);
	if (!frames)
		co_return frames;
	co_return co_await finish_group_stream(writer, *slot, header.group_id, log::targets::ietf_publisher);
}

// Holds the shared session for as long as write_fetch uses it by reference. A failure is only
// logged, as the task has no one to report to.
Task<void> Publisher::serve_fetch(std::shared_ptr<moq_lite::Session> session, uint64_t request_id)
{
	auto outcome = co_await write_fetch(*session, request_id);
	if (!outcome)
		log::warn(log::targets::ietf_publisher, "error running fetch",
			  log::field("err", debug_string(outcome.error())));
}

Task<Result<void>> Publisher::write_fetch(moq_lite::Session &session, uint64_t request_id)
{
	auto opened = co_await session.open_uni();
	if (!opened)
		co_return std::move(opened).error();
	Writer writer(std::move(*opened), draft_14);
	// The stream consists of the type, then the request id, then its end, with no objects between.
	// Each step returns early on failure, so a stream whose header was cut short is not finished
	// here.
	auto type = co_await writer.encode(fetch_header_type);
	if (!type)
		co_return type;
	auto id = co_await writer.encode(request_id);
	if (!id)
		co_return id;
	auto finished = writer.finish();
	if (!finished)
		co_return finished;
	co_return co_await writer.closed();
}

} // namespace moq_lite::ietf
