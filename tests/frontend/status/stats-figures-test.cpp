// The statistics figures: units, rounding and the thresholds that mark a figure in trouble.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/outputs/stats-figures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the functions that turn raw counters, times and rates into the text and style class of a
// statistics figure. The figure tests hand tables of ready results to one shared comparison, while
// the unit tests compare plain strings or numbers. Nearly all cases need no application object;
// the disk-full text does, so it runs on its own fixture at the end.
constexpr uint64_t mib = uint64_t(1) << 20;
constexpr uint64_t gib_bytes = uint64_t(1) << 30;

struct FigureCase {
	StatsFigure figure;
	const char *text;
	const char *styleClass;
};

// Compares as standard strings so a failure prints readable text; the expected text also labels a
// style class mismatch.
void ExpectFigures(const std::vector<FigureCase> &cases)
{
	for (const FigureCase &c : cases) {
		EXPECT_EQ(c.figure.text.toStdString(), c.text);
		EXPECT_STREQ(c.figure.styleClass, c.styleClass) << c.text;
	}
}

TEST(StatsFigures, DiskSpaceTakesItsUnitAndWarnsBelowFiveAndOneGiB)
{
	// Both limits are exclusive: exactly 1 GiB already leaves the danger class, and it still reads
	// 1024.0 MB because the larger unit starts above it.
	ExpectFigures({
		{DiskSpaceFigure(0), "0.0 MB", "text-danger"},
		{DiskSpaceFigure(900 * mib), "900.0 MB", "text-danger"},
		{DiskSpaceFigure(gib_bytes), "1024.0 MB", "text-warning"},
		{DiskSpaceFigure(2 * gib_bytes), "2.0 GB", "text-warning"},
		{DiskSpaceFigure(6 * gib_bytes), "6.0 GB", ""},
		{DiskSpaceFigure(3 * 1024 * gib_bytes), "3.0 TB", ""},
	});
}

TEST(StatsFigures, FrameSharesShowPartWholeAndPercentWithThresholds)
{
	// A whole of zero must give 0.0% and not divide by zero. Exactly 1% stays plain and exactly 5%
	// still only warns.
	ExpectFigures({
		{FrameShareFigure(0, 0), "0 / 0 (0.0%)", ""},
		{FrameShareFigure(1, 100), "1 / 100 (1.0%)", ""},
		{FrameShareFigure(2, 100), "2 / 100 (2.0%)", "text-warning"},
		{FrameShareFigure(5, 100), "5 / 100 (5.0%)", "text-warning"},
		{FrameShareFigure(6, 100), "6 / 100 (6.0%)", "text-danger"},
		{FrameShareFigure(1, 3), "1 / 3 (33.3%)", "text-danger"},
	});
}

TEST(StatsFigures, FrameRateAndRenderTimeAreMeasuredAgainstTheNominalRate)
{
	// Render times are nanoseconds measured against the frame interval: at 60000/1001 frames a
	// second that is about 16.68 ms, so 17 ms is too long, while at 30/1 it is 33.3 ms.
	ExpectFigures({
		{FrameRateFigure(30.0, 30.0), "30.00", ""},
		{FrameRateFigure(28.6, 30.0), "28.60", ""},
		{FrameRateFigure(28.4, 30.0), "28.40", "text-warning"},
		{FrameRateFigure(23.9, 30.0), "23.90", "text-danger"},
		{RenderTimeFigure(2500000, 30, 1), "2.5 ms", ""},
		{RenderTimeFigure(26000000, 30, 1), "26.0 ms", "text-warning"},
		{RenderTimeFigure(34000000, 30, 1), "34.0 ms", "text-danger"},
		{RenderTimeFigure(17000000, 60000, 1001), "17.0 ms", "text-danger"},
	});
}

TEST(StatsFigures, DataSentAndBitrateSwitchUnitsAtTheirLimits)
{
	struct TextCase {
		QString text;
		const char *expected;
	};
	// The unit follows the unrounded value, so 9999.6 prints as 10000 but stays in kb/s. CPU usage
	// keeps two significant digits, which turns 100 into 1e+02.
	const TextCase cases[] = {
		{DataSentText(0), "0.0 MiB"},          {DataSentText(1024 * mib), "1024.0 MiB"},
		{DataSentText(1536 * mib), "1.5 GiB"}, {BitrateText(0.0), "0 kb/s"},
		{BitrateText(2500.4), "2500 kb/s"},    {BitrateText(9999.6), "10000 kb/s"},
		{BitrateText(10000.0), "10 Mb/s"},     {BitrateText(25400.0), "25 Mb/s"},
		{CpuUsageText(12.34), "12%"},          {CpuUsageText(5.67), "5.7%"},
		{CpuUsageText(100.0), "1e+02%"},       {MemoryText(300 * mib + mib / 2), "300.5 MB"},
	};
	for (const TextCase &c : cases)
		EXPECT_EQ(c.text.toStdString(), c.expected);
}

TEST(StatsFigures, TheBitrateComesFromBytesOverTimeAndIsZeroBelowTenMilliseconds)
{
	// 1000000 bytes are 8000000 bits; over 2 seconds that makes 4000 kilobits a second.
	EXPECT_DOUBLE_EQ(BitrateKbps(1000000, 2000000000), 4000.0);
	// Exactly 10 ms still counts: 1000 bits in a hundredth of a second are 100 kbit/s. One
	// nanosecond less gives zero.
	EXPECT_DOUBLE_EQ(BitrateKbps(125, 10000000), 100.0);
	EXPECT_DOUBLE_EQ(BitrateKbps(1000000, 9999999), 0.0);
	EXPECT_DOUBLE_EQ(BitrateKbps(0, 2000000000), 0.0);
}

TEST(StatsFigures, TheDiskFullEstimateCountsHoursAndMinutes)
{
	// 6000 kbit/s writes 750000 bytes a second.
	EXPECT_EQ(SecondsUntilDiskFull(750000ull * 3725, 6000.0), 3725);
	// 1 kbit/s writes 125 bytes a second, so 2^50 bytes would last about 9 * 10^12 seconds, far
	// more than 32 bits hold.
	EXPECT_EQ(SecondsUntilDiskFull(uint64_t(1) << 50, 1.0), INT32_MAX) << "beyond the count it stays at its top";
}

// The text needs the locale, which the application object loads.
class StatsFiguresText : public MainWindowTest {};

TEST_F(StatsFiguresText, TheDiskFullTextShowsWholeHoursAndMinutes)
{
	// 3725 seconds are 1 hour, 2 minutes and 5 seconds; the odd seconds are cut off, not rounded.
	EXPECT_EQ(DiskFullText(3725).toStdString(), "1 hours, 2 minutes");
	EXPECT_EQ(DiskFullText(59).toStdString(), "0 hours, 0 minutes");
	EXPECT_EQ(DiskFullText(359999940).toStdString(), "99999 hours, 59 minutes");
}

} // namespace
