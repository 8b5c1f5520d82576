// The CPU scale's builds for wider instruction sets give the baseline's bytes exactly, for every
// filter, at sizes that end inside a vector and not, and with an encode curve the wide lookups
// cannot take.
#include "libvuk/video/vuk-mix-cpu-scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct cpu_scale_case {
	mix_scale_filter filter;
	uint32_t from_width, from_height, to_width, to_height;
};

std::vector<uint8_t> scaled_with(const mix_srgb_tables &tables, const cpu_scale_case &c, mix_scale_vectors widest,
				 const std::vector<uint8_t> &picture, uint32_t linesize)
{
	mix_cpu_scaler scaler(tables, c.filter, c.from_width, c.from_height, c.to_width, c.to_height, widest);
	scaler.begin(picture.data(), linesize);
	std::vector<uint8_t> rows(size_t(c.to_width) * c.to_height * 4);
	for (uint32_t y = 0; y < c.to_height; y++)
		scaler.scale_row(y, rows.data() + size_t(y) * c.to_width * 4);
	return rows;
}

void expect_every_build_matches_the_baseline(const mix_srgb_tables &tables)
{
	const cpu_scale_case cases[] = {
		{mix_scale_filter::bicubic, 1920, 1080, 1280, 720},
		{mix_scale_filter::bicubic, 1919, 77, 1277, 151},
		// Taps of 16 output pixels spread wider than two vectors of a row.
		{mix_scale_filter::bicubic, 1920, 54, 640, 18},
		{mix_scale_filter::bilinear, 1281, 19, 1279, 23},
		{mix_scale_filter::bilinear_lowres, 1921, 21, 481, 9},
		{mix_scale_filter::lanczos, 999, 55, 1920, 108},
		{mix_scale_filter::lanczos, 1920, 40, 1278, 26},
		{mix_scale_filter::area, 1920, 64, 1280, 42},
		// Far more taps than any fixed count.
		{mix_scale_filter::area, 1919, 107, 101, 7},
		{mix_scale_filter::bicubic, 1, 1, 3, 5},
		{mix_scale_filter::lanczos, 7, 3, 5, 9},
	};
	std::mt19937 random(7);
	for (const cpu_scale_case &c : cases) {
		// Rows longer than the pixels, and random bytes, alpha too, which the scale must not read.
		const uint32_t linesize = c.from_width * 4 + 12;
		std::vector<uint8_t> picture(size_t(linesize) * c.from_height);
		for (uint8_t &byte : picture)
			byte = uint8_t(random());
		const std::vector<uint8_t> baseline =
			scaled_with(tables, c, mix_scale_vectors::baseline, picture, linesize);
		for (const mix_scale_vectors widest : {mix_scale_vectors::avx2, mix_scale_vectors::avx512}) {
			const std::vector<uint8_t> wide = scaled_with(tables, c, widest, picture, linesize);
			ASSERT_EQ(wide.size(), baseline.size());
			size_t first_difference = 0;
			while (first_difference < wide.size() && wide[first_difference] == baseline[first_difference])
				first_difference++;
			EXPECT_EQ(first_difference, wide.size())
				<< "filter " << int(c.filter) << " " << c.from_width << "x" << c.from_height << " to "
				<< c.to_width << "x" << c.to_height << " build " << int(widest) << ": pixel "
				<< first_difference / 4 % c.to_width << "," << first_difference / 4 / c.to_width;
		}
	}
}

TEST(MixCpuScale, EveryBuildGivesTheBaselinesBytes)
{
	mix_srgb_tables tables;
	mix_srgb_tables_exact(tables);
	expect_every_build_matches_the_baseline(tables);
}

// A renderer's curve that jumps two codes in one step: the wide encode's runs cannot hold it, and
// it must look the codes up one by one.
TEST(MixCpuScale, AnEncodeCurveWithJumpsGivesTheBaselinesBytes)
{
	mix_srgb_tables tables;
	mix_srgb_tables_exact(tables);
	for (uint32_t step = 2001; step <= mix_srgb_tables::root_steps; step++)
		tables.to_code_by_root[step] = uint8_t(std::min(255, tables.to_code_by_root[step] + 2));
	expect_every_build_matches_the_baseline(tables);
}

} // namespace
