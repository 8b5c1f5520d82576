// Broadcasts: the named tracks announced as one unit. The producer inserts the tracks it has; a
// consumer subscribes by name, and a name the broadcast lacks becomes a new track that is queued to
// the producer as a request, so a relaying producer fetches only what somebody reads.
#pragma once

#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/cell.hpp"
#include "moq-lite/runtime/channel.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace moq_lite {

class BroadcastConsumer;

struct BroadcastState {
	std::mutex lock;
	std::map<std::string, TrackConsumer, std::less<>> published; // inserted by the producer
	std::map<std::string, TrackProducer, std::less<>> requested; // asked for, while read
};

namespace detail {

struct BroadcastProducerCore;

struct ClosedLook {
	std::optional<std::monostate> operator()(const bool &closed) const
	{
		if (closed)
			return std::monostate();
		return std::nullopt;
	}
};

} // namespace detail

class BroadcastProducer {
      public:
	using RequestedTrack = MultiReceiver<TrackProducer>::Recv;

	// A new empty broadcast.
	BroadcastProducer();
	// A new broadcast together with a first consumer of it.
	static std::pair<BroadcastProducer, BroadcastConsumer> new_pair();

	explicit operator bool() const { return static_cast<bool>(core_); }

	BroadcastConsumer consume() const;
	// True when the name had neither a published track nor a pending request; the new track wins.
	bool insert_track(const TrackConsumer &track);
	// The next track a consumer asked for that the broadcast lacked. Copies share one queue: each
	// request reaches exactly one of them.
	RequestedTrack requested_track();
	// Marks the broadcast closed; its tracks and requests stay as they are.
	void close();
	// Ready when no consumer of the broadcast is left.
	CellWriter<bool>::Unused unused() const;

      private:
	// Shared by every copy; the last copy's release empties the broadcast.
	std::shared_ptr<detail::BroadcastProducerCore> core_;
};

class BroadcastConsumer {
      public:
	class Closed : public BranchAwaitable<Closed> {
	      public:
		using Output = std::monostate;
		explicit Closed(CellReader<bool> &flag) : wait_(flag, {}) {}
		std::optional<std::monostate> poll()
		{
			if (!wait_.poll())
				return std::nullopt;
			return std::monostate();
		}
		void subscribe(detail::TaskRoot &root) { wait_.subscribe(root); }
		void unsubscribe() { wait_.unsubscribe(); }

	      private:
		CellReader<bool>::WaitFor<detail::ClosedLook> wait_;
	};

	BroadcastConsumer() = default;

	explicit operator bool() const { return static_cast<bool>(state_); }

	// The track of that name: the producer's when inserted, else the one requested for it. Never
	// fails; once no producer is left the track comes already aborted with Cancel.
	TrackConsumer subscribe_track(const Track &track);
	// Ready when the broadcast is closed or every producer copy is gone.
	Closed closed() { return Closed(closed_); }
	// Same broadcast.
	bool is_clone(const BroadcastConsumer &other) const { return closed_.same_cell(other.closed_); }

      private:
	friend class BroadcastProducer;
	BroadcastConsumer(std::shared_ptr<BroadcastState> state, CellReader<bool> closed,
			  Sender<TrackProducer> requests)
	    : state_(std::move(state)), closed_(std::move(closed)), requests_(std::move(requests))
	{
	}

	std::shared_ptr<BroadcastState> state_;
	CellReader<bool> closed_;
	Sender<TrackProducer> requests_;
};

} // namespace moq_lite
