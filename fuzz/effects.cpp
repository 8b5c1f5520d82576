// Effect files as the program and its modules load them, parsed and compiled on a graphics context
// of the recording back-end, with each technique's passes begun as drawing would.
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "quiet-logs.hpp"
#include "util/bmem.h"

#include <cstdlib>
#include <string>

namespace {

graphics *context()
{
	static graphics *const made = [] {
		graphics *created = nullptr;
		if (gs_create(&created, VUK_FUZZ_GRAPHICS_BACKEND, 0) != GS_SUCCESS)
			std::abort();
		gs_enter_context(created);
		return created;
	}();
	return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	(void)context();
	const std::string text(reinterpret_cast<const char *>(data), size);
	char *errors = nullptr;
	// Without a file name the effect is not cached, so each one goes with its input.
	gs_effect *effect = gs_effect_create(text.c_str(), nullptr, &errors);
	bfree(errors);
	if (!effect)
		return 0;
	for (size_t i = 0; i < gs_effect_get_num_params(effect); i++)
		(void)gs_effect_get_param_by_idx(effect, i);
	if (gs_technique *technique = gs_effect_get_technique(effect, "Draw")) {
		const size_t passes = gs_technique_begin(technique);
		for (size_t pass = 0; pass < passes; pass++)
			if (gs_technique_begin_pass(technique, pass))
				gs_technique_end_pass(technique);
		gs_technique_end(technique);
	}
	gs_effect_destroy(effect);
	return 0;
}
