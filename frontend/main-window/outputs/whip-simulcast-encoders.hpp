// The smaller video encoders that a WHIP stream sends beside its main one, largest layer first.
#pragma once

#include "common/core-refs.hpp"

#include <cstdint>
#include <vector>

struct WHIPSimulcastEncoders {
	// The layer count includes the main encoder, so the list holds one encoder fewer.
	void Create(const char *encoderId, int rescaleFilter, int totalLayers, uint32_t width, uint32_t height);
	// Each encoder gets the settings with its own share of the bitrate; the settings keep the
	// last encoder's "bitrate".
	void Update(vuk_data *settings, int bitrate);
	// The encoders become the output's video encoders 1, 2, ... in list order.
	void SetStreamOutput(vuk_output *output);

	std::vector<VUKOwnedRef<vuk_encoder, vuk_encoder_release>> encoders;
};
