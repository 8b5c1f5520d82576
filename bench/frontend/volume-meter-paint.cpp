// One mixer meter's repaint at the redraw timer's rate: the cached scale and zones plus the bars,
// against drawing the scale and zones anew for every paint (the time per paint is read; at 16 ms a
// frame, eight meters should take well under a millisecond).
#include "bench/frontend/bench-program.hpp"
#include "bench/support/bench-runner.hpp"

#include "mixer/volume-meter.hpp"
#include "libvuk/vuk.h"

#include <QApplication>
#include <QImage>

#include <memory>
#include <vector>

namespace {

struct MeterBench : vuk_bench::HeldApplication {
	// The comma expression picks the Qt platform before QApplication is constructed, which is when
	// Qt reads that choice, and still yields argc itself as the reference QApplication needs.
	MeterBench() : app((vuk_bench::choose_qt_platform(vuk_bench::BenchDisplay::offscreen), argc), argv)
	{
		vuk_bench::drop_log_lines();
		vuk_startup("en-US", nullptr, nullptr);
		vuk_source_info info = {};
		info.id = "meter_bench_audio";
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.output_flags = VUK_SOURCE_AUDIO;
		info.get_name = [](void *) { return "Bench"; };
		// The source pointer doubles as the instance data, so nothing is allocated here and
		// destroy has nothing to free.
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		vuk_register_source(&info);
		source = vuk_source_create("meter_bench_audio", "Bench", nullptr, nullptr);
		meter = std::make_unique<VolumeMeter>(nullptr, source);
		meter->resize(300, 40);
		meter->redrawTick();
		target = QImage(meter->size(), QImage::Format_ARGB32_Premultiplied);
	}
	// Tears down in reverse order of setup: the meter was built on the source, and the source
	// belongs to the core. The application is a member, so it outlives this body and the widget
	// with it.
	~MeterBench() override
	{
		meter.reset();
		vuk_source_release(source);
		vuk_shutdown();
		base_set_log_handler(nullptr, nullptr);
	}

	void Paint(bool rebuild)
	{
		// receiveLevels gets bare pointers without a count, so each array has an entry for every
		// possible channel.
		const std::vector<float> magnitude(VolumeMeter::MaxChannels, -24.0f);
		const std::vector<float> peak(VolumeMeter::MaxChannels, -12.0f);
		meter->receiveLevels(magnitude.data(), peak.data(), peak.data());
		// Both benchmarks pay for the levels and the render; this call is the only difference
		// between them.
		if (rebuild)
			meter->rebuildBackground(true);
		meter->render(&target);
	}

	// These precede app because QApplication keeps references to argc and argv, which must be set
	// before it is built and outlive it. The name takes five letters and a terminator.
	int argc = 1;
	char name[6] = "bench";
	char *argv[2] = {name, nullptr};
	QApplication app;
	vuk_source *source = nullptr;
	std::unique_ptr<VolumeMeter> meter;
	QImage target;
};

void meter_paints(benchmark::State &state, bool rebuild)
{
	MeterBench &bench = vuk_bench::hold_application<MeterBench>();
	for (auto _ : state)
		bench.Paint(rebuild);
	state.SetItemsProcessed(state.iterations());
}

void BM_meter_paint_cached_background(benchmark::State &state)
{
	meter_paints(state, false);
}

void BM_meter_paint_background_redrawn(benchmark::State &state)
{
	meter_paints(state, true);
}

} // namespace

BENCHMARK(BM_meter_paint_cached_background)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_meter_paint_background_redrawn)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool volume_meter_paint_ratios = vuk_bench::add_ratios(
	{{"BM_meter_paint_cached_background", "BM_meter_paint_background_redrawn", "time per paint, read"}});
