// An audio capture source type: a sound server's monitor (output) or input stream of the chosen
// "device_id", or silence in real time while no server answers.
#pragma once

void register_audio_capture(const char *id, bool output);
