// The core objects of one multitrack stream built from a configuration: the stream output, an
// optional dump output, the video encoder group, the audio encoders and the ingest service.
#pragma once

#include "main-window/multitrack/go-live-config.hpp"
#include "main-window/multitrack/multitrack-output-objects.hpp"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// Both outputs null when the video encoders cannot be put in a group; raises MultitrackVideoError.
std::pair<OwnedOutput, OwnedOutput> BuildOutputPair(QWidget *parent, const QString &multitrackVideoName,
						    vuk_data *dumpStreamToFileConfig, const GoLiveConfig &goLiveConfig,
						    std::vector<OwnedEncoder> &audioEncoders,
						    SharedEncoderGroup &videoEncoderGroup, const char *audioEncoderId,
						    size_t mainAudioMixer, std::optional<size_t> vodTrackMixer,
						    const std::vector<OwnedCanvasRef> &canvases);

// Never null: failures raise MultitrackVideoError.
OwnedService MakeMultitrackService(const GoLiveConfig &goLiveConfig, const std::optional<std::string> &rtmpUrl,
				   const QString &streamKey, std::optional<bool> useRtmps);

// The locale key naming a speaker layout; "Stereo" for 2, 0 and every unknown value.
const char *LayoutDisplayKey(speaker_layout layout);
