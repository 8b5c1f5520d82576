// Task roots and the runtime that runs them: wake-ups are posted to the io_context, so a task only
// ever runs on the runtime's thread, whichever thread woke it; those made on that thread within a
// turn run at the turn's end instead.
#include "moq-lite/runtime/runtime.hpp"

#include <asio/post.hpp>

#include <pthread.h>

namespace moq_lite {

namespace detail {

namespace {

thread_local TaskRoot *running_root = nullptr;
thread_local Runtime *running_runtime = nullptr;
// The runtime whose turn is open on this thread.
thread_local Runtime *turn_runtime = nullptr;

// While a task runs, it is the current root and its span is the current span.
class RunningScope {
      public:
	RunningScope(TaskRoot *root, log::Span *span) : saved_(std::exchange(running_root, root)), span_scope_(span) {}
	~RunningScope() { running_root = saved_; }

      private:
	TaskRoot *saved_;
	log::detail::SpanSlotScope span_scope_;
};

class RuntimeScope {
      public:
	explicit RuntimeScope(Runtime *runtime) : saved_(std::exchange(running_runtime, runtime)) {}
	~RuntimeScope() { running_runtime = saved_; }

      private:
	Runtime *saved_;
};

} // namespace

TaskRoot *current_root()
{
	return running_root;
}

void check_cancelled(std::exception_ptr exception)
{
	try {
		std::rethrow_exception(exception);
	} catch (const Cancelled &) {
	} catch (const std::exception &error) {
		panic(std::string("a task ended with an exception: ") + error.what());
	} catch (...) {
		panic("a task ended with an exception");
	}
}

void TaskRoot::schedule_wake(bool may_join_turn)
{
	if (wake_posted_.exchange(true, std::memory_order_acq_rel))
		return;
	std::shared_ptr<TaskRoot> self = weak_from_this().lock();
	if (!self || !runtime_->accepting() || (may_join_turn && runtime_->join_turn(self, false)))
		return;
	asio::post(runtime_->executor(), [self = std::move(self)] { self->take_wake(); });
}

void TaskRoot::take_wake()
{
	wake_posted_.store(false, std::memory_order_release);
	poke();
}

void TaskRoot::request_cancel()
{
	if (finished())
		return;
	cancel_requested_.store(true, std::memory_order_release);
	wake();
}

void TaskRoot::poke()
{
	if (!started_ || finished() || !suspension_)
		return;
	Runtime::Turn turn(*runtime_);
	std::coroutine_handle<> next;
	{
		RunningScope scope(this, &span_);
		next = cancel_requested() ? suspension_->on_cancel() : suspension_->on_wake();
	}
	if (next) {
		suspension_ = nullptr;
		resume(next);
	}
}

void TaskRoot::resume(std::coroutine_handle<> coroutine)
{
	Runtime::Turn turn(*runtime_);
	// Finishing drops the runtime's reference.
	std::shared_ptr<TaskRoot> keep = shared_from_this();
	{
		RunningScope scope(this, &span_);
		coroutine.resume();
	}
	if (top_ && top_.done())
		finish(false);
}

void TaskRoot::start()
{
	Runtime::Turn turn(*runtime_);
	runtime_->adopt(shared_from_this());
	started_ = true;
	if (cancel_requested()) {
		finish(true);
		return;
	}
	resume(top_);
}

void TaskRoot::finish(bool cancelled)
{
	top_ = nullptr;
	{
		RunningScope scope(this, &span_);
		collect(cancelled);
	}
	finished_.store(true, std::memory_order_release);
	completion_.notify_all();
	runtime_->forget(*this);
}

void TaskRoot::abandon()
{
	suspension_ = nullptr;
	top_ = nullptr;
	collect(true);
	finished_.store(true, std::memory_order_release);
	completion_.notify_all();
}

} // namespace detail

// One thread runs it at a time, so what that thread posts skips the shared queue's lock.
Runtime::Runtime() : io_(1) {}

Runtime::~Runtime()
{
	if (thread_.joinable()) {
		work_.reset();
		io_.stop();
		thread_.join();
	}
	accepting_.store(false, std::memory_order_release);
	std::list<std::shared_ptr<detail::TaskRoot>> live = std::move(live_);
	live_.clear();
	for (auto &root : live)
		root->abandon();
	live.clear();
	reclaiming_.clear();
}

void Runtime::start(std::string thread_name)
{
	invariant(!thread_.joinable(), "Runtime::start on a started runtime");
	work_.emplace(asio::make_work_guard(io_));
	io_.restart();
	thread_ = std::thread([this] {
		detail::RuntimeScope scope(this);
		io_.run();
	});
	// Named from here, so the name is in place by the time start returns.
	pthread_setname_np(thread_.native_handle(), thread_name.substr(0, 15).c_str());
}

bool Runtime::in_runtime_thread() const
{
	return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

size_t Runtime::run_pending()
{
	invariant(!thread_.joinable(), "Runtime::run_pending on a runtime with its own thread");
	detail::RuntimeScope scope(this);
	io_.restart();
	return io_.poll();
}

Runtime &Runtime::library()
{
	struct Started {
		Started() { runtime.start("libmoq"); }
		Runtime runtime;
	};
	static Started library;
	return library.runtime;
}

Runtime *Runtime::current()
{
	if (detail::TaskRoot *root = detail::current_root())
		return &root->runtime();
	return detail::running_runtime;
}

void Runtime::launch(std::shared_ptr<detail::TaskRoot> root)
{
	if (!accepting() || join_turn(root, true))
		return;
	asio::post(executor(), [root = std::move(root)] { root->start(); });
}

namespace {

// Roots one turn runs at its end; the rest go through the queue, so that tasks waking each
// other in a ring cannot hold the thread.
constexpr size_t turn_share = 1024;

} // namespace

Runtime::Turn::Turn(Runtime &runtime)
{
	if (detail::turn_runtime)
		return;
	detail::turn_runtime = &runtime;
	outermost_ = &runtime;
}

Runtime::Turn::~Turn()
{
	if (!outermost_)
		return;
	outermost_->run_turn();
	detail::turn_runtime = nullptr;
}

bool Runtime::join_turn(std::shared_ptr<detail::TaskRoot> &root, bool start)
{
	if (detail::turn_runtime != this || turn_ready_.size() >= turn_share)
		return false;
	turn_ready_.push_back({std::move(root), start});
	return true;
}

void Runtime::run_turn()
{
	// What these run may join the turn, behind them.
	for (size_t next = 0; next < turn_ready_.size(); ++next) {
		TurnEntry entry = std::move(turn_ready_[next]);
		if (entry.start)
			entry.root->start();
		else
			entry.root->take_wake();
	}
	turn_ready_.clear();
}

namespace {

// Items freed per tick and the tick: about a tenth of the thread's time while anything is left.
constexpr size_t reclaim_items_per_tick = 256;
constexpr auto reclaim_tick = std::chrono::milliseconds(1);

} // namespace

void Runtime::reclaim(std::unique_ptr<detail::Reclaimable> item)
{
	reclaiming_.push_back(std::move(item));
	arm_reclaim();
}

void Runtime::arm_reclaim()
{
	if (reclaim_armed_ || reclaiming_.empty())
		return;
	reclaim_armed_ = true;
	reclaim_timer_.expires_after(reclaim_tick);
	reclaim_timer_.async_wait([this](const std::error_code &error) {
		reclaim_armed_ = false;
		if (!error)
			reclaim_next();
	});
}

void Runtime::reclaim_next()
{
	size_t budget = reclaim_items_per_tick;
	while (budget > 0 && !reclaiming_.empty()) {
		// Taken out first: what it frees may hand more to reclaim.
		std::unique_ptr<detail::Reclaimable> item = std::move(reclaiming_.front());
		reclaiming_.pop_front();
		const size_t freed = item->free_some(budget);
		budget -= freed;
		if (budget == 0)
			reclaiming_.push_front(std::move(item));
	}
	arm_reclaim();
}

void Runtime::adopt(std::shared_ptr<detail::TaskRoot> root)
{
	detail::TaskRoot &added = *root;
	live_.push_front(std::move(root));
	added.registration_ = live_.begin();
}

void Runtime::forget(detail::TaskRoot &root)
{
	live_.erase(root.registration_);
}

void Runtime::wait_finished(detail::TaskRoot &root)
{
	invariant(detail::current_root() == nullptr, "block_on inside a task");
	if (thread_.joinable()) {
		invariant(!in_runtime_thread(), "block_on on the runtime's own thread");
		detail::ThreadWaiter waiter;
		root.completion().add(waiter);
		while (!root.finished())
			waiter.wait();
		root.completion().remove(waiter);
		return;
	}
	detail::RuntimeScope scope(this);
	// Foreign threads may still wake the task while nothing is queued.
	auto work = asio::make_work_guard(io_);
	io_.restart();
	while (!root.finished())
		io_.run_one();
}

} // namespace moq_lite
