// The tables of the main window's start-up: speaker layouts by name and video reset failures.
#pragma once

#include "libvuk/media-io/media-formats.h"

// "Mono", "2.1", "4.0", "4.1", "5.1" and "7.1" exactly; anything else is stereo.
speaker_layout SpeakerLayoutFromSetup(const char *setup);
// The text start-up fails with for a video reset code other than 0.
const char *VideoResetFailureText(int code);
