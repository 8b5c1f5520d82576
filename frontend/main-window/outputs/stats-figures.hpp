// The statistics window's figures as texts, with the style class that marks a figure in trouble
// ("text-danger", "text-warning", "text-success" or none).
#pragma once

#include <QString>

#include <cstdint>

struct StatsFigure {
	QString text;
	const char *styleClass = "";
};

// The render frame rate against the nominal one.
StatsFigure FrameRateFigure(double fps, double nominalFps);
QString CpuUsageText(double percent);
StatsFigure DiskSpaceFigure(uint64_t freeBytes);
QString MemoryText(uint64_t residentBytes);
// The average render time against the frame interval of num / den frames a second.
StatsFigure RenderTimeFigure(uint64_t averageNs, uint32_t fpsNum, uint32_t fpsDen);
// "part / whole (share%)": skipped, missed or dropped frames.
StatsFigure FrameShareFigure(int64_t part, int64_t whole);
QString DataSentText(uint64_t totalBytes);
QString BitrateText(double kbps);
// Zero for an interval below 10 ms.
double BitrateKbps(uint64_t sentBytes, uint64_t elapsedNs);
// Seconds until the free bytes are written at a mean bitrate above 0.
int32_t SecondsUntilDiskFull(uint64_t freeBytes, double meanKbps);
QString DiskFullText(int32_t seconds);
