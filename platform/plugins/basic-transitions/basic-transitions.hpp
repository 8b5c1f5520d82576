// The transition types of the basic-transitions module, each registered by its own file.
#pragma once

void register_cut_transition();
void register_fade_transition();
