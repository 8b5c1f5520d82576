// Crash reports of child processes that fault, abort or run out of memory, and the nested-crash path.
#include "libvuk/util/crash-handler.h"
#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"
#include "support/child-process.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vuk_test::child_result;
using vuk_test::run_child;

// Maps one page without write access and stores to it, so the process gets SIGSEGV with a real,
// non-null fault address. noinline keeps the store in a frame of its own within the program, and
// volatile stops the compiler from dropping a store whose value nobody reads.
[[gnu::noinline]] void write_to_read_only_memory()
{
	void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	*static_cast<volatile int *>(page) = 1;
}

std::string program_file_name()
{
	// readlink does not terminate its result, so one byte of the buffer is held back for the zero.
	// A failed call gives -1, which ends up as an empty name.
	char path[4096];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	path[length > 0 ? length : 0] = 0;
	const char *slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

bool contains(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

} // namespace

// The child prints its thread id and then crashes. The parent uses that id to build the exact
// header it expects in the report.
TEST(CrashHandler, ReportsAFaultWithHeaderFramesAndModules)
{
	child_result result = run_child([] {
		os_set_thread_name("crash test thread");
		vuk_init_win32_crash_handler();
		// Installing twice must still leave a working handler, since the assertions below run on
		// the output after both calls.
		vuk_init_win32_crash_handler();
		// Printed in upper-case hex because the report's thread header shows the id in that form.
		// stderr is unbuffered, so the line is out before the crash.
		fprintf(stderr, "tid=%lX\n", static_cast<unsigned long>(syscall(SYS_gettid)));
		write_to_read_only_memory();
	});
	const std::string &report = result.error_output;
	EXPECT_NE(result.exit_code, 0) << "a crash never looks like success";
	// A child killed by a signal comes back as 1000 plus the signal number, as the SIGILL test at
	// the end expects. A smaller value therefore means that the handler ended the process itself.
	EXPECT_LT(result.exit_code, 1000) << "the report, not the signal, ends the process";

	std::smatch tid;
	ASSERT_TRUE(std::regex_search(report, tid, std::regex("tid=([0-9A-F]+)\n"))) << report;
	// The report must start directly after the tid line, so everything up to and including that
	// line's newline is cut off.
	std::string header = report.substr(tid.position() + tid.length());

	struct utsname names;
	uname(&names);
	// The signal number is printed in hex, so SIGSEGV, 11, shows as b. The four argument columns
	// are expected to be zeros, and the last row requires the first listed frame to lie in the
	// program itself, not in the library that writes the report.
	const std::regex layout("Unhandled exception: b \\(SIGSEGV, address [0-9A-F]+\\)\r\n"
				"Date/Time: [0-9]{4}-[0-9]{2}-[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
				"Fault address: [0-9A-F]+ \\(" +
				program_file_name() +
				"\\)\r\n"
				"libvuk version: 32\\.0\\.4 \\(64-bit\\)\r\n"
				"Linux version: " +
				std::string(names.release) +
				" \\(release: [^;]+; 64-bit\\)\r\n"
				"CPU: [^\r\n]+\r\n\r\n"
				"\r\nThread " +
				tid[1].str() +
				": crash test thread \\(Crashed\\)\r\n"
				"Stack            EIP              Arg0             Arg1             Arg2             "
				"Arg3             Address\r\n"
				"[0-9A-F]{16} [0-9A-F]{16} 0{16} 0{16} 0{16} 0{16} " +
				program_file_name() + "!");
	// match_continuous ties the match to the first character of header. Without it, stray output
	// before the report would go unnoticed.
	EXPECT_TRUE(std::regex_search(header, layout, std::regex_constants::match_continuous)) << header;

	EXPECT_TRUE(contains(report, "\r\nLoaded modules:\r\nBase Address                      Module\r\n"));
	EXPECT_TRUE(std::regex_search(report, std::regex("\r\n[0-9A-F]{16}-[0-9A-F]{16} [^\r\n]*/libvuk\\.so\r\n")))
		<< report;
	// Either name will do: main is the program's entry, __libc_start_main the C library function
	// that calls it.
	EXPECT_TRUE(contains(report, "!main+0x") || contains(report, "!__libc_start_main"))
		<< "frames reach the program's entry";
}

TEST(CrashHandler, ListsTheOtherThreadsByName)
{
	child_result result = run_child([] {
		vuk_init_win32_crash_handler();
		// Static, so that the thread function needs no capture and still converts to the plain
		// function pointer pthread_create takes. Zero means that the helper is not ready, as no
		// thread has id 0.
		static std::atomic<long> helper_tid{0};
		pthread_t helper;
		pthread_create(
			&helper, nullptr,
			[](void *) -> void * {
				// The name is set before the id is stored, so once the main thread sees a nonzero
				// id the name is in place. Its 13 characters fit within the kernel's limit.
				os_set_thread_name("helper thread");
				helper_tid = syscall(SYS_gettid);
				for (;;)
					pause();
			},
			nullptr);
		while (!helper_tid)
			usleep(1000);
		fprintf(stderr, "helper=%lX\n", static_cast<unsigned long>(helper_tid.load()));
		write_to_read_only_memory();
	});
	std::smatch helper;
	ASSERT_TRUE(std::regex_search(result.error_output, helper, std::regex("helper=([0-9A-F]+)\n")));
	// The kernel keeps 15 bytes of another thread's name.
	EXPECT_TRUE(contains(result.error_output, "\r\nThread " + helper[1].str() + ": helper thread\r\n"))
		<< result.error_output;
}

namespace {

// Shared between a parked thread and the one that crashes. The parked thread keeps a pointer to
// its entry, so the entry must live as long as the process. tid stays 0 until the thread has
// finished its setup.
struct named_thread {
	const char *name;
	bool blocks_signals;
	std::atomic<long> tid{0};
};

// Names itself, reports that it is ready and sleeps until the process dies.
void *park_named_thread(void *param)
{
	auto *thread = static_cast<named_thread *>(param);
	// With its signals blocked, the thread cannot run a handler that would report its own frames.
	// This happens before tid is stored, so the crash cannot start while the thread could still
	// answer.
	if (thread->blocks_signals) {
		sigset_t all;
		sigfillset(&all);
		pthread_sigmask(SIG_BLOCK, &all, nullptr);
	}
	os_set_thread_name(thread->name);
	thread->tid = syscall(SYS_gettid);
	for (;;)
		pause();
	return nullptr;
}

// Starts the threads, prints "name=TID" for each and crashes.
void crash_with_threads(named_thread *threads, size_t count)
{
	// The handles are dropped because nobody joins these threads; they end with the process. All
	// of them are started before the first wait, and the crash comes only after the last one has
	// published its id, so the report meets every thread in its final state.
	vuk_init_win32_crash_handler();
	for (size_t i = 0; i < count; i++) {
		pthread_t handle;
		pthread_create(&handle, nullptr, park_named_thread, &threads[i]);
	}
	for (size_t i = 0; i < count; i++) {
		while (!threads[i].tid)
			usleep(1000);
		fprintf(stderr, "%s=%lX\n", threads[i].name, static_cast<unsigned long>(threads[i].tid.load()));
	}
	write_to_read_only_memory();
}

// The report's section of one thread, shown under its name: from its header to the next blank line.
std::string thread_section(const std::string &report, const std::string &name, const std::string &shown)
{
	// Looks up the id that crash_with_threads printed under the full name. The header is then
	// searched with the shown name, which can be shorter. If several threads share a name, the
	// first printed one is used. A failed lookup returns a text in parentheses, which then appears
	// in the failed assertion.
	std::smatch tid;
	if (!std::regex_search(report, tid, std::regex(name + "=([0-9A-F]+)\n")))
		return "(no tid printed for " + name + ")";
	const std::string header = "\r\nThread " + tid[1].str() + ": " + shown + "\r\n";
	const size_t start = report.find(header);
	if (start == std::string::npos)
		return "(no header for " + name + ")";
	// The search starts after the header's own leading line break. With the header at 100 and the
	// blank line at 340, the section is the 238 characters from 102 on. Without a blank line it
	// runs to the end of the report.
	const size_t end = report.find("\r\n\r\n", start + 2);
	return report.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

} // namespace

TEST(CrashHandler, ReportsTheFramesAndFullNameOfEveryThread)
{
	child_result result = run_child([] {
		// These names are longer than the 15 bytes the kernel keeps, so a full name in the report
		// cannot have come from the kernel's copy.
		static named_thread threads[] = {{"first worker with a long name", false},
						 {"second worker with a long name", false},
						 {"third worker with a long name", false}};
		crash_with_threads(threads, 3);
	});
	const std::string &report = result.error_output;
	// Each parks in pause(): its first frame is its own, not the crashing thread's.
	const std::regex frame_line(
		"Address\r\n[0-9A-F]{16} [0-9A-F]{16} 0{16} 0{16} 0{16} 0{16} libc\\.so\\.6!pause\\+0x");
	for (const char *name :
	     {"first worker with a long name", "second worker with a long name", "third worker with a long name"}) {
		const std::string section = thread_section(report, name, name);
		EXPECT_TRUE(contains(section, "\r\nStack            EIP              Arg0"));
		EXPECT_TRUE(std::regex_search(section, frame_line)) << "no frame of " << name << ":\n" << section;
		EXPECT_FALSE(contains(section, "(no answer)")) << section;
	}
	EXPECT_TRUE(contains(report, "\r\nLoaded modules:\r\n")) << "every thread answered in time";
}

TEST(CrashHandler, AThreadThatCannotAnswerIsMarkedAndTheReportGoesOn)
{
	child_result result = run_child([] {
		// The first name has 18 characters and is expected cut to its first 15, "deaf worker thr".
		// The second has 23 and must appear whole, which shows that one silent thread does not
		// spoil the section of another.
		static named_thread threads[] = {{"deaf worker thread", true}, {"answering worker thread", false}};
		crash_with_threads(threads, 2);
	});
	const std::string &report = result.error_output;
	// The kernel's cut of a name is all that is left of a thread that does not answer.
	const std::string deaf = thread_section(report, "deaf worker thread", "deaf worker thr");
	EXPECT_TRUE(contains(deaf, "Address\r\n(no answer: the thread blocks the signal)")) << deaf;
	const std::string answering = thread_section(report, "answering worker thread", "answering worker thread");
	EXPECT_FALSE(contains(answering, "(no answer)")) << answering;
	EXPECT_TRUE(contains(report, "\r\nLoaded modules:\r\n"));
}

namespace {

// At namespace scope so that the crash callback, a lambda without captures, can reach the thread
// ids.
named_thread blocking_threads[24] = {};

// Whether the signal waits, undelivered, on the thread: it was sent there and the thread blocks it.
bool signal_pending_on(long tid, int signal_number)
{
	// SigPnd in the task's status file is the set of signals pending on this one thread; those
	// pending on the whole process are listed separately. If the file cannot be opened or the line
	// is absent, the answer is false.
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%ld/status", tid);
	FILE *status = fopen(path, "r");
	if (!status)
		return false;
	char line[256];
	unsigned long long pending = 0;
	while (fgets(line, sizeof(line), status))
		if (sscanf(line, "SigPnd: %llx", &pending) == 1)
			break;
	fclose(status);
	// Signal n is bit n - 1 of the mask. With glibc's usual SIGRTMIN of 34, SIGRTMIN + 7 is signal
	// 41 and bit 40.
	return (pending >> (signal_number - 1)) & 1;
}

} // namespace

TEST(CrashHandler, ThreadsThatBlockTheSignalAreNotAsked)
{
	child_result result = run_child([] {
		for (named_thread &thread : blocking_threads) {
			thread.name = "blocking worker";
			thread.blocks_signals = true;
		}
		// Runs once the report is made, while the threads still live.
		base_set_crash_handler(
			[](const char *format, va_list args, void *) {
				// A signal sent to a thread that blocks it stays pending, so a set bit proves that
				// the thread was asked in spite of its mask.
				for (const named_thread &thread : blocking_threads)
					if (signal_pending_on(thread.tid, SIGRTMIN + 7))
						fprintf(stderr, "asked %lX\n",
							static_cast<unsigned long>(thread.tid.load()));
				vfprintf(stderr, format, args);
				// _exit does not flush stdio, so the output is flushed first. The parent checks
				// for code 5 to know that this callback ran to its end.
				fflush(stderr);
				_exit(5);
			},
			nullptr);
		crash_with_threads(blocking_threads, 24);
	});
	const std::string &report = result.error_output;
	EXPECT_EQ(result.exit_code, 5) << report;
	EXPECT_FALSE(contains(report, "asked ")) << report;
	// All 24 threads have the same name, so this looks at the first one only. The count below
	// covers the others.
	const std::string first = thread_section(report, "blocking worker", "blocking worker");
	EXPECT_TRUE(contains(first, "Address\r\n(no answer: the thread blocks the signal)")) << first;
	size_t marked = 0;
	for (size_t at = report.find("(no answer: the thread blocks the signal)"); at != std::string::npos;
	     at = report.find("(no answer: the thread blocks the signal)", at + 1))
		marked++;
	EXPECT_EQ(marked, 24u);
	EXPECT_TRUE(contains(report, "\r\nLoaded modules:\r\n"));
}

TEST(CrashHandler, AbortsAndOutOfMemoryAreReported)
{
	child_result aborted = run_child([] {
		vuk_init_win32_crash_handler();
		abort();
	});
	// rfind with position 0 looks only at the start of the text, so these checks mean "begins
	// with" and also rule out any output before the report.
	EXPECT_NE(aborted.exit_code, 0);
	EXPECT_EQ(aborted.error_output.rfind("Unhandled exception: 6 (SIGABRT)\r\nDate/Time: ", 0), 0u)
		<< aborted.error_output;

	child_result out_of_memory = run_child([] {
		vuk_init_win32_crash_handler();
		os_oom();
	});
	EXPECT_NE(out_of_memory.exit_code, 0);
	// Running out of memory keeps the number of SIGABRT, 6, but the report names the cause instead
	// of the signal.
	EXPECT_EQ(out_of_memory.error_output.rfind("Unhandled exception: 6 (out of memory)\r\n", 0), 0u)
		<< out_of_memory.error_output;
}

TEST(CrashHandler, HandsTheReportToTheInstalledCrashHandler)
{
	child_result result = run_child([] {
		base_set_crash_handler(
			[](const char *format, va_list args, void *param) {
				char report[65536];
				vsnprintf(report, sizeof(report), format, args);
				// The compared prefix is exactly 30 characters and stops after the signal's name.
				// If it differs, the whole report is printed, so that the failed comparison in the
				// parent shows what came instead.
				fprintf(stderr, "%s|%s", static_cast<const char *>(param),
					strncmp(report, "Unhandled exception: 7 (SIGBUS", 30) == 0 ? "bus" : report);
				fflush(stderr);
				_exit(5);
			},
			const_cast<char *>("callback"));
		vuk_init_win32_crash_handler();
		// raise delivers the signal without any bad memory access, so the handler must also cope
		// with a signal that no faulting instruction caused.
		raise(SIGBUS);
	});
	EXPECT_EQ(result.exit_code, 5);
	EXPECT_EQ(result.error_output, "callback|bus");
}

TEST(CrashHandler, AFaultInsideTheReportEndsWithTheNestedCrashText)
{
	child_result result = run_child([] {
		// The callback faults while it is handling the first fault. The expected output is the
		// nested text alone, so nothing of the first report may reach stderr, and exit code 2
		// tells this path from an ordinary crash.
		base_set_crash_handler([](const char *, va_list, void *) { write_to_read_only_memory(); }, nullptr);
		vuk_init_win32_crash_handler();
		write_to_read_only_memory();
	});
	EXPECT_EQ(result.exit_code, 2);
	EXPECT_EQ(result.error_output, "Crashed in the crash handler");
}

TEST(CrashHandler, WithoutTheHandlerTheSignalKillsTheProcess)
{
	child_result result = run_child([] { raise(SIGILL); });
	// SIGILL is 4 on Linux, so the expected code is 1004.
	EXPECT_EQ(result.exit_code, 1000 + SIGILL);
	// Called in the parent, where this file installs no handler. The call has nothing to assert;
	// it only has to return.
	update_symbol_search_path();
}
