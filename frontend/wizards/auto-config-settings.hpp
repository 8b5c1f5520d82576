// The keys of the profile's basic.ini that the wizard writes when the user applies its
// recommendations.
#pragma once

#include "wizards/auto-config-state.hpp"

#include "libvuk/util/config-file.h"

// The "SimpleOutput" encoder value of a kind; null for SameAsStream, which writes nothing.
const char *EncoderProfileValue(AutoConfigState::EncoderKind kind);

// The streaming bitrate, encoder and multitrack keys ("SimpleOutput", "Stream1").
void WriteStreamOutputSettings(config_t *config, const AutoConfigState &state);

// The recording encoder and quality, output mode, sizes and frame rate ("SimpleOutput", "Output",
// "Video").
void WriteOutputVideoSettings(config_t *config, const AutoConfigState &state);
