// The shared-state cell with change notification: one value under a reader-writer lock, a version
// that every modification advances, and counts of writer and reader handles. Writers modify the
// value in place and wake every waiting reader; when the last writer goes the cell is writerless
// and waiting readers wake, learning that no writer is left once they have seen every modification.
// A writer can wait until no reader is left. The value goes with the last handle of either role.
// Locks are held only for the short look or change, never across a wait.
#pragma once

#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/wait-list.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>
#include <variant>

namespace moq_lite {

namespace detail {

template <class T> struct CellState {
	template <class... A> explicit CellState(A &&...arguments) : value(std::forward<A>(arguments)...) {}

	mutable std::shared_mutex lock;
	T value;
	uint64_t version = 0;    // under the lock
	bool writerless = false; // under the lock
	std::atomic<size_t> writers{1};
	std::atomic<size_t> readers{1};
	WaitList reader_waits; // modifications, and the last writer's departure
	WaitList writer_waits; // the last reader's departure
};

} // namespace detail

template <class T> class CellReader;

template <class T> class CellWriter {
      public:
	CellWriter() = default;
	CellWriter(const CellWriter &other) : state_(other.state_)
	{
		if (state_)
			state_->writers.fetch_add(1, std::memory_order_relaxed);
	}
	CellWriter(CellWriter &&other) noexcept = default;
	CellWriter &operator=(CellWriter other) noexcept
	{
		release();
		state_ = std::move(other.state_);
		return *this;
	}
	~CellWriter() { release(); }

	explicit operator bool() const { return state_ != nullptr; }

	// Drops this handle now; the last writer's release wakes the readers.
	void release()
	{
		auto state = std::move(state_);
		if (!state || state->writers.fetch_sub(1, std::memory_order_acq_rel) != 1)
			return;
		{
			std::unique_lock guard(state->lock);
			state->writerless = true;
		}
		state->reader_waits.notify_all();
	}

	// Changes the value in place, advances the version and wakes the readers; returns what the
	// change returns.
	template <class F> decltype(auto) modify(F &&change)
	{
		if constexpr (std::is_void_v<std::invoke_result_t<F, T &>>) {
			{
				std::unique_lock guard(state_->lock);
				change(state_->value);
				++state_->version;
			}
			state_->reader_waits.notify_all();
		} else {
			std::optional<std::invoke_result_t<F, T &>> result;
			{
				std::unique_lock guard(state_->lock);
				result.emplace(change(state_->value));
				++state_->version;
			}
			state_->reader_waits.notify_all();
			return std::move(*result);
		}
	}

	// The change says whether it changed anything; only then the version advances and readers wake.
	template <class F> bool modify_if(F &&change)
	{
		{
			std::unique_lock guard(state_->lock);
			if (!change(state_->value))
				return false;
			++state_->version;
		}
		state_->reader_waits.notify_all();
		return true;
	}

	void set(T value)
	{
		modify([&](T &current) { current = std::move(value); });
	}
	// Wakes the readers only when the value differs.
	bool set_if_changed(T value)
	{
		return modify_if([&](T &current) {
			if (current == value)
				return false;
			current = std::move(value);
			return true;
		});
	}

	template <class F> decltype(auto) read(F &&look) const
	{
		std::shared_lock guard(state_->lock);
		return look(std::as_const(state_->value));
	}
	uint64_t version() const
	{
		std::shared_lock guard(state_->lock);
		return state_->version;
	}
	size_t writer_count() const { return state_->writers.load(std::memory_order_acquire); }
	size_t reader_count() const { return state_->readers.load(std::memory_order_acquire); }
	bool same_cell(const CellWriter &other) const { return state_ == other.state_; }
	bool same_cell(const CellReader<T> &reader) const;

	// A new reader that has seen the current version.
	CellReader<T> subscribe() const;

	// Ready when no reader handle is left; the wait holds a writer handle of its own meanwhile.
	class Unused : public BranchAwaitable<Unused> {
	      public:
		using Output = std::monostate;
		explicit Unused(CellWriter writer) : writer_(std::move(writer)) {}

		std::optional<std::monostate> poll()
		{
			if (writer_.reader_count() != 0)
				return std::nullopt;
			return std::monostate();
		}
		void subscribe(detail::TaskRoot &root) { waiter_.attach(writer_.state_->writer_waits, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		CellWriter writer_;
		detail::TaskWaiter waiter_;
	};
	Unused unused() const { return Unused(*this); }

      private:
	template <class U, class... A> friend std::pair<CellWriter<U>, CellReader<U>> make_cell(A &&...);
	friend class CellReader<T>;
	explicit CellWriter(std::shared_ptr<detail::CellState<T>> state) : state_(std::move(state)) {}

	std::shared_ptr<detail::CellState<T>> state_;
};

template <class T> class CellReader {
      public:
	CellReader() = default;
	// A copy always counts as a reader, even one of a handle that does not.
	CellReader(const CellReader &other) : state_(other.state_), seen_(other.seen_)
	{
		if (state_)
			state_->readers.fetch_add(1, std::memory_order_relaxed);
	}
	CellReader(CellReader &&other) noexcept
	    : state_(std::move(other.state_)), seen_(other.seen_), counted_(other.counted_)
	{
	}
	CellReader &operator=(CellReader other) noexcept
	{
		release();
		state_ = std::move(other.state_);
		seen_ = other.seen_;
		counted_ = other.counted_;
		return *this;
	}
	~CellReader() { release(); }

	explicit operator bool() const { return state_ != nullptr; }

	// A handle that keeps the value but is no reader: writers waiting for no reader ignore it.
	CellReader uncounted() const
	{
		CellReader handle;
		handle.state_ = state_;
		handle.seen_ = seen_;
		handle.counted_ = false;
		return handle;
	}

	// Drops this handle now; the last reader's release wakes writers waiting for no reader.
	void release()
	{
		auto state = std::move(state_);
		if (state && counted_ && state->readers.fetch_sub(1, std::memory_order_acq_rel) == 1)
			state->writer_waits.notify_all();
	}

	// Looks at the value, marking the current version seen.
	template <class F> decltype(auto) read(F &&look)
	{
		std::shared_lock guard(state_->lock);
		seen_ = state_->version;
		return look(std::as_const(state_->value));
	}
	uint64_t seen_version() const { return seen_; }
	bool has_writer() const
	{
		std::shared_lock guard(state_->lock);
		return !state_->writerless;
	}
	size_t reader_count() const { return state_->readers.load(std::memory_order_acquire); }
	bool same_cell(const CellReader &other) const { return state_ == other.state_; }

	// Ready at a modification this reader has not seen (true, and now seen), or when no writer is
	// left and every modification was seen (false).
	class Changed : public BranchAwaitable<Changed> {
	      public:
		using Output = bool;
		explicit Changed(CellReader &reader) : reader_(&reader) {}

		std::optional<bool> poll()
		{
			auto &state = *reader_->state_;
			std::shared_lock guard(state.lock);
			if (state.version != reader_->seen_) {
				reader_->seen_ = state.version;
				return true;
			}
			if (state.writerless)
				return false;
			return std::nullopt;
		}
		void subscribe(detail::TaskRoot &root) { waiter_.attach(reader_->state_->reader_waits, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		CellReader *reader_;
		detail::TaskWaiter waiter_;
	};
	Changed changed() { return Changed(*this); }

	// Ready when the look, run on the current value first and again after every modification,
	// yields something (that, in an optional), or when no writer is left and every modification
	// was seen (an empty optional). The look returns std::optional<R> and runs under the read lock.
	template <class F> class WaitFor : public BranchAwaitable<WaitFor<F>> {
	      public:
		using Yield = std::invoke_result_t<F &, const T &>;
		using Output = std::optional<typename Yield::value_type>;
		WaitFor(CellReader &reader, F look) : reader_(&reader), look_(std::move(look)) {}

		std::optional<Output> poll()
		{
			auto &state = *reader_->state_;
			std::shared_lock guard(state.lock);
			reader_->seen_ = state.version;
			Yield yielded = look_(std::as_const(state.value));
			if (yielded)
				return Output(std::move(yielded));
			if (state.writerless)
				return Output();
			return std::nullopt;
		}
		void subscribe(detail::TaskRoot &root) { waiter_.attach(reader_->state_->reader_waits, root); }
		void unsubscribe() { waiter_.detach(); }

	      private:
		CellReader *reader_;
		F look_;
		detail::TaskWaiter waiter_;
	};
	template <class F> WaitFor<F> wait_for(F look) { return WaitFor<F>(*this, std::move(look)); }

	// Ready when the condition holds (true) or no writer is left and it never held (false).
	template <class P> auto wait_until(P condition) { return WaitForTruth<P>(*this, std::move(condition)); }

      private:
	template <class P> struct Truth {
		P condition;
		std::optional<std::monostate> operator()(const T &value)
		{
			if (condition(value))
				return std::monostate();
			return std::nullopt;
		}
	};
	template <class P> class WaitForTruth : public BranchAwaitable<WaitForTruth<P>> {
	      public:
		using Output = bool;
		WaitForTruth(CellReader &reader, P condition) : inner_(reader, Truth<P>{std::move(condition)}) {}

		std::optional<bool> poll()
		{
			auto output = inner_.poll();
			if (!output)
				return std::nullopt;
			return output->has_value();
		}
		void subscribe(detail::TaskRoot &root) { inner_.subscribe(root); }
		void unsubscribe() { inner_.unsubscribe(); }

	      private:
		WaitFor<Truth<P>> inner_;
	};

	template <class U, class... A> friend std::pair<CellWriter<U>, CellReader<U>> make_cell(A &&...);
	friend class CellWriter<T>;
	CellReader(std::shared_ptr<detail::CellState<T>> state, uint64_t seen) : state_(std::move(state)), seen_(seen)
	{
	}

	std::shared_ptr<detail::CellState<T>> state_;
	uint64_t seen_ = 0;
	bool counted_ = true; // false: no reader, see uncounted()
};

template <class T> CellReader<T> CellWriter<T>::subscribe() const
{
	state_->readers.fetch_add(1, std::memory_order_relaxed);
	return CellReader<T>(state_, version());
}

template <class T> bool CellWriter<T>::same_cell(const CellReader<T> &reader) const
{
	return state_ == reader.state_;
}

// A new cell holding the value made from the arguments, with one writer and one reader.
template <class T, class... A> std::pair<CellWriter<T>, CellReader<T>> make_cell(A &&...arguments)
{
	auto state = std::make_shared<detail::CellState<T>>(std::forward<A>(arguments)...);
	return {CellWriter<T>(state), CellReader<T>(state, 0)};
}

} // namespace moq_lite
