// A running core on the OpenGL back-end: one mix 1920x1080 to 1280x720 NV12 at 30 fps, read by a
// raw consumer for a run of seconds. Reports the lagged share (target under 1%), the memory held
// over the run (flat) and the allocations per frame once warm (none).
#include "bench/support/new-counter.hpp"
#include "raw-consumer-run.hpp"

namespace {

void BM_MixRunWithARawConsumer(benchmark::State &state)
{
	opengl_bench::run_mix_with_a_raw_consumer(state, opengl_bench::hd_nv12_mix_info(30, 1280, 720), nullptr,
						  operator_new_calls);
}
BENCHMARK(BM_MixRunWithARawConsumer)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
