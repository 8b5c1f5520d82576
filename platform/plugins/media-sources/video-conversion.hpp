// Decoded pictures as the core's asynchronous frames: planes handed over as they are where the core
// reads the pixel format, other formats converted to BGRA or planar 4:4:4 first.
#pragma once

#include "libvuk/vuk-source-frame.h"

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

class video_converter {
      public:
	video_converter() = default;
	~video_converter();
	video_converter(const video_converter &) = delete;
	video_converter &operator=(const video_converter &) = delete;

	// The frame points into `picture` or into the converter's own buffer, valid until the next
	// call; false when the picture cannot be shown.
	bool convert(const AVFrame *picture, vuk_source_frame2 &out);

      private:
	bool convert_pixels(const AVFrame *picture, AVPixelFormat target);

	SwsContext *scaler = nullptr;
	AVFrame *converted = nullptr;
	int scaler_source_format = -1;
	int scaler_width = 0;
	int scaler_height = 0;
	bool warned = false;
};
