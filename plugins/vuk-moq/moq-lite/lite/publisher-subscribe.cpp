// The publisher's side of a subscription: the answer on the subscribe stream, then the track's
// groups, each on a unidirectional stream of its own ranked by the session's priority queue.
#include "moq-lite/lite/publisher.hpp"

#include "moq-lite/log/debug-text.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/panic.hpp"
#include "moq-lite/runtime/race.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <utility>

namespace moq_lite::lite {

namespace {

constexpr std::string_view target = log::targets::lite_publisher;

// Lets the group loop reset a group stream the moment it drops the group's writer, while the
// writer's task, which owns the Writer, is still unwinding.
class SharedSendStream final : public SendStream {
      public:
	explicit SharedSendStream(std::shared_ptr<SendStream> inner) : inner_(std::move(inner)) {}

	std::optional<TransportResult<size_t>> poll_write(std::span<const uint8_t> bytes) override
	{
		return inner_->poll_write(bytes);
	}
	void set_priority(uint8_t priority) override { inner_->set_priority(priority); }
	TransportResult<void> finish() override { return inner_->finish(); }
	void reset(uint32_t code) override { inner_->reset(code); }
	std::optional<TransportResult<void>> poll_closed() override { return inner_->poll_closed(); }
	WaitList &changes() override { return inner_->changes(); }

      private:
	std::shared_ptr<SendStream> inner_;
};

// Where a group's writer puts its stream once it has opened it.
struct GroupStream {
	std::shared_ptr<SendStream> stream;
};

Task<Result<void>> write_frames(Writer &writer, GroupConsumer &group, PriorityHandle &priority)
{
	for (;;) {
		auto closed = writer.closed();
		auto next_frame = group.next_frame();
		auto changed = priority.changed();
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
		if (!*next)
			co_return Result<void>();
		FrameConsumer frame = std::move(**next);
		const uint64_t size = frame.size();
		log::trace(target, "writing frame", log::field("size", size));
		// The size waits for the first bytes, so that both leave in one packet: a size sent alone
		// costs the peer a datagram of its own for every frame.
		bool size_written = false;
		for (;;) {
			auto stream_closed = writer.closed();
			auto read_chunk = frame.read_chunk();
			auto rank = priority.changed();
			auto got = co_await select(Order::Fixed, stream_closed, read_chunk, rank);
			if (got.index() == 0)
				co_return Error::Cancel;
			if (got.index() == 2) {
				writer.set_priority(got.template get<2>());
				continue;
			}
			auto chunk = std::move(got.template get<1>());
			if (!chunk)
				co_return std::move(chunk).error();
			if (!size_written) {
				auto prefix = co_await writer.encode(size);
				if (!prefix)
					co_return prefix;
				size_written = true;
			}
			if (!*chunk)
				break;
			auto sent = co_await writer.write(std::move(**chunk));
			if (!sent)
				co_return sent;
		}
		log::trace(target, "wrote frame", log::field("size", size));
	}
}

Task<Result<void>> write_group(std::shared_ptr<Session> session, uint64_t id, uint64_t sequence, GroupConsumer group,
			       PriorityHandle priority, std::shared_ptr<GroupStream> slot, uint64_t version)
{
	auto opened = co_await session->open_uni();
	if (!opened)
		co_return std::move(opened).error();
	slot->stream = std::shared_ptr<SendStream>(std::move(*opened));
	Writer writer(std::make_unique<SharedSendStream>(slot->stream), version);
	writer.set_priority(priority.current());
	auto type = co_await writer.encode(UniStreamType::Group);
	if (!type)
		co_return type;
	const GroupHeader group_header{id, sequence};
	auto header = co_await writer.encode(group_header);
	if (!header)
		co_return header;
	auto frames = co_await write_frames(writer, group, priority);
	if (!frames)
		co_return frames;
	auto finished = writer.finish();
	if (!finished)
		co_return finished;
	auto closed = co_await writer.closed();
	if (!closed)
		co_return closed;
	log::debug(target, "finished group", log::field("sequence", sequence));
	co_return Result<void>();
}

// A group writer in flight. Dropping it resets its stream with 0 at once (a finished stream is
// not affected) and cancels its task.
struct GroupSlot {
	ChildTask<Result<void>> writer;
	std::shared_ptr<GroupStream> stream;
	uint64_t sequence = 0;

	GroupSlot() = default;
	GroupSlot(ChildTask<Result<void>> writer, std::shared_ptr<GroupStream> stream, uint64_t sequence)
	    : writer(std::move(writer)), stream(std::move(stream)), sequence(sequence)
	{
	}
	GroupSlot(GroupSlot &&) noexcept = default;
	GroupSlot &operator=(GroupSlot &&other) noexcept
	{
		if (this != &other) {
			drop();
			writer = std::move(other.writer);
			stream = std::move(other.stream);
			sequence = other.sequence;
		}
		return *this;
	}
	~GroupSlot() { drop(); }

	explicit operator bool() const { return static_cast<bool>(writer); }

	void drop()
	{
		if (writer && !writer.finished() && stream && stream->stream)
			stream->stream->reset(to_code(Error::Cancel));
		writer = ChildTask<Result<void>>();
		stream.reset();
	}
};

bool is_quiet_end(const Error &error)
{
	return error == Error::Cancel || error.kind() == Error::Kind::Transport;
}

} // namespace

Task<Result<void>> Publisher::serve_groups(TrackConsumer &track, uint64_t id, uint8_t priority,
					   std::shared_ptr<Session> session, PriorityQueue queue)
{
	const std::string track_name = escaped(track.track().name);
	GroupSlot old_group;
	GroupSlot latest;
	bool track_finished = false;
	for (;;) {
		if (track_finished && !old_group && !latest)
			co_return Result<void>();
		auto selected = co_await select(Order::Fixed, when(!track_finished, track.next_group()),
						when(static_cast<bool>(old_group), old_group.writer.done()),
						when(static_cast<bool>(latest), latest.writer.done()));
		switch (selected.index()) {
		case 0: {
			auto next = std::move(selected.template get<0>());
			if (!next)
				co_return std::move(next).error();
			if (!*next) {
				track_finished = true;
				break;
			}
			GroupConsumer group = std::move(**next);
			const uint64_t sequence = group.sequence();
			const uint64_t latest_sequence = latest ? latest.sequence : 0;
			log::debug(target, "serving group", log::field("subscribe", id),
				   log::field("track", track_name), log::field("sequence", sequence),
				   log::field("latest", latest_sequence));
			PriorityHandle handle = queue.insert(priority, sequence);
			if (old_group) {
				log::debug(target, "aborting group", log::field("subscribe", id),
					   log::field("track", track_name), log::field("old", old_group.sequence),
					   log::field("latest", latest_sequence));
				old_group.drop();
			}
			invariant(!old_group, "assertion failed: old_group.is_none()");
			old_group = std::move(latest);
			auto stream = std::make_shared<GroupStream>();
			const uint64_t version = 0; // the group stream carries no versioned message
			latest = GroupSlot(spawn_child(write_group(session, id, sequence, std::move(group),
								   std::move(handle), stream, version)),
					   stream, sequence);
			break;
		}
		case 1:
			old_group = GroupSlot();
			break;
		case 2:
			latest = std::move(old_group);
			old_group = GroupSlot();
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
		result = Error::NotFound;
	} else {
		track = broadcast->subscribe_track(Track{subscribe.track, subscribe.priority});
		const SubscribeOk ok{track.track().priority};
		auto answered = co_await stream.writer.encode(ok);
		if (!answered) {
			result = std::move(answered);
		} else {
			auto raced =
				co_await race(Order::Random,
					      serve_groups(track, id, track.track().priority, self.session, self.queue),
					      stream.reader.closed());
			result = raced.index() == 0 ? std::move(raced.template get<0>())
						    : std::move(raced.template get<1>());
			if (result.ok()) {
				result = stream.writer.finish();
				if (result.ok())
					result = co_await stream.writer.closed();
			}
		}
	}

	if (result.ok()) {
		log::info(target, "subscribed complete", log::field("id", id), log::field("broadcast", full_broadcast),
			  log::field("track", track_name));
	} else {
		if (is_quiet_end(result.error()))
			log::info(target, "subscribed cancelled", log::field("id", id),
				  log::field("broadcast", full_broadcast), log::field("track", track_name));
		else
			log::warn(target, "subscribed error", log::field("id", id),
				  log::field("broadcast", full_broadcast), log::field("track", track_name),
				  log::field("err", escaped(to_string(result.error()))));
		stream.writer.abort(result.error());
	}
}

} // namespace moq_lite::lite
