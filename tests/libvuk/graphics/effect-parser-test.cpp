// Parsing effect texts: the exact error lines of broken texts, where parsing resumes, warnings that
// never fail a parse, default-value encodings and the back-end's preprocessor macro.
#include "libvuk/graphics/effect-test-support.hpp"

#include <cstring>

using namespace effect_test;

namespace {

// Only names the suite; creating the effect and collecting its messages is the work of the shared
// fixture.
class EffectParser : public EffectTest {};

struct ErrorCase {
	const char *what;
	std::string text;
	std::string errors; // the error text of the failed creation
};

TEST_F(EffectParser, RecordsEveryProblemWithItsPosition)
{
	const ErrorCase cases[] = {
		{"structure without its closing ;", "struct S { float4 a; }\nuniform float x;\n",
		 "test.effect (2, 1): Expected ';'\n"},
		{"structure without {", "struct S float4 a; };\n",
		 "test.effect (1, 18): Expected '{'\n"
		 "test.effect (1, 20): Expected 'type'\n"},
		{"structure member without a name", "struct S { float4 ; };\n", "test.effect (1, 19): Syntax error\n"},
		{"float4 default of three values", "uniform float4 c = {1.0, 2.0, 3.0};\nuniform float y;\n",
		 "test.effect (1, 35): Expected ','\n"},
		{"bool default that is no bool", "bool b = maybe;\nuniform float x;\nuniform float z;\n",
		 "test.effect (1, 10): Expected 'true or false'\n"
		 "test.effect (1, 15): Expected 'name'\n"},
		{"assignment to a type without values", "uniform matrix m = 1;\n",
		 "test.effect (1, 18): Invalid type 'matrix' used for assignment\n"
		 "test.effect (1, 18): Expected 'type'\n"},
		{"vector of five rows", "uniform float5 v = {1, 2, 3, 4, 5};\n{}\n",
		 "test.effect (1, 18): Invalid row count\n"
		 "test.effect (2, 1): Unexpected code segment\n"},
		{"array count that is no number", "uniform float a[x];\n", "test.effect (1, 18): Expected 'name'\n"},
		{"array count without ]", "uniform float b[2;\nuniform float c;\n",
		 "test.effect (2, 16): Expected ']'\n"
		 "test.effect (3, 1): Unexpected EOF\n"},
		{"annotation without a value", "uniform float x <int a>;\n{}\n",
		 "test.effect (1, 23): Expected '= or ;'\n"
		 "test.effect (1, 23): Syntax error\n"
		 "test.effect (2, 1): Unexpected code segment\n"},
		{"sampler item without =", "sampler_state s { Filter Linear; };\n",
		 "test.effect (1, 32): Expected '='\n"},
		{"modifier in front of a function", "uniform float4 VS(float4 v) { return v; }\n",
		 "test.effect (1, 18): 'uniform' keyword cannot be used with a function\n"},
		{"top-level block", "{ float x; }\nuniform float y;\n",
		 "test.effect (1, 1): Unexpected code segment\n"},
		{"technique without a name", "technique { pass {} }",
		 "test.effect (1, 11): Expected 'name'\n"
		 "test.effect (1, 22): Unexpected EOF\n"},
		{"technique without {", "technique T pass", "test.effect (1, 17): Expected ';'\n"},
		{"unknown pass command", "technique T { pass { geometry_shader = X(); } }",
		 "test.effect (1, 22): Syntax error\n"},
		{"pass program ended by }", "technique T { pass { vertex_shader = VS(v) } }",
		 "test.effect (1, 44): Expected ';'\n"
		 "test.effect (1, 47): Unexpected EOF\n"},
		{"text ending after a type", "uniform float", "test.effect (1, 14): Unexpected EOF\n"},
		// Warnings are listed with the errors once something fails.
		{"repeated modifier", "uniform uniform float x;\n{}\n",
		 "test.effect (1, 17): 'uniform' keyword already specified\n"
		 "test.effect (2, 1): Unexpected code segment\n"},
		{"compile keyword", "technique T { pass { vertex_shader = compile VS(v); } }\n{}",
		 "test.effect (1, 38): compile keyword not necessary\n"
		 "test.effect (2, 1): Unexpected code segment\n"},
	};
	for (const ErrorCase &c : cases) {
		// Each text must fail as a whole, even where later declarations are fine.
		EXPECT_EQ(create(c.text, "test.effect"), nullptr) << c.what;
		EXPECT_EQ(errors, c.errors) << c.what;
	}
}

TEST_F(EffectParser, ResumesAfterAProblemAndKeepsReading)
{
	EXPECT_EQ(create("{ broken }\nuniform float x = maybe;\nuniform float y;\n", "t.effect"), nullptr);
	EXPECT_EQ(errors, "t.effect (1, 1): Unexpected code segment\n"
			  "t.effect (2, 19): Expected 'numeric value'\n");
}

TEST_F(EffectParser, FailsAnEmptyTextWithoutMessages)
{
	EXPECT_EQ(create("", "empty.effect"), nullptr);
	// A null effect does not imply a message: callers have to test the returned pointer, not the
	// error text.
	EXPECT_EQ(errors, "<null>");
}

TEST_F(EffectParser, ParsesTextsWhoseOnlyMessagesAreWarnings)
{
	// The property parameter counts among the three, but neither shader uses it, so it is not
	// looked up; x is looked up once for each of the two shaders.
	gs_effect *effect = create("uniform uniform float x;\nconst uniform float both;\nproperty float shown;\n"
				   "float4 VS(float4 v : POSITION) { return v * x * both; }\n"
				   "technique T { pass { vertex_shader = compile VS(v); pixel_shader = VS(v); } }",
				   nullptr);
	ASSERT_NE(effect, nullptr) << errors;
	EXPECT_EQ(gs_effect_get_num_params(effect), 3u);
	// "const" wins over "uniform" when written, and such a parameter is not bound.
	EXPECT_NE(shader_texts()[0].text.find("uniform float x;\nconst float both;\n"), std::string::npos);
	const std::vector<std::string> asked = {"x", "x"};
	EXPECT_EQ(answers.asked, asked);
}

TEST_F(EffectParser, IgnoresEmptySamplerItems)
{
	ASSERT_NE(create("sampler_state s { Filter = ; AddressU = Wrap; };\n"
			 "float4 VS(float4 v : POSITION) { return v + s; }\n"
			 "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }",
			 nullptr),
		  nullptr)
		<< errors;
	// rfind() with position 0 can match only at the very start, so comparing it with 0 is a
	// "starts with" test. The Filter item has no value and vanishes, while the item after it is
	// still read.
	EXPECT_EQ(shader_texts()[0].text.rfind("sampler_state s {\n\tAddressU = Wrap;\n\n};\n\n"
					       "float4 VS(",
					       0),
		  0u)
		<< shader_texts()[0].text;
}

TEST_F(EffectParser, JoinsSamplerValueTokens)
{
	// The tokens of a value are glued together without the blanks between them: "0 xFF00" becomes
	// "0xFF00" and "- 4" becomes "-4".
	ASSERT_NE(create("sampler_state s { BorderColor = 0 xFF00 ; MaxAnisotropy = - 4; };\n"
			 "float4 VS(float4 v : POSITION) { return v + s; }\n"
			 "technique T { pass { vertex_shader = VS(v); pixel_shader = VS(v); } }",
			 nullptr),
		  nullptr)
		<< errors;
	EXPECT_EQ(shader_texts()[0].text.rfind("sampler_state s {\n\tBorderColor = 0xFF00;\n\n"
					       "\tMaxAnisotropy = -4;\n\n};\n\nfloat4 VS(",
					       0),
		  0u)
		<< shader_texts()[0].text;
}

// A declaration, to which the test adds "uniform", and the exact bytes its default value must
// occupy.
struct DefaultCase {
	std::string declaration;
	std::vector<uint8_t> bytes;
};

// Copies the values as they lie in memory, so the expected bytes follow the byte order of the
// machine running the test, just like the encoded defaults. T must be named by the caller because
// it decides the width.
template <typename T> std::vector<uint8_t> bytes_of(std::initializer_list<T> values)
{
	std::vector<uint8_t> out;
	for (T value : values) {
		uint8_t raw[sizeof(T)];
		memcpy(raw, &value, sizeof(T));
		out.insert(out.end(), raw, raw + sizeof(T));
	}
	return out;
}

TEST_F(EffectParser, EncodesDefaultValues)
{
	std::vector<float> matrix;
	std::string matrix_text;
	// Halves from 0 to 7.5 are exact in binary and survive the six decimals of std::to_string(),
	// so 3.5 goes out as "3.500000" and the bytes can be compared without a tolerance.
	for (int i = 0; i < 16; i++) {
		matrix.push_back(float(i) / 2);
		matrix_text += (i ? ", " : "") + std::to_string(float(i) / 2);
	}
	std::vector<uint8_t> matrix_bytes(matrix.size() * 4);
	memcpy(matrix_bytes.data(), matrix.data(), matrix_bytes.size());

	// A bool is stored as a 32-bit 1 or 0. Texture and string defaults are text with a closing
	// zero, and escapes are resolved first: x\ty becomes a tab between two letters, 4 bytes in
	// all. A minus sign may stand apart from its number, and a trailing f is accepted.
	const DefaultCase cases[] = {
		{"int i = -7;", bytes_of<int32_t>({-7})},
		{"float f = 1.5;", bytes_of<float>({1.5f})},
		{"float f = - 2.25;", bytes_of<float>({-2.25f})},
		{"float f = .5f;", bytes_of<float>({0.5f})},
		{"int3 v = {1, -2, 3};", bytes_of<int32_t>({1, -2, 3})},
		{"float2 v = {0.25, 4};", bytes_of<float>({0.25f, 4.0f})},
		{"float4x4 m = {" + matrix_text + "};", matrix_bytes},
		{"float2x3 m = {1, 2, 3, 4, 5, 6};", bytes_of<float>({1, 2, 3, 4, 5, 6})},
		{"bool b = true;", bytes_of<int32_t>({1})},
		{"bool b = false;", bytes_of<int32_t>({0})},
		{"texture2d t = \"dir/a b.png\";", {'d', 'i', 'r', '/', 'a', ' ', 'b', '.', 'p', 'n', 'g', 0}},
		{"string s = \"x\\ty\";", {'x', '\t', 'y', 0}},
		{"float none;", {}},
	};
	for (const DefaultCase &c : cases) {
		gs_effect *effect = create("uniform " + c.declaration, nullptr);
		ASSERT_NE(effect, nullptr) << c.declaration << ": " << errors;
		gs_effect_param *param = gs_effect_get_param_by_idx(effect, 0);
		// This must stop the test on a mismatch, because the comparison below reads as many bytes
		// as the case expects.
		ASSERT_EQ(gs_effect_get_default_val_size(param), c.bytes.size()) << c.declaration;
		uint8_t *value = static_cast<uint8_t *>(gs_effect_get_default_val(param));
		// Without a default there is no buffer at all, so the null pointer is checked before any
		// range is built from it.
		if (c.bytes.empty()) {
			EXPECT_EQ(value, nullptr);
		} else {
			EXPECT_EQ(std::vector<uint8_t>(value, value + c.bytes.size()), c.bytes) << c.declaration;
		}
		bfree(value);
	}
}

TEST_F(EffectParser, DefinesTheBackendNameAsAMacro)
{
	// The text does not define the macro itself, so the "yes" branch can survive only if it was
	// defined before preprocessing.
	gs_effect *effect = create("#ifdef _RECORDING\nuniform float yes;\n#else\nuniform float no;\n"
				   "#endif\n",
				   nullptr);
	ASSERT_NE(effect, nullptr) << errors;
	EXPECT_NE(gs_effect_get_param_by_name(effect, "yes"), nullptr);
	EXPECT_EQ(gs_effect_get_param_by_name(effect, "no"), nullptr);
}

TEST_F(EffectParser, RecordsFunctionsCallingLaterOnesWithoutTheDependency)
{
	// The later function parses, but the text of the earlier one lacks it.
	ASSERT_NE(create("float4 VS(float4 v : POSITION) { return helper(v); }\n"
			 "float4 helper(float4 v) { return v; }\n"
			 "technique T { pass { vertex_shader = VS(v); pixel_shader = helper(v); } }",
			 nullptr),
		  nullptr)
		<< errors;
	// This pattern matches only the definition; the call left in the body of VS reads "helper(v)".
	EXPECT_EQ(shader_texts()[0].text.find("helper(float4 v)"), std::string::npos);
	// As an entry function of its own, helper is written out, and having no dependencies it opens
	// the pixel text.
	EXPECT_EQ(shader_texts()[1].text.rfind("float4 helper(float4 v)\n", 0), 0u);
}

} // namespace
