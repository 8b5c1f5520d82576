// Picture decoding in place of GDI+'s bitmaps: a PNG file read into 24-bit pixels (B, G, R in
// memory order) and locked for reading whole. Non-interlaced PNG of 8 or 16 bits per sample.
#pragma once

#include <vector>

#include "win-types.h"

namespace Gdiplus {

enum Status {
	Ok = 0,
	GenericError = 1,
	InvalidParameter = 2,
	OutOfMemory = 3,
	FileNotFound = 10,
	UnknownImageFormat = 13
};

inline constexpr int PixelFormat24bppRGB = 0x00021808;
inline constexpr UINT ImageLockModeRead = 1;

struct Rect {
	int X;
	int Y;
	int Width;
	int Height;
};

struct BitmapData {
	UINT Width;
	UINT Height;
	int Stride;
	int PixelFormat;
	void *Scan0;
};

class Bitmap {
      public:
	explicit Bitmap(LPCWSTR path);
	Status GetLastStatus() const { return status; }
	UINT GetWidth() const { return width; }
	UINT GetHeight() const { return height; }
	// The whole picture, read-only, as PixelFormat24bppRGB.
	Status LockBits(const Rect *area, UINT flags, int format, BitmapData *data);
	Status UnlockBits(BitmapData *data);

      private:
	Status status = GenericError;
	UINT width = 0;
	UINT height = 0;
	int stride = 0;
	std::vector<BYTE> pixels;
};

} // namespace Gdiplus
