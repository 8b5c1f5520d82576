// What the auto-configuration wizard's pages and tests share: the user's choices and the measured
// recommendations, read and written directly by every page and test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AutoConfigState {
	enum class WizardUse { Streaming, Recording, VirtualCamera };
	enum class ServiceKind { Twitch, AmazonIVS, OtherService };
	// SameAsStream only ever names the recording encoder: record with the stream's encoder.
	enum class EncoderKind { X264, Nvenc, Qsv, Amd, SameAsStream };
	enum class RecordQuality { Stream, Small };
	// The numbers are the video page's frame-rate item data.
	enum class FpsPreference { PreferHighFps = 0, PreferHighRes = 1, UseCurrent = 2, Fps30 = 3, Fps60 = 4 };

	ServiceKind serviceKind = ServiceKind::OtherService;
	RecordQuality recordQuality = RecordQuality::Stream;
	EncoderKind recordEncoderKind = EncoderKind::SameAsStream;
	EncoderKind streamEncoderKind = EncoderKind::X264;
	WizardUse wizardUse = WizardUse::Streaming;
	FpsPreference fpsPreference = FpsPreference::PreferHighFps;
	int32_t videoBitrate = 2500;
	std::optional<int32_t> multitrackTargetBitrate;
	std::optional<int32_t> multitrackMaxBitrate;
	bool multitrackEnabled = false;
	int32_t baseCX = 0;
	int32_t baseCY = 0;
	int32_t outputCX = 1280;
	int32_t outputCY = 720;
	int32_t fpsNum = 60;
	int32_t fpsDen = 1;
	std::string serviceName;
	std::string serverName;
	std::string serverUrl;
	// (name, address) pairs of the multitrack configuration's RTMP ingests.
	std::vector<std::pair<std::string, std::string>> multitrackServers;
	std::string streamKey;
	bool hasHardwareEncoder = false;
	bool hasNvenc = false;
	bool hasQsv = false;
	bool hasAmf = false;
	int32_t startBitrate = 2500;
	bool customService = false;
	bool runBandwidthTest = false;
	bool tryMultitrack = false;
	bool regionFilter = true;
	bool twitchAutoServer = false;
	bool amazonIvsAutoServer = false;
	bool includeUS = true;
	bool includeEU = true;
	bool includeAsia = true;
	bool includeOther = true;
	bool preferHighFps = false;
	bool preferHardwareEncoder = false;
	// 0/0: no fixed rate.
	int32_t fixedFpsNum = 0;
	int32_t fixedFpsDen = 0;
};
