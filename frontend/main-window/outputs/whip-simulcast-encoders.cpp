// Layer i of n is i/n of the base size, made even; its bitrate steps down from the stream's in
// equal shares.
#include "main-window/outputs/whip-simulcast-encoders.hpp"

#include "libvuk/vuk-video.h"
#include "libvuk/util/base.h"

#include <string>

void WHIPSimulcastEncoders::Create(const char *encoderId, int rescaleFilter, int totalLayers, uint32_t width,
				   uint32_t height)
{
	// With fewer than two layers the main encoder is the whole stream. The early return also keeps
	// a zero count out of the divisions below.
	if (totalLayers < 2)
		return;
	if (rescaleFilter == VUK_SCALE_DISABLE)
		rescaleFilter = VUK_SCALE_BICUBIC;
	const auto layers = static_cast<uint32_t>(totalLayers);
	const uint32_t widthStep = width / layers;
	const uint32_t heightStep = height / layers;
	// Counting down puts the largest layer first and ends at 1, so the unsigned counter never
	// wraps. A 1920x1080 base with 3 layers gives 1280x720, then 640x360.
	for (uint32_t layer = layers - 1; layer >= 1; layer--) {
		std::string name = "whip_simulcast_0";
		name.back() = std::to_string(layer).front();
		vuk_encoder *encoder = vuk_video_encoder_create(encoderId, name.c_str(), nullptr, nullptr);
		if (!encoder) {
			blog(LOG_WARNING,
			     "Failed to create video streaming WHIP Simulcast encoders (BasicOutputHandler)");
			// A layer that fails is left out, and Update and SetStreamOutput work with the shorter
			// list.
			continue;
		}
		vuk_encoder_set_video(encoder, vuk_get_video());
		// Clearing the lowest bit makes a size even: 1366 / 4 is 341, so layer 3 is 1023 wide and
		// becomes 1022.
		vuk_encoder_set_scaled_size(encoder, (layer * widthStep) & ~1u, (layer * heightStep) & ~1u);
		vuk_encoder_set_gpu_scale_type(encoder, static_cast<vuk_scale_type>(rescaleFilter));
		encoders.emplace_back(encoder);
	}
}

void WHIPSimulcastEncoders::Update(vuk_data *settings, int bitrate)
{
	// The extra one counts the main encoder and avoids dividing by zero on an empty list. 6000
	// with two encoders gives 4000 and 2000.
	const int step = bitrate / static_cast<int>(encoders.size() + 1);
	int position = 1;
	for (const auto &encoder : encoders) {
		vuk_data_set_int(settings, "bitrate", bitrate - position * step);
		vuk_encoder_update(encoder, settings);
		position++;
	}
}

void WHIPSimulcastEncoders::SetStreamOutput(vuk_output *output)
{
	size_t index = 1;
	for (const auto &encoder : encoders)
		vuk_output_set_video_encoder2(output, encoder, index++);
}
