// The plug-in modules whose own translations label the capture toolbars, by module name.
#pragma once

inline constexpr const char *AudioCaptureModule = "linux-audio";
inline constexpr const char *ScreenCaptureModule = "linux-capture";
inline constexpr const char *VideoDeviceModule = "linux-v4l2";
inline constexpr const char *ImageModule = "basic-sources";
