// Shader texts as the graphics back-ends read them, declarations, samplers and functions, with every
// sampler's states converted as a back-end would.
#include "graphics/shader-parser.h"
#include "quiet-logs.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::quiet_libvuk_logs();
	const std::string text(reinterpret_cast<const char *>(data), size);
	shader_parser parser;
	shader_parser_init(&parser);
	if (shader_parse(&parser, text.c_str(), "fuzz.shader")) {
		for (size_t i = 0; i < parser.samplers.num; i++) {
			gs_sampler_info info;
			shader_sampler_convert(&parser.samplers.array[i], &info);
		}
		for (size_t i = 0; i < parser.params.num; i++)
			(void)get_shader_param_type(parser.params.array[i].type);
	}
	shader_parser_free(&parser);
	return 0;
}
