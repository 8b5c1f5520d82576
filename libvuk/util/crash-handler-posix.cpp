// Turns fatal signals into a crash report: the signal, time, versions, the frames of every thread and
// the loaded modules. It runs inside the signal handler, so everything it needs is read at install
// time and the text is built in static buffers with plain system calls. Each other thread is asked
// with a signal of its own to hand over its frames and full name, unless it blocks that signal, and
// the waits for all of them together are bounded.
#include "crash-handler.h"
#include "platform-debug-internal.hpp"
#include "system-facts-internal.hpp"
#include "threading.h"

#include "base.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int nested_crash_exit_code = 2;
constexpr size_t alternate_stack_size = 256 * 1024;
constexpr size_t max_frames = 128;
constexpr size_t max_modules = 2048;
constexpr size_t max_thread_name = 256;
// Long enough for a busy machine to schedule the thread, short enough that a few stuck threads
// cannot hold the report back for long.
constexpr int64_t answer_wait_ns = 2'000'000'000;
// What all the threads together may take: past it the others are listed without asking them.
constexpr int64_t report_wait_ns = 4'000'000'000;

// A real-time signal reserved for asking a thread for its frames.
int thread_report_signal()
{
	return SIGRTMIN + 7;
}

// Appends text to a fixed buffer; what does not fit is dropped, the buffer stays terminated.
class report_text {
      public:
	report_text(char *storage, size_t capacity) : data(storage), capacity(capacity) { clear(); }

	void clear()
	{
		length = 0;
		data[0] = 0;
	}

	report_text &text(const char *value)
	{
		for (; value && *value; value++)
			character(*value);
		return *this;
	}

	report_text &character(char value)
	{
		if (length + 1 < capacity) {
			data[length++] = value;
			data[length] = 0;
		}
		return *this;
	}

	// Upper-case hexadecimal, padded with zeros to width.
	report_text &hex(uint64_t value, int width = 0)
	{
		char digits[16];
		int count = 0;
		do {
			digits[count++] = "0123456789ABCDEF"[value & 0xF];
			value >>= 4;
		} while (value && count < 16);
		for (int pad = count; pad < width; pad++)
			character('0');
		while (count > 0)
			character(digits[--count]);
		return *this;
	}

	report_text &lower_hex(uint64_t value)
	{
		char digits[16];
		int count = 0;
		do {
			digits[count++] = "0123456789abcdef"[value & 0xF];
			value >>= 4;
		} while (value && count < 16);
		while (count > 0)
			character(digits[--count]);
		return *this;
	}

	report_text &decimal(int64_t value, int width = 0)
	{
		uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
		char digits[20];
		int count = 0;
		do {
			digits[count++] = static_cast<char>('0' + magnitude % 10);
			magnitude /= 10;
		} while (magnitude);
		if (value < 0)
			character('-');
		for (int pad = count; pad < width; pad++)
			character('0');
		while (count > 0)
			character(digits[--count]);
		return *this;
	}

	const char *c_str() const { return data; }

      private:
	char *data;
	size_t capacity;
	size_t length;
};

struct module_range {
	uint64_t base;
	uint64_t end;
	const char *name;
};

// Everything below is written once at install time or only by the thread that handles the crash.
char report_storage[1024 * 1024];
char kernel_release[256];
char distribution[256];
char cpu_name[256];
char program_path[4096];
long utc_offset_seconds;
void *backtrace_frames[max_frames];
module_range modules[max_modules];
size_t module_count;
char task_entries[16384];
char small_file[512];
char task_status[8192];

std::atomic<bool> installed{false};
std::atomic<pid_t> handling_thread{0};

// What an asked thread hands over. The state holds the asked thread's id until that thread
// takes it for writing; a thread that answers too late finds another state and leaves the
// record alone.
constexpr pid_t answer_idle = 0;
constexpr pid_t answer_writing = -1;
constexpr pid_t answer_written = -2;

struct thread_answer {
	std::atomic<pid_t> state{answer_idle};
	uint64_t pc;
	uint64_t sp;
	int frame_count;
	void *frames[max_frames];
	char name[max_thread_name];
};

thread_answer answer;

void copy_fact(char *destination, size_t size, const std::string &value)
{
	size_t length = value.size() < size - 1 ? value.size() : size - 1;
	memcpy(destination, value.data(), length);
	destination[length] = 0;
}

void write_stderr(const char *text)
{
	size_t length = strlen(text);
	while (length > 0) {
		ssize_t written = write(STDERR_FILENO, text, length);
		if (written <= 0)
			return;
		text += written;
		length -= static_cast<size_t>(written);
	}
}

const char *signal_name(int signal_number)
{
	switch (signal_number) {
	case SIGSEGV:
		return "SIGSEGV";
	case SIGBUS:
		return "SIGBUS";
	case SIGILL:
		return "SIGILL";
	case SIGFPE:
		return "SIGFPE";
	case SIGABRT:
		return "SIGABRT";
	default:
		return "signal";
	}
}

uint64_t instruction_pointer(const void *context)
{
	const auto *user_context = static_cast<const ucontext_t *>(context);
	if (!user_context)
		return 0;
#if defined(__x86_64__)
	return static_cast<uint64_t>(user_context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
	return user_context->uc_mcontext.pc;
#else
	return 0;
#endif
}

uint64_t stack_pointer(const void *context)
{
	const auto *user_context = static_cast<const ucontext_t *>(context);
	if (!user_context)
		return 0;
#if defined(__x86_64__)
	return static_cast<uint64_t>(user_context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
	return user_context->uc_mcontext.sp;
#else
	return 0;
#endif
}

int collect_module(struct dl_phdr_info *info, size_t, void *)
{
	if (module_count >= max_modules)
		return 1;
	uint64_t low = UINT64_MAX;
	uint64_t high = 0;
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const auto &header = info->dlpi_phdr[i];
		if (header.p_type != PT_LOAD)
			continue;
		if (header.p_vaddr < low)
			low = header.p_vaddr;
		if (header.p_vaddr + header.p_memsz > high)
			high = header.p_vaddr + header.p_memsz;
	}
	if (low >= high)
		return 0;
	const char *name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : program_path;
	modules[module_count++] = {info->dlpi_addr + low, info->dlpi_addr + high, name};
	return 0;
}

const module_range *module_of(uint64_t address)
{
	for (size_t i = 0; i < module_count; i++)
		if (address >= modules[i].base && address < modules[i].end)
			return &modules[i];
	return nullptr;
}

const char *file_part(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

// The local time as "%Y-%m-%d, %X" in the C locale, with the offset read at install time.
void append_local_time(report_text &report)
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	int64_t seconds = static_cast<int64_t>(now.tv_sec) + utc_offset_seconds;
	int64_t days = seconds / 86400;
	int64_t second_of_day = seconds % 86400;
	if (second_of_day < 0) {
		second_of_day += 86400;
		days--;
	}
	// Civil date from a day count since 1970-01-01.
	days += 719468;
	int64_t era = (days >= 0 ? days : days - 146096) / 146097;
	int64_t day_of_era = days - era * 146097;
	int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	int64_t month_index = (5 * day_of_year + 2) / 153;
	int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
	int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
	int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

	report.decimal(year, 4).character('-').decimal(month, 2).character('-').decimal(day, 2).text(", ");
	report.decimal(second_of_day / 3600, 2).character(':').decimal(second_of_day / 60 % 60, 2).character(':');
	report.decimal(second_of_day % 60, 2);
}

bool read_small_file(const char *path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	ssize_t size = read(fd, small_file, sizeof(small_file) - 1);
	close(fd);
	if (size <= 0)
		return false;
	small_file[size] = 0;
	if (small_file[size - 1] == '\n')
		small_file[size - 1] = 0;
	return true;
}

void append_thread_header(report_text &report, pid_t thread, const char *name, bool crashed)
{
	report.text("\r\nThread ").hex(static_cast<uint64_t>(thread)).character(':');
	if (name && *name)
		report.character(' ').text(name);
	if (crashed)
		report.text(" (Crashed)");
	report.text("\r\n");
}

void append_frame(report_text &report, uint64_t stack, uint64_t pc)
{
	const module_range *module = module_of(pc);
	const char *module_name = module ? file_part(module->name) : "<unknown>";

	report.hex(stack, 16).character(' ').hex(pc, 16);
	for (int argument = 0; argument < 4; argument++)
		report.character(' ').hex(0, 16);
	report.character(' ').text(module_name).character('!');

	// Only a symbol whose extent holds the address names it; the nearest exported one would mislead.
	Dl_info info;
	void *symbol_entry = nullptr;
	int found = dladdr1(reinterpret_cast<void *>(pc), &info, &symbol_entry, RTLD_DL_SYMENT);
	const auto *symbol = static_cast<const ElfW(Sym) *>(symbol_entry);
	if (found && info.dli_sname && symbol && info.dli_saddr) {
		uint64_t start = reinterpret_cast<uint64_t>(info.dli_saddr);
		if (pc >= start && pc < start + symbol->st_size) {
			report.text(info.dli_sname).text("+0x").lower_hex(pc - start).text("\r\n");
			return;
		}
	}
	report.text("0x").lower_hex(pc).text("\r\n");
}

const char *const frame_columns = "Stack            EIP              Arg0             Arg1             Arg2   "
				  "          Arg3             Address\r\n";

// The frames a backtrace taken inside a signal handler holds, from the interrupted one on: the
// first frames are the handler's and the signal trampoline's.
void append_frames(report_text &report, void *const *frames, int count, uint64_t pc, uint64_t sp)
{
	int first = -1;
	for (int i = 0; i < count && first < 0; i++)
		if (reinterpret_cast<uint64_t>(frames[i]) == pc)
			first = i;
	if (first < 0) {
		append_frame(report, sp, pc);
		return;
	}
	for (int i = first; i < count; i++)
		append_frame(report, i == first ? sp : 0, reinterpret_cast<uint64_t>(frames[i]));
}

void append_crashing_thread(report_text &report, pid_t thread, uint64_t fault_pc, uint64_t fault_sp)
{
	const char *name = os_get_thread_name();
	if (!name && read_small_file("/proc/thread-self/comm"))
		name = small_file;
	append_thread_header(report, thread, name, true);
	report.text(frame_columns);
	int count = backtrace(backtrace_frames, static_cast<int>(max_frames));
	append_frames(report, backtrace_frames, count, fault_pc, fault_sp);
}

// Runs on an asked thread: its own frames and the full name it gave itself.
void answer_report_request(int, siginfo_t *, void *context)
{
	const int saved_errno = errno;
	pid_t expected = static_cast<pid_t>(syscall(SYS_gettid));
	if (answer.state.compare_exchange_strong(expected, answer_writing)) {
		answer.pc = instruction_pointer(context);
		answer.sp = stack_pointer(context);
		answer.frame_count = backtrace(answer.frames, static_cast<int>(max_frames));
		const char *name = os_get_thread_name();
		size_t length = 0;
		for (; name && name[length] && length + 1 < max_thread_name; length++)
			answer.name[length] = name[length];
		answer.name[length] = 0;
		answer.state.store(answer_written);
	}
	errno = saved_errno;
}

int64_t monotonic_ns()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// When the asking of the other threads has to end, whatever is left to ask.
int64_t report_deadline;

bool wait_for_state(pid_t wanted)
{
	int64_t deadline = monotonic_ns() + answer_wait_ns;
	if (deadline > report_deadline)
		deadline = report_deadline;
	while (answer.state.load() != wanted) {
		if (monotonic_ns() >= deadline)
			return false;
		struct timespec pause_time = {0, 1'000'000};
		nanosleep(&pause_time, nullptr);
	}
	return true;
}

// Asks one thread for its answer. False when it gave none in time; the record stays unusable
// when the thread is still writing, so nobody else is asked then.
bool ask_thread(pid_t thread, bool &record_usable)
{
	answer.state.store(thread);
	if (syscall(SYS_tgkill, getpid(), thread, thread_report_signal()) == 0 && wait_for_state(answer_written)) {
		answer.state.store(answer_idle);
		return true;
	}
	pid_t expected = thread;
	if (answer.state.compare_exchange_strong(expected, answer_idle))
		return false;
	// It began to write just as the wait ended.
	if (wait_for_state(answer_written)) {
		answer.state.store(answer_idle);
		return true;
	}
	record_usable = false;
	return false;
}

// Whether the line "SigBlk:" of the thread's status holds the report signal: such a thread (the
// graphics driver's, for one) could never answer, so it is not waited for.
bool blocks_report_signal(const char *entry_name)
{
	char path[64];
	report_text path_text(path, sizeof(path));
	path_text.text("/proc/self/task/").text(entry_name).text("/status");
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	size_t length = 0;
	for (ssize_t got = 1; got > 0 && length + 1 < sizeof(task_status); length += static_cast<size_t>(got)) {
		got = read(fd, task_status + length, sizeof(task_status) - 1 - length);
		if (got <= 0)
			break;
	}
	close(fd);
	task_status[length] = 0;

	const char *line = strstr(task_status, "\nSigBlk:");
	if (!line)
		return false;
	const char *digit = line + strlen("\nSigBlk:");
	while (*digit == ' ' || *digit == '\t')
		digit++;
	// The mask is hexadecimal, signal 1 in its lowest bit.
	const char *end = digit;
	while ((*end >= '0' && *end <= '9') || (*end >= 'a' && *end <= 'f') || (*end >= 'A' && *end <= 'F'))
		end++;
	const int bit = thread_report_signal() - 1;
	const char *holding = end - 1 - bit / 4;
	if (holding < digit)
		return false;
	const int value = *holding <= '9' ? *holding - '0' : (*holding | 0x20) - 'a' + 10;
	return (value >> (bit % 4)) & 1;
}

void append_other_thread(report_text &report, pid_t thread, const char *entry_name, bool &record_usable)
{
	const bool deaf = blocks_report_signal(entry_name);
	const bool in_time = monotonic_ns() < report_deadline;
	const bool answered = !deaf && in_time && record_usable && ask_thread(thread, record_usable);
	const char *name = answered && answer.name[0] ? answer.name : nullptr;
	if (!name) {
		char path[64];
		report_text path_text(path, sizeof(path));
		path_text.text("/proc/self/task/").text(entry_name).text("/comm");
		if (read_small_file(path))
			name = small_file;
	}
	append_thread_header(report, thread, name, false);
	report.text(frame_columns);
	if (answered)
		append_frames(report, answer.frames, answer.frame_count, answer.pc, answer.sp);
	else if (deaf)
		report.text("(no answer: the thread blocks the signal)\r\n");
	else
		report.text("(no answer)\r\n");
}

struct kernel_dirent {
	uint64_t inode;
	int64_t offset;
	unsigned short record_length;
	unsigned char type;
	char name[1];
};

void append_other_threads(report_text &report, pid_t crashing)
{
	int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	bool record_usable = true;
	report_deadline = monotonic_ns() + report_wait_ns;
	for (;;) {
		long size = syscall(SYS_getdents64, fd, task_entries, sizeof(task_entries));
		if (size <= 0)
			break;
		for (long position = 0; position < size;) {
			auto *entry = reinterpret_cast<kernel_dirent *>(task_entries + position);
			position += entry->record_length;
			if (entry->name[0] < '0' || entry->name[0] > '9')
				continue;
			pid_t thread = 0;
			for (const char *digit = entry->name; *digit >= '0' && *digit <= '9'; digit++)
				thread = thread * 10 + (*digit - '0');
			if (thread != crashing)
				append_other_thread(report, thread, entry->name, record_usable);
		}
	}
	close(fd);
}

void build_report(report_text &report, int signal_number, const siginfo_t *info, const void *context)
{
	module_count = 0;
	dl_iterate_phdr(collect_module, nullptr);

	pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
	uint64_t fault_pc = instruction_pointer(context);
	uint64_t fault_sp = stack_pointer(context);
	const module_range *fault_module = module_of(fault_pc);

	report.text("Unhandled exception: ").lower_hex(static_cast<uint64_t>(signal_number)).text(" (");
	report.text(libvuk::os::out_of_memory_marked() ? "out of memory" : signal_name(signal_number));
	if (signal_number != SIGABRT && info && info->si_code > 0)
		report.text(", address ").hex(reinterpret_cast<uint64_t>(info->si_addr));
	report.text(")\r\nDate/Time: ");
	append_local_time(report);
	report.text("\r\nFault address: ").hex(fault_pc).text(" (");
	report.text(fault_module ? file_part(fault_module->name) : "<unknown>").text(")\r\n");
	report.text("libvuk version: 32.0.4 (64-bit)\r\n");
	report.text("Linux version: ").text(kernel_release).text(" (release: ").text(distribution);
	report.text("; 64-bit)\r\nCPU: ").text(cpu_name).text("\r\n\r\n");

	append_crashing_thread(report, thread, fault_pc, fault_sp);
	append_other_threads(report, thread);

	report.text("\r\nLoaded modules:\r\n");
	report.text("Base Address                      Module\r\n");
	for (size_t i = 0; i < module_count; i++)
		report.hex(modules[i].base, 16)
			.character('-')
			.hex(modules[i].end, 16)
			.character(' ')
			.text(modules[i].name)
			.text("\r\n");
}

// Hands the signal back to the system: the debugger, or the default action, takes over.
void pass_on(int signal_number, const siginfo_t *info)
{
	signal(signal_number, SIG_DFL);
	if (!info || info->si_code <= 0)
		raise(signal_number);
}

void handle_fatal_signal(int signal_number, siginfo_t *info, void *context)
{
	if (libvuk::os::debugger_attached()) {
		pass_on(signal_number, info);
		return;
	}

	pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
	pid_t expected = 0;
	if (!handling_thread.compare_exchange_strong(expected, self)) {
		if (expected == self) {
			write_stderr("Crashed in the crash handler");
			_exit(nested_crash_exit_code);
		}
		// Another thread is writing the report and will end the process.
		for (;;)
			pause();
	}

	report_text report(report_storage, sizeof(report_storage));
	build_report(report, signal_number, info, context);
	bcrash("%s", report.c_str());
}

void report_out_of_memory()
{
	raise(SIGABRT);
}

void install_alternate_stack()
{
	void *stack = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (stack == MAP_FAILED)
		return;
	stack_t alternate{};
	alternate.ss_sp = stack;
	alternate.ss_size = alternate_stack_size;
	if (sigaltstack(&alternate, nullptr) != 0)
		munmap(stack, alternate_stack_size);
}

} // namespace

extern "C" {

void vuk_init_win32_crash_handler(void)
{
	if (installed.exchange(true))
		return;

	copy_fact(kernel_release, sizeof(kernel_release), libvuk::os::kernel_release());
	copy_fact(distribution, sizeof(distribution), libvuk::os::distribution_name());
	std::string cpu = libvuk::os::cpu_name();
	copy_fact(cpu_name, sizeof(cpu_name), cpu.empty() ? "<unable to query>" : cpu);
	ssize_t length = readlink("/proc/self/exe", program_path, sizeof(program_path) - 1);
	program_path[length > 0 ? length : 0] = 0;

	time_t now = time(nullptr);
	struct tm local;
	utc_offset_seconds = localtime_r(&now, &local) ? local.tm_gmtoff : 0;

	// The first backtrace loads the unwinder, which allocates; that must not happen inside the handler.
	backtrace(backtrace_frames, 1);

	install_alternate_stack();

	struct sigaction action {};
	action.sa_sigaction = handle_fatal_signal;
	// The handler stays armed while it runs, so a fault inside it is recognised as nested.
	action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
	sigemptyset(&action.sa_mask);
	for (int signal_number : fatal_signals)
		sigaction(signal_number, &action, nullptr);

	struct sigaction request {};
	request.sa_sigaction = answer_report_request;
	request.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
	sigemptyset(&request.sa_mask);
	sigaction(thread_report_signal(), &request, nullptr);

	libvuk::os::set_out_of_memory_reporter(report_out_of_memory);
}

void update_symbol_search_path(void) {}

} // extern "C"
