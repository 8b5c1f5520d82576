// How the encoder tests pick an output size and frame rate: the candidate list, the bitrate a
// picture needs, the pixel rates a machine manages, and the choice among candidates that passed.
#pragma once

#include "wizards/auto-config-state.hpp"

#include <cstdint>
#include <optional>
#include <vector>

struct ResolutionResult {
	int32_t cx;
	int32_t cy;
	int32_t fpsNum;
	int32_t fpsDen;

	bool operator==(const ResolutionResult &) const = default;
};

// A height to try; 0/0 for the rate means the wizard's fixed rate. A forced candidate passes
// every filter.
struct ResolutionCandidate {
	int32_t cy;
	int32_t fpsNum;
	int32_t fpsDen;
	bool force;
};

// Once this many candidates passed, the rest are skipped.
inline constexpr size_t maxResolutionResults = 3;

struct TestBaseSize {
	int32_t cx;
	int32_t cy;
};

// kbit/s; 5800 for 1920 x 1080 at 60.
double EstimateRequiredBitrate(int32_t cx, int32_t cy, int32_t fpsNum, int32_t fpsDen);
// The bitrate recommended after a software test, a multiple of 50; 3000 for 1280 x 720 at 30.
int32_t SoftwareResultBitrate(const ResolutionResult &result);

// 7 heights at the fixed rate, or 14 at 60 and 30 each; the last is forced.
std::vector<ResolutionCandidate> ResolutionCandidates(bool fixedRate);
// Bases above 2304000 pixels are tested at the area of 1920 x 1080 with their own aspect.
TestBaseSize TestBaseSizeOf(int32_t baseCX, int32_t baseCY);
// Pixels per second.
int64_t SoftwarePixelRateLimit(int physicalCores, int logicalCores);
int64_t HardwarePixelRateLimit(int physicalCores);

// The candidate's size and rate on the test base, or nothing when it is taller than the base or
// enough results are held.
std::optional<ResolutionResult> ResolveCandidate(const ResolutionCandidate &candidate, const TestBaseSize &base,
						 const AutoConfigState &state, size_t resultCount);

// True when a hardware encoder is estimated to manage the candidate.
bool HardwareCandidatePasses(const ResolutionResult &frame, bool force, const AutoConfigState &state,
			     int64_t pixelRateLimit);

// The result to recommend; nothing when no candidate passed.
std::optional<ResolutionResult> ChooseResolution(const std::vector<ResolutionResult> &results,
						 const AutoConfigState &state);

// Walks the candidates with the hardware estimate alone and returns the choice.
std::optional<ResolutionResult> EstimateHardwareResolution(const AutoConfigState &state, int physicalCores);
