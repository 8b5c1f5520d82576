// The canvas and output sizes a profile gets by default on a screen.
#pragma once

#include <cstdint>

struct ProfileVideoSize {
	uint32_t width;
	uint32_t height;
	bool operator==(const ProfileVideoSize &) const = default;
};

// The screen in device pixels; above 1920 x 1080 pixels it is clamped to that unless the user
// configuration keeps the older defaults.
ProfileVideoSize DefaultBaseSize(int screenWidth, int screenHeight, double pixelRatio, bool pre19Defaults);
// The base divided by the first scale that brings it to 1280 x 720 pixels or fewer, else by the
// largest scale.
ProfileVideoSize DefaultOutputSize(ProfileVideoSize base);
