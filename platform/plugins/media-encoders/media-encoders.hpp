// The encoder types of the media-encoders module, each registered by its own file.
#pragma once

void register_x264_encoder();
void register_audio_encoders();
