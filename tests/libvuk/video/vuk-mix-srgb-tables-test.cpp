// The encode table the CPU scale looks its output up in, indexed by the root of linear light:
// against the sRGB curve's own rounding over the whole range, and its clamps.
#include "libvuk/video/vuk-mix-srgb-tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

double srgb_curve_code(double linear)
{
	const double value = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
	return value * 255.0;
}

uint8_t root_table_code(const mix_srgb_tables &tables, float linear)
{
	return tables.to_code_by_root[mix_srgb_root_step(linear)];
}

class mix_srgb_tables_test : public ::testing::Test {
      protected:
	void SetUp() override { mix_srgb_tables_exact(*tables); }
	std::unique_ptr<mix_srgb_tables> tables = std::make_unique<mix_srgb_tables>();
};

// Every code is reached, off by one only within a tenth of a code of where rounding turns: the
// root's steps near black are as fine as the linear table's, near white finer than a code.
TEST_F(mix_srgb_tables_test, RootTableRoundsAsTheCurveDoes)
{
	constexpr int samples = 1 << 20;
	int near_turn = 0;
	bool reached[256] = {};
	for (int i = 0; i <= samples; i++) {
		const double linear = double(i) / samples;
		const double code = srgb_curve_code(linear);
		const int want = int(std::lround(code));
		const int got = root_table_code(*tables, float(linear));
		reached[got] = true;
		const double from_turn = std::fabs(code - std::floor(code) - 0.5);
		if (from_turn < 0.1) {
			near_turn++;
			ASSERT_LE(std::abs(got - want), 1) << "linear " << linear;
		} else {
			ASSERT_EQ(got, want) << "linear " << linear << ", code " << code;
		}
	}
	for (int code = 0; code < 256; code++)
		EXPECT_TRUE(reached[code]) << "code " << code;
	EXPECT_LT(near_turn, samples / 4);
}

TEST_F(mix_srgb_tables_test, ValuesOutsideTheRangeClampToItsEnds)
{
	struct clamp_case {
		float linear;
		uint8_t code;
	};
	const clamp_case cases[] = {{-1.0f, 0},
				    {-std::numeric_limits<float>::infinity(), 0},
				    {std::numeric_limits<float>::quiet_NaN(), 0},
				    {1.0f, 255},
				    {1.5f, 255},
				    {std::numeric_limits<float>::infinity(), 255}};
	for (const clamp_case &c : cases)
		EXPECT_EQ(root_table_code(*tables, c.linear), c.code) << c.linear;
}

} // namespace
