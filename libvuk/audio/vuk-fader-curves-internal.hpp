// The fader curves: deflection (0 to 1) to dB and back, for the cubic, meter-scale and log types.
#pragma once

#include "vuk-audio-controls.h"

namespace libvuk::fader {

float cubic_def_to_db(float def);
float cubic_db_to_def(float db);
float iec_def_to_db(float def);
float iec_db_to_def(float db);
float log_def_to_db(float def);
float log_db_to_def(float db);

} // namespace libvuk::fader
