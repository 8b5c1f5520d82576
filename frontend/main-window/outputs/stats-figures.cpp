// The statistics figures' units, precision and trouble thresholds.
#include "main-window/outputs/stats-figures.hpp"

#include "common/locale-string.hpp"

#include <cstdint>

namespace {

// Turns raw measurements into display text and, for frame rate, disk space, render time and frame
// shares, picks a style class by fixed thresholds. The functions keep no state and do not call one
// another, so they can be used in any order. Byte counts are scaled by powers of 1024, bitrates by
// powers of 1000. BitrateKbps and SecondsUntilDiskFull return plain numbers that suit BitrateText
// and DiskFullText.
constexpr double kib = 1024.0;
constexpr uint64_t gib = uint64_t(1) << 30;
constexpr uint64_t tib = uint64_t(1) << 40;

} // namespace

StatsFigure FrameRateFigure(double fps, double nominalFps)
{
	// At a nominal 60 fps, below 48 is danger and below 57 a warning. Danger is tested first
	// because such a rate meets both conditions.
	const char *styleClass = fps < nominalFps * 0.8 ? "text-danger" : fps < nominalFps * 0.95 ? "text-warning" : "";
	return {QString::number(fps, 'f', 2), styleClass};
}

QString CpuUsageText(double percent)
{
	return QString::number(percent, 'g', 2) + "%";
}

StatsFigure DiskSpaceFigure(uint64_t freeBytes)
{
	QString text;
	if (freeBytes > tib)
		text = QString::number(double(freeBytes) / double(tib), 'f', 1) + " TB";
	else if (freeBytes > gib)
		text = QString::number(double(freeBytes) / double(gib), 'f', 1) + " GB";
	else
		text = QString::number(double(freeBytes) / (kib * kib), 'f', 1) + " MB";
	const char *styleClass = freeBytes < gib ? "text-danger" : freeBytes < 5 * gib ? "text-warning" : "";
	return {text, styleClass};
}

QString MemoryText(uint64_t residentBytes)
{
	return QString::number(double(residentBytes) / (kib * kib), 'f', 1) + " MB";
}

StatsFigure RenderTimeFigure(uint64_t averageNs, uint32_t fpsNum, uint32_t fpsDen)
{
	const double milliseconds = double(averageNs) / 1000000.0;
	// At 60/1 the interval is 16.67 ms, so the warning starts above 12.5 ms. A zero numerator
	// gives an interval of 0, and then any positive time is danger.
	const double interval = fpsNum ? double(fpsDen) * 1000.0 / double(fpsNum) : 0.0;
	const char *styleClass = milliseconds > interval          ? "text-danger"
				 : milliseconds > interval * 0.75 ? "text-warning"
								  : "";
	return {QString::number(milliseconds, 'f', 1) + " ms", styleClass};
}

StatsFigure FrameShareFigure(int64_t part, int64_t whole)
{
	// A total of zero gives a share of 0 instead of a division by zero. 3 of 200 frames is 1.5%, a
	// warning.
	const double share = whole == 0 ? 0.0 : double(part) / double(whole) * 100.0;
	const char *styleClass = share > 5.0 ? "text-danger" : share > 1.0 ? "text-warning" : "";
	return {QString("%1 / %2 (%3%)").arg(part).arg(whole).arg(QString::number(share, 'f', 1)), styleClass};
}

QString DataSentText(uint64_t totalBytes)
{
	const double mebibytes = double(totalBytes) / (kib * kib);
	if (mebibytes > kib)
		return QString("%1 %2").arg(QString::number(mebibytes / kib, 'f', 1), "GiB");
	return QString("%1 %2").arg(QString::number(mebibytes, 'f', 1), "MiB");
}

QString BitrateText(double kbps)
{
	if (kbps >= 10000.0)
		return QString("%1 %2").arg(QString::number(kbps / 1000.0, 'f', 0), "Mb/s");
	return QString("%1 %2").arg(QString::number(kbps, 'f', 0), "kb/s");
}

double BitrateKbps(uint64_t sentBytes, uint64_t elapsedNs)
{
	const double seconds = double(elapsedNs) / 1000000000.0;
	if (seconds < 0.01)
		return 0.0;
	return double(sentBytes) * 8.0 / seconds / 1000.0;
}

int32_t SecondsUntilDiskFull(uint64_t freeBytes, double meanKbps)
{
	// Kilobits a second times 125 is bytes a second: at 6000 kb/s, 750000 bytes a second,
	// 75000000000 free bytes last 100000 seconds.
	const double seconds = double(freeBytes) / (meanKbps * 0.125 * 1000.0);
	// A large disk at a low bitrate lasts longer than the count can hold.
	return seconds >= double(INT32_MAX) ? INT32_MAX : int32_t(seconds);
}

QString DiskFullText(int32_t seconds)
{
	// Leftover seconds are dropped: 100000 seconds are 1666 minutes, shown as 27 hours and 46
	// minutes.
	const int32_t minutes = seconds / 60;
	return LocaleString("Basic.Stats.DiskFullIn.Text")
		.arg(QString::number(minutes / 60), QString::number(minutes % 60));
}
