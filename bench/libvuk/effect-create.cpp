// Parsing and compiling a 500-line effect into per-pass shaders, against lexing and preprocessing
// the same text alone: the grammar, the dependency lookups and the shader texts should cost a
// small multiple of reading the tokens.
#include "bench/support/bench-runner.hpp"
#include "recording-context.hpp"

#include "graphics/effect.h"
#include "util/cf-parser.h"

#include <algorithm>
#include <string>

namespace {

constexpr int colour_count = 41; // helper i uses colours i and i + 1
constexpr int helper_count = 40;
constexpr int technique_count = 10;

// Uniforms, a sampler, a structure, helpers calling their predecessors, and techniques whose
// entry functions pull in a chain of helpers each.
std::string make_effect()
{
	std::string text = "uniform float4x4 ViewProj;\nuniform texture2d image;\n\n"
			   "sampler_state def_sampler {\n\tFilter   = Linear;\n\tAddressU = Clamp;\n"
			   "\tAddressV = Clamp;\n};\n\n"
			   "struct VertInOut {\n\tfloat4 pos : POSITION;\n\tfloat2 uv  : TEXCOORD0;\n};\n\n";
	for (int i = 0; i < colour_count; i++)
		text += "uniform float4 color" + std::to_string(i) + " = {1.0, 0.5, 0.25, 1.0};\n";
	text += "\n";
	for (int i = 0; i < helper_count; i++) {
		const std::string n = std::to_string(i);
		text += "float4 helper" + n + "(float4 c)\n{\n\tfloat4 t = c * color" + n + " + color" +
			std::to_string(i + 1) + ";\n";
		text += i ? "\treturn helper" + std::to_string(i - 1) + "(t);\n}\n\n" : "\treturn t;\n}\n\n";
	}
	for (int i = 0; i < technique_count; i++) {
		const std::string n = std::to_string(i);
		text += "VertInOut VS" + n +
			"(VertInOut vert_in)\n{\n\tVertInOut vert_out;\n"
			"\tvert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);\n"
			"\tvert_out.uv  = vert_in.uv;\n\treturn vert_out;\n}\n\n";
		text += "float4 PS" + n + "(VertInOut vert_in) : TARGET\n{\n\treturn helper" +
			std::to_string(helper_count - 1 - i * 3) + "(image.Sample(def_sampler, vert_in.uv));\n}\n\n";
		text += "technique Draw" + n + "\n{\n\tpass\n\t{\n\t\tvertex_shader = VS" + n +
			"(vert_in);\n\t\tpixel_shader  = PS" + n + "(vert_in);\n\t}\n}\n\n";
	}
	return text;
}

const std::string &effect_text()
{
	static const std::string text = make_effect();
	return text;
}

void BM_EffectCreate(benchmark::State &state)
{
	bench_graphics::RecordingContext recording;
	if (!recording.context) {
		state.SkipWithError("the recording back-end did not load");
		return;
	}
	gs_enter_context(recording.context);
	const std::string &text = effect_text();
	for (auto _ : state) {
		gs_effect *effect = gs_effect_create(text.c_str(), nullptr, nullptr);
		if (!effect) {
			state.SkipWithError("the effect did not compile");
			break;
		}
		gs_effect_destroy(effect);
	}
	gs_leave_context();
	state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n'));
}
BENCHMARK(BM_EffectCreate)->Unit(benchmark::kMicrosecond);

void BM_LexAndPreprocess(benchmark::State &state)
{
	const std::string &text = effect_text();
	for (auto _ : state) {
		cf_parser parser;
		cf_parser_init(&parser);
		benchmark::DoNotOptimize(cf_parser_parse(&parser, text.c_str(), "bench.effect"));
		cf_parser_free(&parser);
	}
}
BENCHMARK(BM_LexAndPreprocess)->Unit(benchmark::kMicrosecond);

} // namespace

[[maybe_unused]] const bool effect_create_ratios =
	vuk_bench::add_ratios({{"BM_EffectCreate", "BM_LexAndPreprocess", "a small multiple"}});
