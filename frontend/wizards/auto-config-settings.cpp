// The wizard's recommendations as basic.ini values.
#include "wizards/auto-config-settings.hpp"

#include <string>

using EncoderKind = AutoConfigState::EncoderKind;

// Has no default case, so a compiler that warns about unhandled enumerators can point here when a
// kind is added. The null result is tested when the recording encoder is written, but the stream
// encoder's value is passed on untested, so streamEncoderKind must name a real encoder.
const char *EncoderProfileValue(EncoderKind kind)
{
	switch (kind) {
	case EncoderKind::X264:
		return "x264";
	case EncoderKind::Nvenc:
		return "nvenc";
	case EncoderKind::Qsv:
		return "qsv";
	case EncoderKind::Amd:
		return "amd";
	case EncoderKind::SameAsStream:
		break;
	}
	return nullptr;
}

void WriteStreamOutputSettings(config_t *config, const AutoConfigState &state)
{
	config_set_int(config, "SimpleOutput", "VBitrate", state.videoBitrate);
	config_set_string(config, "SimpleOutput", "StreamEncoder", EncoderProfileValue(state.streamEncoderKind));
	config_remove_value(config, "SimpleOutput", "UseAdvanced");

	config_set_bool(config, "Stream1", "EnableMultitrackVideo", state.multitrackEnabled);
	// An empty optional removes the key, so a target from an earlier run can't outlive a run
	// without one.
	if (state.multitrackTargetBitrate)
		config_set_int(config, "Stream1", "MultitrackVideoTargetBitrate", *state.multitrackTargetBitrate);
	else
		config_remove_value(config, "Stream1", "MultitrackVideoTargetBitrate");

	if (!state.multitrackMaxBitrate)
		return;
	// Close enough to the configuration's own target: let the service decide the aggregate.
	const bool nearTarget = state.multitrackTargetBitrate &&
				double(*state.multitrackMaxBitrate) / double(*state.multitrackTargetBitrate) >= 0.9;
	// With a target of 6000, a maximum of 5400 gives 0.9 and turns the automatic aggregate on,
	// while 5000 gives about 0.83, so the flag is false and 5000 is written as the limit.
	config_set_bool(config, "Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", nearTarget);
	if (!nearTarget)
		config_set_int(config, "Stream1", "MultitrackVideoMaximumAggregateBitrate",
			       *state.multitrackMaxBitrate);
}

void WriteOutputVideoSettings(config_t *config, const AutoConfigState &state)
{
	// For SameAsStream the key keeps its present value.
	if (const char *encoder = EncoderProfileValue(state.recordEncoderKind))
		config_set_string(config, "SimpleOutput", "RecEncoder", encoder);
	config_set_string(config, "Output", "Mode", "Simple");
	config_set_string(config, "SimpleOutput", "RecQuality",
			  state.recordQuality == AutoConfigState::RecordQuality::Small ? "Small" : "Stream");

	config_set_int(config, "Video", "BaseCX", state.baseCX);
	config_set_int(config, "Video", "BaseCY", state.baseCY);
	config_set_int(config, "Video", "OutputCX", state.outputCX);
	config_set_int(config, "Video", "OutputCY", state.outputCY);

	// UseCurrent leaves both frame-rate keys alone. Otherwise they are written as a pair, the rate
	// as decimal text such as "60".
	if (state.fpsPreference != AutoConfigState::FpsPreference::UseCurrent) {
		config_set_uint(config, "Video", "FPSType", 0);
		config_set_string(config, "Video", "FPSCommon", std::to_string(state.fpsNum).c_str());
	}
}
