// The simple output mode's video encoder choices: the name the profile stores, its text, and the
// encoder type that must be registered for it to be offered.
#pragma once

struct SimpleVideoEncoder {
	const char *name;
	const char *textKey;
	// Null for the software encoders, which are always offered.
	const char *requiredType;
	bool recordingOnly = false;
};

// In list order; the streaming list leaves out the recording-only entries.
inline constexpr SimpleVideoEncoder SimpleVideoEncoders[] = {
	{"x264", "Basic.Settings.Output.Simple.Encoder.Software", nullptr},
	{"x264_lowcpu", "Basic.Settings.Output.Simple.Encoder.SoftwareLowCPU", nullptr, true},
	{"qsv", "Basic.Settings.Output.Simple.Encoder.Hardware.QSV.H264", "vuk_qsv11"},
	{"qsv_av1", "Basic.Settings.Output.Simple.Encoder.Hardware.QSV.AV1", "vuk_qsv11_av1"},
	{"nvenc", "Basic.Settings.Output.Simple.Encoder.Hardware.NVENC.H264", "ffmpeg_nvenc"},
	{"nvenc_av1", "Basic.Settings.Output.Simple.Encoder.Hardware.NVENC.AV1", "vuk_nvenc_av1_tex"},
	{"amd_hevc", "Basic.Settings.Output.Simple.Encoder.Hardware.AMD.HEVC", "h265_texture_amf"},
	{"nvenc_hevc", "Basic.Settings.Output.Simple.Encoder.Hardware.NVENC.HEVC", "ffmpeg_hevc_nvenc"},
	{"amd", "Basic.Settings.Output.Simple.Encoder.Hardware.AMD.H264", "h264_texture_amf"},
	{"amd_av1", "Basic.Settings.Output.Simple.Encoder.Hardware.AMD.AV1", "av1_texture_amf"},
};
