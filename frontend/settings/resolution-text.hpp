// Resolution texts ("1920x1080") of the video settings: reading them, their reduced aspect ratio,
// and the output sizes derived from a base size.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct Resolution {
	uint32_t cx = 0;
	uint32_t cy = 0;
};

// Both numbers within 32 to 16384; false, with both sizes 0, for any other text.
bool ConvertResText(const char *text, uint32_t &cx, uint32_t &cy);
QString ResText(uint32_t cx, uint32_t cy);
// Of the absolute values; when one is 0, the other.
int64_t GreatestCommonDivisor(int64_t a, int64_t b);
// The locale's "AspectRatio" text with the reduced ratio; 8:5 reads 16:10.
QString AspectRatioText(uint32_t cx, uint32_t cy);

// The fixed scale factors, largest output first.
extern const double ScaleFactors[11];
// The output size that factor `f` gives for a base size: width a multiple of 4, height even.
Resolution ScaledOutputSize(uint32_t cx, uint32_t cy, double factor);
// The rescale size of the output page's lists: both even.
Resolution ScaledRescaleSize(uint32_t cx, uint32_t cy, double factor);
