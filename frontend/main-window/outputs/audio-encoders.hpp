// The audio bitrates each encoder type offers and, per codec, the encoder that serves each bitrate;
// built on first use for the encoder types registered then, after the plug-in modules have loaded.
#pragma once

#include <map>
#include <string>
#include <vector>

// Bitrate in kbit/s to the encoder type id that serves it.
using AudioBitrateMap = std::map<int, std::string>;

const AudioBitrateMap &GetSimpleAACEncoderBitrateMap();
const AudioBitrateMap &GetSimpleOpusEncoderBitrateMap();
// The AAC encoder mapped to exactly this bitrate, or null.
const char *GetSimpleAACEncoderForBitrate(int bitrate);
// The bitrate itself when offered, else the smallest offered above it, else the largest below it;
// 10000 and more are never chosen, and 192 stands in when nothing fits.
int FindClosestBitrate(int bitrate, const std::vector<int> &available);
int FindClosestAvailableAudioBitrate(int bitrate, const AudioBitrateMap &map);
const std::vector<int> &GetAudioEncoderBitrates(const char *id);
void EnsureAudioBitrateLists();
