// Class words on 1,000 widgets that already carry them, against reading the property alone (no
// repolish may happen; the target is under 1 ms), and hover events on a 30-child widget with the
// state filter, against the same events without it (the time per event is read).
#include "bench/frontend/bench-program.hpp"
#include "bench/support/bench-runner.hpp"

#include "common/state-event-filter.hpp"
#include "common/style-classes.hpp"
#include "tests/support/frontend/counting-style.hpp"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int widget_count = 1000;
constexpr int child_count = 30;

struct ClassedWidgets {
	ClassedWidgets()
	{
		for (int i = 0; i < widget_count; i++) {
			widgets.push_back(std::make_unique<QWidget>());
			widgets.back()->setStyle(&style);
			widgets.back()->setProperty("class", "panel hover");
		}
		style.polished = 0;
	}
	CountingStyle style;
	std::vector<std::unique_ptr<QWidget>> widgets;
};

void BM_unchanged_class_words(benchmark::State &state)
{
	vuk_bench::application();
	ClassedWidgets set;
	const QString present = "hover";
	const QString classes = "panel hover";
	for (auto _ : state)
		for (auto &widget : set.widgets) {
			AddClassToWidget(widget.get(), present);
			SetWidgetClasses(widget.get(), classes);
		}
	state.counters["repolishes"] = double(set.style.polished);
	state.SetItemsProcessed(state.iterations() * widget_count);
}

void BM_read_class_property(benchmark::State &state)
{
	vuk_bench::application();
	ClassedWidgets set;
	for (auto _ : state)
		for (auto &widget : set.widgets)
			benchmark::DoNotOptimize(widget->property("class").toString());
	state.SetItemsProcessed(state.iterations() * widget_count);
}

void hover_events(benchmark::State &state, bool filtered)
{
	vuk_bench::application();
	QWidget parent;
	auto *layout = new QVBoxLayout(&parent);
	for (int i = 0; i < child_count; i++)
		layout->addWidget(new QWidget);
	if (filtered)
		AddStateEventFilter(nullptr, &parent);
	for (auto _ : state) {
		QEvent enter(QEvent::HoverEnter);
		QApplication::sendEvent(&parent, &enter);
		QEvent leave(QEvent::HoverLeave);
		QApplication::sendEvent(&parent, &leave);
		// The icon tints the filter schedules run here, as they would after each event.
		QCoreApplication::processEvents();
	}
	state.SetItemsProcessed(state.iterations() * 2);
}

void BM_hover_with_state_filter(benchmark::State &state)
{
	hover_events(state, true);
}

void BM_hover_without_filter(benchmark::State &state)
{
	hover_events(state, false);
}

} // namespace

BENCHMARK(BM_unchanged_class_words)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_class_property)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hover_with_state_filter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hover_without_filter)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool style_classes_ratios =
	vuk_bench::add_ratios({{"BM_unchanged_class_words", "BM_read_class_property", "under 1 ms, no repolish"},
			       {"BM_hover_with_state_filter", "BM_hover_without_filter", "time per event, read"}});
