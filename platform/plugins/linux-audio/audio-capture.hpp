// An audio capture source type: a sound server's monitor (output) or input stream of the chosen
// "device_id", or silence in real time while no server answers.
#pragma once

// A type registered only so that old collections still load is not offered for new sources.
void register_audio_capture(const char *id, bool output, bool offered);
