// The filter types of the basic-filters module, each registered by its own file.
#pragma once

void register_crop_filter();
void register_color_filter();
void register_chroma_key_filter();
void register_color_key_filter();
void register_luma_key_filter();
void register_mask_filter();
void register_sharpness_filter();
void register_scroll_filter();
void register_clut_filter();
void register_scale_filter();
void register_render_delay_filter();

void register_gain_filter();
void register_noise_gate_filter();
void register_compressor_filter();
void register_limiter_filter();
void register_expander_filter();
void register_noise_suppress_filter();
void register_invert_polarity_filter();
