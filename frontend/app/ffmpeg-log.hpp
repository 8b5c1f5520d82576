// FFmpeg's own messages (and libx264's, which libavcodec passes on) go to the program's log instead
// of the terminal.
#pragma once

// The level of the program's log that a libavutil level maps to, or 0 for messages left out
// (below FFmpeg's own level, or trace).
int ProgramLogLevelOfFFmpeg(int ffmpegLevel);

// Installs libavutil's log callback for the whole process: whole lines, prefixed as FFmpeg prefixes
// them ("[libx264 @ 0x...] "), each logged once its line ends.
void RouteFFmpegLogToProgramLog();
