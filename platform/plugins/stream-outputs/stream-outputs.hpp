// The output types of the stream-outputs module, each registered by its own file.
#pragma once

void register_rtmp_output();
void register_stream_muxers();
void register_null_output();
void register_ffmpeg_output();
