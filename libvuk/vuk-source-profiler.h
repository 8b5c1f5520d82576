/* Per-source timing results: tick and render times, GPU render times and asynchronous frame rates
 * over the last five seconds, for anyone who switches the source profiler on. */
#pragma once

#include "vuk-defs.h"

#include <stdbool.h>
#include <stdint.h>

VUK_C_BEGIN

typedef struct source_profiler_result {
	uint64_t tick_mean_ns;
	uint64_t tick_max_ns;
	uint64_t render_mean_ns;
	uint64_t render_max_ns;
	uint64_t render_gpu_mean_ns;
	uint64_t render_gpu_max_ns;
	uint64_t render_total_mean_ns;
	uint64_t render_gpu_total_mean_ns;
	double async_input_fps;
	double async_rendered_fps;
	uint64_t async_input_min_interval_ns;
	uint64_t async_input_max_interval_ns;
	uint64_t async_rendered_min_interval_ns;
	uint64_t async_rendered_max_interval_ns;
} source_profiler_result;

EXPORT void source_profiler_enable(bool enable);
EXPORT void source_profiler_gpu_enable(bool enable);
EXPORT bool source_profiler_fill_result(const vuk_source *source, source_profiler_result *result);
EXPORT source_profiler_result *source_profiler_get_result(const vuk_source *source);

VUK_C_END
