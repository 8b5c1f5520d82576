// Events, semaphores and thread names.
#include <gtest/gtest.h>

#include "util/base.h"
#include "util/threading.h"
#include "support/wait-until.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Lets a test make the next sem_wait fail as a broken semaphore would; the library's
// calls resolve to this definition before the C library's.
static std::atomic<int> injected_sem_wait_error{0};

// Default visibility exports the symbol, so that the dynamic linker can bind the library's calls
// to it. Every sem_wait bound here passes through, including calls unrelated to the running test.
extern "C" __attribute__((visibility("default"))) int sem_wait(sem_t *sem)
{
	// Reading and clearing in one step means an injected error fails exactly one call, even if
	// several threads arrive together.
	int error = injected_sem_wait_error.exchange(0);
	if (error != 0) {
		errno = error;
		return -1;
	}
	// RTLD_NEXT finds the definition after this one in the search order; calling sem_wait by name
	// would recurse. The static keeps the address, so the lookup is done once.
	static auto real_sem_wait = reinterpret_cast<int (*)(sem_t *)>(dlsym(RTLD_NEXT, "sem_wait"));
	return real_sem_wait(sem);
}

namespace {

// timedwait0 is a timed wait of 0 ms, so it polls without blocking. The plain wait does block, so
// a case may use it only where the event is signalled.
enum class Op { wait, timedwait0, try_, signal, reset };

struct Step {
	Op op;
	int expected;
};

struct EventCase {
	const char *name;
	// An int rather than the enum, so that a case can pass a type that is neither auto nor manual.
	int type;
	std::vector<Step> steps;
};

int run(os_event *event, Op op)
{
	switch (op) {
	case Op::wait:
		return os_event_wait(event);
	case Op::timedwait0:
		return os_event_timedwait(event, 0);
	case Op::try_:
		return os_event_try(event);
	case Op::signal:
		return os_event_signal(event);
	case Op::reset:
		// Reset returns nothing, so its steps always expect 0.
		os_event_reset(event);
		return 0;
	}
	return -100;
}

struct ThreadLogLine {
	int level;
	std::string text;
};

// The vector arrives as the handler's parameter and is filled without a lock. Text beyond 8191
// characters is cut by vsnprintf.
void capture_thread_log(int level, const char *format, va_list args, void *param)
{
	char text[8192];
	vsnprintf(text, sizeof(text), format, args);
	static_cast<std::vector<ThreadLogLine> *>(param)->push_back({level, text});
}

struct ScopedEvent {
	os_event *event = nullptr;
	// EXPECT is used because ASSERT returns from the function and cannot be used in a constructor.
	// A failed init therefore does not stop the test.
	explicit ScopedEvent(os_event_type type) { EXPECT_EQ(os_event_init(&event, type), 0); }
	~ScopedEvent() { os_event_destroy(event); }
};

// The threads keep references to the counter and the event, so the caller must join them before
// either goes away.
std::vector<std::thread> start_waiters(os_event *event, int count, std::atomic<int> &released)
{
	std::vector<std::thread> waiters;
	for (int i = 0; i < count; i++)
		waiters.emplace_back([event, &released] {
			EXPECT_EQ(os_event_wait(event), 0);
			released++;
		});
	return waiters;
}

} // namespace

TEST(Event, AnswersEachOperationByResetKind)
{
	// The two unsignalled answers differ: a timed wait reports ETIMEDOUT and a try reports EAGAIN.
	// With auto reset, two signals in a row still allow only one success.
	const EventCase cases[] = {
		{"auto, unsignalled", OS_EVENT_TYPE_AUTO, {{Op::timedwait0, ETIMEDOUT}, {Op::try_, EAGAIN}}},
		{"auto, a try consumes the signal",
		 OS_EVENT_TYPE_AUTO,
		 {{Op::signal, 0}, {Op::try_, 0}, {Op::try_, EAGAIN}}},
		{"auto, a wait consumes the signal",
		 OS_EVENT_TYPE_AUTO,
		 {{Op::signal, 0}, {Op::wait, 0}, {Op::timedwait0, ETIMEDOUT}}},
		{"auto, signals do not count up",
		 OS_EVENT_TYPE_AUTO,
		 {{Op::signal, 0}, {Op::signal, 0}, {Op::timedwait0, 0}, {Op::try_, EAGAIN}}},
		{"auto, reset clears a pending signal",
		 OS_EVENT_TYPE_AUTO,
		 {{Op::signal, 0}, {Op::reset, 0}, {Op::try_, EAGAIN}}},
		{"any other type is auto", 7, {{Op::signal, 0}, {Op::try_, 0}, {Op::try_, EAGAIN}}},
		{"manual, unsignalled", OS_EVENT_TYPE_MANUAL, {{Op::timedwait0, ETIMEDOUT}, {Op::try_, EAGAIN}}},
		{"manual, stays signalled until reset",
		 OS_EVENT_TYPE_MANUAL,
		 {{Op::signal, 0},
		  {Op::try_, 0},
		  {Op::try_, 0},
		  {Op::wait, 0},
		  {Op::timedwait0, 0},
		  {Op::reset, 0},
		  {Op::try_, EAGAIN},
		  {Op::timedwait0, ETIMEDOUT}}},
	};
	for (const auto &c : cases) {
		// Every case starts with a new event, so no signal carries over from the one before.
		ScopedEvent scoped(static_cast<os_event_type>(c.type));
		os_event *event = scoped.event;
		ASSERT_NE(event, nullptr);
		for (size_t i = 0; i < c.steps.size(); i++)
			EXPECT_EQ(run(event, c.steps[i].op), c.steps[i].expected) << c.name << ", step " << i;
	}
}

TEST(Event, NullEventIsInvalidOrIgnored)
{
	EXPECT_EQ(os_event_wait(nullptr), EINVAL);
	EXPECT_EQ(os_event_timedwait(nullptr, 10), EINVAL);
	EXPECT_EQ(os_event_try(nullptr), EINVAL);
	EXPECT_EQ(os_event_signal(nullptr), EINVAL);
	os_event_reset(nullptr);
	os_event_destroy(nullptr);
}

TEST(Event, TimedWaitLastsAtLeastItsTime)
{
	ScopedEvent scoped(OS_EVENT_TYPE_AUTO);
	os_event *event = scoped.event;
	auto start = std::chrono::steady_clock::now();
	// Longer than one second with a remainder, so a wait that lost either the seconds or the 50 ms
	// would end too early.
	EXPECT_EQ(os_event_timedwait(event, 1050), ETIMEDOUT);
	EXPECT_GE(std::chrono::steady_clock::now() - start, 1050ms);
}

TEST(Event, TimedWaitReturnsWhenSignalledFromAnotherThread)
{
	ScopedEvent scoped(OS_EVENT_TYPE_AUTO);
	os_event *event = scoped.event;
	std::thread signaller([&] {
		std::this_thread::sleep_for(20ms);
		os_event_signal(event);
	});
	// The limit is far above the 20 ms delay, so a result of 0 comes from the signal. The try
	// afterwards shows that the wait consumed it.
	EXPECT_EQ(os_event_timedwait(event, 60000), 0);
	signaller.join();
	EXPECT_EQ(os_event_try(event), EAGAIN);
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal)
{
	ScopedEvent scoped(OS_EVENT_TYPE_AUTO);
	os_event *event = scoped.event;
	std::atomic<int> released{0};
	auto waiters = start_waiters(event, 3, released);

	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(os_event_signal(event), 0);
	EXPECT_TRUE(vuk_test::wait_until([&] { return released == 1; }));
	// Leaves time for a second waiter to slip through by mistake before the count is checked
	// again.
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(released, 1);

	// Each signal is sent only after the previous release was seen, because signals do not add up
	// and two close together could release just one waiter. The expected totals are 2 and then 3.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(os_event_signal(event), 0);
		EXPECT_TRUE(vuk_test::wait_until([&, i] { return released == i + 2; }));
	}
	while (released < 3) { // frees the waiters even when the event misbehaved
		os_event_signal(event);
		std::this_thread::sleep_for(1ms);
	}
	for (auto &waiter : waiters)
		waiter.join();
	EXPECT_EQ(os_event_try(event), EAGAIN);
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
	ScopedEvent scoped(OS_EVENT_TYPE_MANUAL);
	os_event *event = scoped.event;
	std::atomic<int> released{0};
	auto waiters = start_waiters(event, 4, released);
	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(os_event_signal(event), 0);
	for (auto &waiter : waiters)
		waiter.join();
	EXPECT_EQ(released, 4);
	EXPECT_EQ(os_event_try(event), 0);
}

TEST(Semaphore, StartsAtItsCountAndCountsPosts)
{
	os_sem *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 2), 0);
	// The starting count of 2 pays for these two waits, so the consumer below must block until
	// something is posted.
	EXPECT_EQ(os_sem_wait(sem), 0);
	EXPECT_EQ(os_sem_wait(sem), 0);

	std::atomic<int> taken{0};
	std::thread consumer([&] {
		for (int i = 0; i < 1000; i++) {
			EXPECT_EQ(os_sem_wait(sem), 0);
			taken++;
		}
	});
	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(taken, 0);
	for (int i = 0; i < 1000; i++)
		EXPECT_EQ(os_sem_post(sem), 0);
	consumer.join();
	EXPECT_EQ(taken, 1000);
	os_sem_destroy(sem);
}

TEST(Semaphore, RefusesACountBeyondItsMaximum)
{
	os_sem *sem = nullptr;
	// INT_MAX is the highest count allowed, so the next post is refused. After one wait takes the
	// count down by one, a post fits again.
	ASSERT_EQ(os_sem_init(&sem, INT_MAX), 0);
	EXPECT_EQ(os_sem_post(sem), -1);
	EXPECT_EQ(os_sem_wait(sem), 0);
	EXPECT_EQ(os_sem_post(sem), 0);
	os_sem_destroy(sem);
}

TEST(Semaphore, NegativeCountIsRefusedWithoutWritingTheHandle)
{
	// A recognisable value that is only compared, never used as a semaphore. Nothing was created,
	// so nothing is destroyed.
	os_sem *sem = reinterpret_cast<os_sem *>(0x1234);
	EXPECT_EQ(os_sem_init(&sem, -1), -1);
	EXPECT_EQ(sem, reinterpret_cast<os_sem *>(0x1234));
}

TEST(Semaphore, NullSemaphoreFailsOrIsIgnored)
{
	EXPECT_EQ(os_sem_post(nullptr), -1);
	EXPECT_EQ(os_sem_wait(nullptr), -1);
	os_sem_destroy(nullptr);
}

namespace {
std::atomic<int> interrupts{0};
void count_interrupt(int)
{
	interrupts++;
}
} // namespace

TEST(Semaphore, WaitInterruptedByASignalKeepsWaiting)
{
	struct sigaction action = {}, previous = {};
	action.sa_handler = count_interrupt;
	sigemptyset(&action.sa_mask);
	action.sa_flags = 0; // no SA_RESTART: the wait sees EINTR
	// Installed before the waiter exists, since the default action of SIGUSR1 ends the process.
	// The previous action is kept and restored at the end.
	ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

	os_sem *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 0), 0);
	std::atomic<bool> returned{false};
	// A plain int is enough, as it is read only after the join.
	int result = -100;
	std::thread waiter([&] {
		result = os_sem_wait(sem);
		returned = true;
	});

	interrupts = 0;
	for (int i = 0; i < 3; i++) {
		// The pause lets one signal be handled before the next is sent. Pending signals of the
		// same number merge, so without it the count could stay below 3.
		std::this_thread::sleep_for(30ms);
		pthread_kill(waiter.native_handle(), SIGUSR1);
	}
	EXPECT_TRUE(vuk_test::wait_until([] { return interrupts == 3; }));
	std::this_thread::sleep_for(30ms);
	// Three interrupted waits have not let the thread through; only the post below does.
	EXPECT_FALSE(returned);

	EXPECT_EQ(os_sem_post(sem), 0);
	waiter.join();
	EXPECT_EQ(result, 0);
	os_sem_destroy(sem);
	sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Semaphore, FailedWaitLogsAndLaterWaitsAnswerAtOnce)
{
	std::vector<ThreadLogLine> lines;
	base_set_log_handler(capture_thread_log, &lines);
	// A count is left, so a wait that reached the semaphore again would take it and answer 0.
	os_sem *sem = nullptr;
	ASSERT_EQ(os_sem_init(&sem, 1), 0);

	injected_sem_wait_error = EINVAL;
	EXPECT_EQ(os_sem_wait(sem), -1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, LOG_ERROR);
	EXPECT_EQ(lines[0].text, "os_sem_wait: sem_wait failed: Invalid argument");

	// The injected error is already used up and the count is still 1, so this -1 comes from the
	// remembered failure. The line count stays at 1, so the error is logged once.
	EXPECT_EQ(os_sem_wait(sem), -1);
	EXPECT_EQ(lines.size(), 1u);

	// The handler holds a pointer to the local vector, so it must be removed before the test
	// returns.
	base_set_log_handler(nullptr, nullptr);
	os_sem_destroy(sem);
}

namespace {

struct NameCase {
	const char *name;
	std::string full;
	std::string kernel;
};

// Names the calling thread, so it has to run on the thread under test.
std::string kernel_name()
{
	char name[64] = {};
	pthread_getname_np(pthread_self(), name, sizeof(name));
	return name;
}

} // namespace

TEST(ThreadName, KernelGetsAtMost15BytesAndTheProcessKeepsTheWholeName)
{
	// The limit counts bytes, not characters. With 13 letters before it, the two-byte "é" ends
	// exactly at byte 15 and stays; with 14 it would need byte 16. A null name is treated as an
	// empty one, so the thread still counts as named.
	const NameCase cases[] = {
		{"short", "short", "short"},
		{"exactly15bytes!", "exactly15bytes!", "exactly15bytes!"},
		{"sixteen-bytes-xy", "sixteen-bytes-xy", "sixteen-bytes-x"},
		{"tiny_tubular_task_thread", "tiny_tubular_task_thread", "tiny_tubular_ta"},
		{"libvuk: graphics thread", "libvuk: graphics thread", "libvuk: graphic"},
		// "é" would straddle the 15-byte cut: it is left out whole.
		{"abcdefghijklmn\xc3\xa9z", "abcdefghijklmn\xc3\xa9z", "abcdefghijklmn"},
		{"abcdefghijklm\xc3\xa9z", "abcdefghijklm\xc3\xa9z", "abcdefghijklm\xc3\xa9"},
		{"", "", ""},
		{nullptr, "", ""},
	};
	for (const auto &c : cases) {
		std::string full, kernel;
		bool named = false;
		// A new thread for each case begins without a name and leaves the test runner's own name
		// alone. The join makes it fine to write the locals by reference.
		std::thread([&] {
			os_set_thread_name(c.name);
			named = os_get_thread_name() != nullptr;
			if (named)
				full = os_get_thread_name();
			kernel = kernel_name();
		}).join();
		ASSERT_TRUE(named) << c.full;
		EXPECT_EQ(full, c.full);
		EXPECT_EQ(kernel, c.kernel) << c.full;
	}
}

TEST(ThreadName, IsPerThreadAndReplacedByTheNextName)
{
	std::thread([] {
		EXPECT_EQ(os_get_thread_name(), nullptr);
		os_set_thread_name("first name of this thread");
		// Started after its parent was named, this thread still reports null: the stored name is
		// not inherited.
		std::thread([] { EXPECT_EQ(os_get_thread_name(), nullptr); }).join();
		os_set_thread_name("second");
		EXPECT_STREQ(os_get_thread_name(), "second");
		EXPECT_EQ(kernel_name(), "second");
	}).join();
}
