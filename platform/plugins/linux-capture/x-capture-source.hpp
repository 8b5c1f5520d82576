// The source the screen and window capture types share: a picture taken from the X server at each
// video tick, drawn as the source's video at its own size.
#pragma once

#include "x-display.hpp"

#include "libvuk/vuk.h"

#include <memory>

// What one capture type takes its picture of, made again from the settings at each update.
class x_capture_target {
      public:
	virtual ~x_capture_target() = default;
	// False when there is nothing to show this time (a closed window, a gone monitor).
	virtual bool grab(x_display &display, x_picture &picture) = 0;
	// Called once the grabbed picture is uploaded: a target may ask for its next one ahead.
	virtual void ask_ahead(x_display &) {}
};

struct x_capture_type {
	const char *id;
	const char *name_key;
	// The previous target (null at the start) is handed over, to be kept, read or dropped.
	std::unique_ptr<x_capture_target> (*make_target)(x_display &display, vuk_data *settings,
							 std::unique_ptr<x_capture_target> previous);
	void (*defaults)(vuk_data *settings);
	// The settings are the source's own, or null for the type's properties without a source.
	vuk_properties *(*properties)(vuk_data *settings);
};

void register_x_capture_type(const x_capture_type &type);

extern const x_capture_type screen_capture_type;
extern const x_capture_type window_capture_type;
