// The filter types of the basic-filters module, each registered by its own file.
#pragma once

void register_crop_filter();
void register_color_filter();
void register_gain_filter();
