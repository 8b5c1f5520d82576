// The private text sources the program writes on its own pictures (multiview names, spacing
// distances, the properties preview's scene names): settings in bold Arial of a size, and the source.
#pragma once

#include "common/core-refs.hpp"

// New settings holding the label's font; the caller adds text, outline and opacity.
VUKDataAutoRelease TextLabelSettings(int fontSize);
// A private text source of the settings, or null when no module offers the text type.
vuk_source *CreateTextLabel(const char *name, vuk_data *settings);
