// The worker task queue: order, draining waits, destroy and the worker's identity.
#include <gtest/gtest.h>

#include "util/task-queue.h"
#include "util/task-queue-failure-point-internal.hpp"
#include "util/task-queue-pending-internal.hpp"
#include "util/threading.h"
#include "support/wait-until.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A job that blocks the worker until the test opens the gate, so later jobs stay pending.
struct Gate {
	// Manual reset matters here: once signalled, the event stays signalled, so opening the gate
	// before the worker reaches its wait is not lost, and opening it a second time does no harm.
	os_event *event = nullptr;
	std::atomic<bool> entered{false};
	Gate() { os_event_init(&event, OS_EVENT_TYPE_MANUAL); }
	~Gate() { os_event_destroy(event); }
	void open() { os_event_signal(event); }
	static void job(void *param)
	{
		auto *gate = static_cast<Gate *>(param);
		// Set before the wait, so a true answer from wait_entered means the worker has taken this
		// job off the queue and runs nothing else until open is called.
		gate->entered = true;
		os_event_wait(gate->event);
	}
	bool wait_entered()
	{
		return vuk_test::wait_until([this] { return entered.load(); });
	}
};

// Records job numbers in the order the worker runs them (jobs never overlap).
struct Recorder {
	std::vector<int> order;
	struct Entry {
		Recorder *recorder;
		int number;
	};
	// The queue is given pointers to these elements, so the vector must not grow or move once
	// queue_all has run. Each entry also points back at its Recorder, which therefore has to stay
	// where it was built.
	std::vector<Entry> entries;
	explicit Recorder(int count)
	{
		for (int i = 0; i < count; i++)
			entries.push_back({this, i});
	}
	static void job(void *param)
	{
		auto *entry = static_cast<Entry *>(param);
		entry->recorder->order.push_back(entry->number);
	}
	void queue_all(os_task_queue *queue)
	{
		// A failed ASSERT here leaves only this helper, not the calling test. The test then sees
		// the lost job as a difference between order and expected.
		for (auto &entry : entries)
			ASSERT_TRUE(os_task_queue_queue_task(queue, job, &entry));
	}
	std::vector<int> expected() const
	{
		std::vector<int> numbers;
		for (const auto &entry : entries)
			numbers.push_back(entry.number);
		return numbers;
	}
};

// A queue whose worker sits in a gate job, so that what a test queues stays pending.
class BlockedTaskQueue : public ::testing::Test {
      protected:
	// GoogleTest builds a new fixture object for each test, so no two tests share a queue or a
	// gate.
	os_task_queue *queue = os_task_queue_create();
	Gate gate;

	void SetUp() override
	{
		ASSERT_NE(queue, nullptr);
		ASSERT_TRUE(os_task_queue_queue_task(queue, Gate::job, &gate));
		// Without this wait the gate job could still be counted as pending. The tests compare
		// exact counts, and those leave out the job that is running.
		ASSERT_TRUE(gate.wait_entered());
	}
	void TearDown() override
	{
		// The gate has to open first, because destroy waits for the worker and the worker is held
		// in the gate job. This also covers tests that stopped early at a failed ASSERT.
		gate.open();
		os_task_queue_destroy(queue);
	}
};

} // namespace

TEST(TaskQueue, RunsJobsInQueueOrderOnANamedWorker)
{
	os_task_queue *queue = os_task_queue_create();
	ASSERT_NE(queue, nullptr);
	Recorder recorder(200);
	recorder.queue_all(queue);

	std::string full_name, kernel_name;
	// The lambda captures nothing, so it converts to the plain function pointer the queue takes.
	// It runs on the worker, which makes pthread_self and os_get_thread_name describe the worker
	// rather than the test thread.
	auto read_names = [](void *param) {
		auto *names = static_cast<std::pair<std::string *, std::string *> *>(param);
		*names->first = os_get_thread_name() ? os_get_thread_name() : "(none)";
		char name[32] = {};
		pthread_getname_np(pthread_self(), name, sizeof(name));
		*names->second = name;
	};
	std::pair<std::string *, std::string *> names{&full_name, &kernel_name};
	ASSERT_TRUE(os_task_queue_queue_task(queue, read_names, &names));

	// A wait answers true when it had work to wait for, so the loop ends at the first one that
	// finds the queue idle. Only then are the vector and both strings read.
	while (os_task_queue_wait(queue)) {
	}
	EXPECT_EQ(recorder.order, recorder.expected());
	EXPECT_EQ(full_name, "tiny_tubular_task_thread");
	EXPECT_EQ(kernel_name, "tiny_tubular_ta");
	os_task_queue_destroy(queue);
}

TEST(TaskQueue, WaitOnAnEmptyQueueAnswersFalse)
{
	os_task_queue *queue = os_task_queue_create();
	ASSERT_NE(queue, nullptr);
	EXPECT_FALSE(os_task_queue_wait(queue));
	// Asked twice to show that the first call left nothing behind that a second one would have to
	// wait for.
	EXPECT_FALSE(os_task_queue_wait(queue));
	os_task_queue_destroy(queue);
}

TEST_F(BlockedTaskQueue, WaitAnswersTrueAfterPendingJobsRan)
{
	Recorder recorder(2);
	recorder.queue_all(queue);

	auto wait = std::async(std::launch::async, [&] { return os_task_queue_wait(queue); });
	// Two recorder jobs plus the marker queued by the wait make 3. Reaching that count proves the
	// other thread is inside its wait before the test goes on.
	ASSERT_TRUE(vuk_test::wait_until([&] { return os_task_queue_pending(queue) == 3; }));
	// Nothing can end the wait while the gate holds the worker; a short look is enough.
	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(wait.wait_for(0s), std::future_status::timeout);
	gate.open();
	EXPECT_TRUE(wait.get());
	EXPECT_EQ(recorder.order, recorder.expected());
	// The earlier wait drained the queue and its marker is gone, so this one has nothing to wait
	// for.
	EXPECT_FALSE(os_task_queue_wait(queue));
}

TEST_F(BlockedTaskQueue, JobQueuedDuringAWaitRunsBeforeTheWaitReturns)
{
	auto wait = std::async(std::launch::async, [&] { return os_task_queue_wait(queue); });
	// The running gate job is not counted, so the single pending entry can only come from the
	// wait. The recorder jobs are queued after it on purpose.
	ASSERT_TRUE(vuk_test::wait_until([&] { return os_task_queue_pending(queue) == 1; })); // the marker
	Recorder recorder(3);
	recorder.queue_all(queue);
	gate.open();

	EXPECT_TRUE(wait.get());
	// The marker went behind the later jobs, so they ran before the wait returned.
	EXPECT_EQ(recorder.order, recorder.expected());
}

TEST_F(BlockedTaskQueue, DestroyRunsEveryPendingJobInOrderFirst)
{
	Recorder recorder(100);
	recorder.queue_all(queue);

	// Opens once the destroy has queued its stop behind the jobs.
	std::thread opener([this, blocked = queue] {
		// 100 jobs plus the stop entry make 101. The lambda holds its own copy of the pointer
		// because the test thread sets the queue member to null while this thread may still be
		// running.
		EXPECT_TRUE(vuk_test::wait_until([blocked] { return os_task_queue_pending(blocked) == 101; }));
		gate.open();
	});
	// This blocks until the worker has finished, which is why the gate must be opened from another
	// thread.
	os_task_queue_destroy(queue);
	// TearDown destroys the member again; a null queue is ignored there.
	queue = nullptr;
	EXPECT_EQ(recorder.order, recorder.expected());
	opener.join();
}

namespace {
// A job that queues another job while its own queue is being destroyed. The object is the
// parameter of both jobs, so it must outlive the destroy call.
struct Requeue {
	os_task_queue *queue;
	std::atomic<bool> follow_up_ran{false};
	static void follow_up(void *param) { static_cast<Requeue *>(param)->follow_up_ran = true; }
	static void job(void *param)
	{
		auto *requeue = static_cast<Requeue *>(param);
		// Queued only once the destroy has queued its stop.
		EXPECT_TRUE(vuk_test::wait_until([&] { return os_task_queue_pending(requeue->queue) == 1; }));
		// The stop is already in the queue, so follow_up lands behind it. The worker must not
		// leave at the stop while later jobs remain.
		os_task_queue_queue_task(requeue->queue, follow_up, requeue);
	}
};
} // namespace

TEST(TaskQueue, JobQueuedByAJobDuringDestroyStillRuns)
{
	os_task_queue *queue = os_task_queue_create();
	ASSERT_NE(queue, nullptr);
	Requeue requeue{queue};
	ASSERT_TRUE(os_task_queue_queue_task(queue, Requeue::job, &requeue));
	os_task_queue_destroy(queue);
	// No wait is needed before reading the flag, since destroy returns only after the worker is
	// done.
	EXPECT_TRUE(requeue.follow_up_ran);
}

namespace {
struct InsideProbe {
	os_task_queue *asked;
	bool answer = false;
	static void job(void *param)
	{
		auto *probe = static_cast<InsideProbe *>(param);
		// The question is asked from within a job, so the answer depends on which queue's worker
		// runs it, not on who queued it.
		probe->answer = os_task_queue_inside(probe->asked);
	}
};
} // namespace

TEST(TaskQueue, InsideIsTrueOnlyOnTheQueuesOwnWorker)
{
	os_task_queue *first = os_task_queue_create();
	os_task_queue *second = os_task_queue_create();
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_FALSE(os_task_queue_inside(first));
	EXPECT_FALSE(os_task_queue_inside(nullptr));

	// Both probes run on the worker of first. One asks about that queue and gets true, the other
	// asks about second and gets false, although that thread is also a queue worker.
	InsideProbe own{first}, other{second};
	ASSERT_TRUE(os_task_queue_queue_task(first, InsideProbe::job, &own));
	ASSERT_TRUE(os_task_queue_queue_task(first, InsideProbe::job, &other));
	// The answers are plain bools written by the worker, so they may be read only after the queue
	// has drained.
	os_task_queue_wait(first);
	EXPECT_TRUE(own.answer);
	EXPECT_FALSE(other.answer);

	os_task_queue_destroy(first);
	os_task_queue_destroy(second);
}

TEST(TaskQueue, NullQueueIsRefusedOrIgnored)
{
	EXPECT_FALSE(os_task_queue_queue_task(
		nullptr, [](void *) {}, nullptr));
	EXPECT_FALSE(os_task_queue_wait(nullptr));
	os_task_queue_destroy(nullptr);
}

TEST(TaskQueue, ManyProducersKeepTheirOwnOrder)
{
	os_task_queue *queue = os_task_queue_create();
	ASSERT_NE(queue, nullptr);
	constexpr int producers = 4, jobs_each = 2000;

	struct Job {
		std::vector<int> *log;
		int value;
	};
	std::vector<int> log; // only the worker writes it
	// Filled completely before a thread starts, because the queue receives addresses of the
	// elements and a growing vector would move them.
	std::vector<std::vector<Job>> jobs(producers);
	// Each producer owns a block of values: producer 2 logs 4000 to 5999, so its second job
	// carries 4001.
	for (int p = 0; p < producers; p++)
		for (int i = 0; i < jobs_each; i++)
			jobs[p].push_back({&log, p * jobs_each + i});

	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++)
		threads.emplace_back([&, p] {
			for (auto &job : jobs[p])
				os_task_queue_queue_task(
					queue,
					[](void *param) {
						auto *job = static_cast<Job *>(param);
						job->log->push_back(job->value);
					},
					&job);
			// Waits from several threads at once each return once the queue drained.
			while (os_task_queue_wait(queue)) {
			}
		});
	for (auto &thread : threads)
		thread.join();

	ASSERT_EQ(log.size(), size_t(producers * jobs_each));
	std::vector<int> next(producers);
	for (int p = 0; p < producers; p++)
		next[p] = p * jobs_each;
	// Producers may interleave freely; only the order within each one is checked. For value 4001
	// the division gives producer 2, next[2] must be 4001, and it then becomes 4002. A lost,
	// doubled or swapped job breaks that chain.
	for (int value : log) {
		int p = value / jobs_each;
		EXPECT_EQ(value, next[p]);
		next[p] = value + 1;
	}
	os_task_queue_destroy(queue);
}

TEST(TaskQueue, AfterAFailedWaitEveryCallAnswersAtOnce)
{
	os_task_queue *queue = os_task_queue_create();
	ASSERT_NE(queue, nullptr);
	os_task_queue_fail_next_wait(queue);

	// The worker leaves at its own pace; from then on nothing is accepted and nothing blocks.
	Recorder recorder(1);
	auto after_failure = std::async(std::launch::async, [&] {
		// Jobs are accepted until the worker has gone, so the recorder job may run any number of
		// times, even zero. That is why its order is not checked in this test.
		while (os_task_queue_queue_task(queue, Recorder::job, &recorder.entries[0]))
			std::this_thread::sleep_for(1ms);
		return std::make_pair(os_task_queue_wait(queue), os_task_queue_wait(queue));
	});
	ASSERT_EQ(after_failure.wait_for(30s), std::future_status::ready) << "a call blocked after the failure";
	EXPECT_EQ(after_failure.get(), std::make_pair(false, false));
	EXPECT_FALSE(os_task_queue_queue_task(queue, Recorder::job, &recorder.entries[0]));
	os_task_queue_destroy(queue);
}

TEST_F(BlockedTaskQueue, AWaitInProgressIsAnsweredWhenTheWorkerFails)
{
	Recorder recorder(2);
	recorder.queue_all(queue);
	auto wait = std::async(std::launch::async, [&] { return os_task_queue_wait(queue); });
	// Two jobs and the marker, so the wait is known to be in progress before the failure is set
	// up.
	ASSERT_TRUE(vuk_test::wait_until([&] { return os_task_queue_pending(queue) == 3; })); // and the marker

	// Set while the gate still holds the worker, so the failure hits when the worker comes back
	// for its next job, ahead of both recorder jobs.
	os_task_queue_fail_next_wait(queue);
	gate.open();
	ASSERT_EQ(wait.wait_for(30s), std::future_status::ready) << "the wait outlived the worker";
	EXPECT_FALSE(wait.get());
	EXPECT_TRUE(recorder.order.empty()) << "jobs queued behind the failure never run";
	EXPECT_FALSE(os_task_queue_wait(queue));
}
