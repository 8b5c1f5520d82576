// The source types of the basic-sources module, each registered by its own file.
#pragma once

void register_color_source();
void register_image_source();
void register_test_pattern_source();
void register_tone_source();
