// The advanced mode's stops and its outputs' states.
#include "main-window/outputs/advanced-output.hpp"

#include "libvuk/vuk.h"

namespace {

// Stops each output on request, gently or by force, and tells whether it is running. A null output
// is ignored by the stops and counts as inactive in the queries, so callers need not check first.
// Streaming goes through StreamingOutput, not the streamOutput field.
void StopOutput(vuk_output *output, bool force)
{
	if (force)
		vuk_output_force_stop(output);
	else
		vuk_output_stop(output);
}

} // namespace

void AdvancedOutput::StopStreaming(bool force)
{
	VUKOutput output = StreamingOutput();
	if (output)
		StopOutput(output, force);
}

void AdvancedOutput::StopRecording(bool force)
{
	if (fileOutput)
		StopOutput(fileOutput, force);
}

void AdvancedOutput::StopReplayBuffer(bool force)
{
	if (replayBuffer)
		StopOutput(replayBuffer, force);
}

bool AdvancedOutput::StreamingActive() const
{
	VUKOutput output = StreamingOutput();
	return output && vuk_output_active(output);
}

bool AdvancedOutput::RecordingActive() const
{
	return fileOutput && vuk_output_active(fileOutput);
}

bool AdvancedOutput::ReplayBufferActive() const
{
	return replayBuffer && vuk_output_active(replayBuffer);
}
