// The status tests' output type and the output record's counts. Built apart from the Qt code of the
// tests: the core's record has members that Qt's keywords would take.
#include "libvuk/outputs/vuk-output-internal.hpp"

#include "output-internals.hpp"

void RegisterStatusOutputType()
{
	static const vuk_output_info info = [] {
		vuk_output_info made = {};
		made.id = "status_test_output";
		made.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;
		made.get_name = [](void *) { return "status test output"; };
		made.create = [](vuk_data *, vuk_output *) -> void * { return new StatusOutputFigures(); };
		made.destroy = [](void *data) { delete static_cast<StatusOutputFigures *>(data); };
		made.start = [](void *) { return false; };
		made.stop = [](void *, uint64_t) {};
		made.encoded_packet = [](void *, vuk_encoder_packet *) {};
		made.get_total_bytes = [](void *data) { return static_cast<StatusOutputFigures *>(data)->totalBytes; };
		made.get_frames_dropped = [](void *data) {
			return static_cast<StatusOutputFigures *>(data)->droppedFrames;
		};
		made.get_congestion = [](void *data) { return static_cast<StatusOutputFigures *>(data)->congestion; };
		return made;
	}();
	vuk_register_output(&info);
}

StatusOutputFigures &Figures(vuk_output *output)
{
	return *static_cast<StatusOutputFigures *>(output->context.data);
}

void SetOutputActive(vuk_output *output, bool active)
{
	output->active = active;
}

void SetOutputReconnecting(vuk_output *output, bool reconnecting)
{
	output->reconnecting = reconnecting;
}

void SetOutputTotalFrames(vuk_output *output, int frames)
{
	output->total_frames = frames;
}
