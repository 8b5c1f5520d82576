// What one multitrack output needs to stay alive: the output, its encoders, its service, its
// signal connections and the canvases the encoders read, released in reverse order.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <memory>
#include <optional>
#include <vector>

using OwnedOutput = VUKOwnedRef<vuk_output, vuk_output_release>;
using OwnedEncoder = VUKOwnedRef<vuk_encoder, vuk_encoder_release>;
using OwnedService = VUKOwnedRef<vuk_service, vuk_service_release>;
using OwnedCanvasRef = VUKOwnedRef<vuk_canvas, vuk_canvas_release>;
using SharedEncoderGroup = std::shared_ptr<vuk_encoder_group>;

struct MultitrackOutputObjects {
	OwnedOutput output;
	SharedEncoderGroup videoEncoderGroup;
	std::vector<OwnedEncoder> audioEncoders;
	OwnedService service;
	VUKSignal startSignal;
	VUKSignal stopSignal;
	std::vector<OwnedCanvasRef> canvases;
};

// Hands the objects to a task queued to the application's thread, so that they are destroyed
// there and never inside a callback of their own output; nothing for an empty optional.
void ReleaseOnUIThread(std::optional<MultitrackOutputObjects> objects);
