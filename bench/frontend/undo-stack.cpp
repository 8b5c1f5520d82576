// The undo history under a long run of large edits (100,000 actions with 64 KiB data texts, 5000
// kept, resident memory flat once the history is full; target under 2 s), beside the same strings
// kept in a plain bounded deque. Then a slot invoked by name, direct and queued, beside a plain call.
#include "bench/frontend/bench-program.hpp"
#include "bench/support/bench-runner.hpp"

#include "main-window/undo-stack.hpp"

#include "ui_VUKBasic.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int action_count = 100'000;
constexpr size_t data_size = 64 * 1024;

// Takes the second field of statm, the resident pages, and scales it by the page size: 25,600
// pages of 4096 bytes give 100 MiB. The result is 0 if the file cannot be opened or parsed.
double resident_mib()
{
	long pages = 0;
	long resident = 0;
	if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
		if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		std::fclose(statm);
	}
	return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Members are built in declaration order and destroyed in reverse. setupUi runs in the constructor
// body because it needs the finished window.
struct MainForm {
	MainForm()
	{
		ui = std::make_unique<Ui::VUKBasic>();
		ui->setupUi(&window);
	}
	// Before the window: widgets need the application object.
	QApplication &app = vuk_bench::application();
	QMainWindow window;
	std::unique_ptr<Ui::VUKBasic> ui;
};

void BM_undo_stack_long_run(benchmark::State &state)
{
	MainForm form;
	const std::string undo_data(data_size, 'u');
	const std::string redo_data(data_size, 'r');
	const undo_redo_cb apply = [](const std::string &) {};
	double full_mib = 0;
	double end_mib = 0;
	size_t kept = 0;
	for (auto _ : state) {
		// The stack lives for one iteration, so its destruction is timed too; both memory readings
		// and the count are taken before that.
		undo_stack stack(form.ui);
		for (int i = 0; i < action_count; i++) {
			stack.add_action(QStringLiteral("Edit"), apply, apply, undo_data, redo_data);
			// With MaxEntries at 5000 this holds once, at i = 4999, right after the add that fills
			// the history; the reading after the other 95,000 adds is set against it.
			if (i + 1 == int(undo_stack::MaxEntries))
				full_mib = resident_mib();
		}
		end_mib = resident_mib();
		kept = stack.UndoCount();
	}
	state.counters["kept"] = double(kept);
	state.counters["rss_full_MiB"] = full_mib;
	state.counters["rss_end_MiB"] = end_mib;
}

void BM_bounded_deque_long_run(benchmark::State &state)
{
	const std::string undo_data(data_size, 'u');
	const std::string redo_data(data_size, 'r');
	for (auto _ : state) {
		std::deque<std::pair<std::string, std::string>> kept;
		for (int i = 0; i < action_count; i++) {
			// Making room before the insert keeps the deque at MaxEntries pairs or fewer, oldest
			// at the back. 5000 pairs of two 64 KiB strings are 625 MiB of text.
			while (kept.size() >= undo_stack::MaxEntries)
				kept.pop_back();
			kept.emplace_front(undo_data, redo_data);
		}
		benchmark::DoNotOptimize(kept.size());
	}
}

void BM_slot_by_name_direct(benchmark::State &state)
{
	MainForm form;
	undo_stack stack(form.ui);
	for (auto _ : state)
		QMetaObject::invokeMethod(&stack, "reset_repeatable_state", Qt::DirectConnection);
}

void BM_slot_by_name_queued(benchmark::State &state)
{
	MainForm form;
	undo_stack stack(form.ui);
	for (auto _ : state) {
		// Queuing only posts an event. The next line delivers it to this one receiver, so each
		// iteration pays for the whole round trip and the queue does not grow.
		QMetaObject::invokeMethod(&stack, "reset_repeatable_state", Qt::QueuedConnection);
		QCoreApplication::sendPostedEvents(&stack, QEvent::MetaCall);
	}
}

void BM_slot_plain_call(benchmark::State &state)
{
	MainForm form;
	undo_stack stack(form.ui);
	for (auto _ : state) {
		stack.reset_repeatable_state();
		benchmark::ClobberMemory();
	}
}

} // namespace

// A fixed count of one keeps the library from repeating 100,000 adds, and it puts /iterations:1
// into the names the ratios below must match.
BENCHMARK(BM_undo_stack_long_run)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_bounded_deque_long_run)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_slot_by_name_direct);
BENCHMARK(BM_slot_by_name_queued);
BENCHMARK(BM_slot_plain_call);

[[maybe_unused]] const bool undo_stack_ratios =
	vuk_bench::add_ratios({{"BM_undo_stack_long_run/iterations:1", "BM_bounded_deque_long_run/iterations:1",
				"under 2 s; 5000 kept; rss_end close to rss_full"},
			       {"BM_slot_by_name_direct", "BM_slot_plain_call", "read"},
			       {"BM_slot_by_name_queued", "BM_slot_plain_call", "read"}});
