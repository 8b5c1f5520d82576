// The encoder tests' arithmetic: estimates, candidates, limits and the choice among results.
#include "wizards/resolution-choice.hpp"

#include <cmath>

// Finds the resolution and frame rate to recommend for an encoder. EstimateHardwareResolution
// shows the whole path: it limits the canvas size, resolves each candidate against it, keeps those
// that pass the limits and chooses among them. Candidates run from the tallest down and the
// results keep that order, which ChooseResolution relies on. The hardware path encodes nothing; it
// works from pixel rates and estimated bitrates.
double EstimateRequiredBitrate(int32_t cx, int32_t cy, int32_t fpsNum, int32_t fpsDen)
{
	// Whole-number division: 30000/1001 counts as 29. The denominator must not be 0.
	const double fps = double(fpsNum / fpsDen);
	const double pixels = double(int32_t(cx * cy));
	// Scaled so that 1920x1080 at 60 needs about 5800 kbit/s; at 30 it is about 3960.
	return std::sqrt(std::pow(fps, 1.1)) * std::pow(pixels, 0.85) /
	       (std::sqrt(std::pow(60.0, 1.1)) * std::pow(2073600.0, 0.85) / 5800.0);
}

int32_t SoftwareResultBitrate(const ResolutionResult &result)
{
	const double fps = double(result.fpsNum / result.fpsDen);
	const double pixels = double(int32_t(result.cx * result.cy));
	const double rate = std::sqrt(std::pow(fps, 1.1)) * std::pow(pixels, 0.85) /
			    (std::sqrt(std::pow(30.0, 1.1)) * std::pow(921600.0, 0.85) / 3000.0);
	// Rounded down to a step of 50: 1280x720 at 60 comes to about 4392 and gives 4350.
	return int32_t(std::floor(rate / 50.0) * 50.0);
}

std::vector<ResolutionCandidate> ResolutionCandidates(bool fixedRate)
{
	static const int32_t heights[] = {2160, 1440, 1080, 720, 480, 360, 240};
	std::vector<ResolutionCandidate> candidates;
	for (int32_t cy : heights) {
		if (fixedRate) {
			// The zero rate is a placeholder that ResolveCandidate replaces with the user's fixed
			// rate.
			candidates.push_back({cy, 0, 0, false});
		} else {
			candidates.push_back({cy, 60, 1, false});
			candidates.push_back({cy, 30, 1, false});
		}
	}
	// The smallest candidate skips the limits, so that a slow machine or low bitrate still gets a
	// result. It is still dropped if the canvas is lower than 240.
	candidates.back().force = true;
	return candidates;
}

TestBaseSize TestBaseSizeOf(int32_t baseCX, int32_t baseCY)
{
	// Widened to 64 bits because the product of a large canvas can exceed 32 bits. A zero height
	// also returns here, before the division.
	if (int64_t(baseCX) * baseCY <= 2304000)
		return {baseCX, baseCY};
	const double aspect = double(baseCX) / double(baseCY);
	// Keeps the shape at about 2073600 pixels: 2560x1600 has an aspect of 1.6 and becomes
	// 1820x1138.
	const auto cy = int32_t(std::sqrt(2073600.0 / aspect));
	return {int32_t(double(cy) * aspect), cy};
}

int64_t SoftwarePixelRateLimit(int physicalCores, int logicalCores)
{
	// Checked first, so the 4-core case below sees at most 8 logical cores.
	if (logicalCores > 8 || physicalCores > 4)
		return 138241000;
	if (physicalCores == 4)
		return logicalCores > 4 ? 124417000 : 62209000;
	return 15553000;
}

int64_t HardwarePixelRateLimit(int physicalCores)
{
	return physicalCores < 4 ? 27649000 : 138241000;
}

std::optional<ResolutionResult> ResolveCandidate(const ResolutionCandidate &candidate, const TestBaseSize &base,
						 const AutoConfigState &state, size_t resultCount)
{
	// Candidates taller than the base are skipped, so nothing is scaled up. This also stops a zero
	// base height before the division below.
	if (candidate.cy > base.cy || resultCount >= maxResolutionResults)
		return std::nullopt;
	int32_t fpsNum = candidate.fpsNum;
	int32_t fpsDen = candidate.fpsDen;
	if (!fpsNum || !fpsDen) {
		fpsNum = state.fixedFpsNum;
		fpsDen = state.fixedFpsDen;
	}
	// The width follows the base's shape and is cut to a whole number: 720 lines of 1820x1138 give
	// 1151.
	const auto cx = int32_t(double(base.cx) / double(base.cy) * double(candidate.cy));
	return ResolutionResult{cx, candidate.cy, fpsNum, fpsDen};
}

bool HardwareCandidatePasses(const ResolutionResult &frame, bool force, const AutoConfigState &state,
			     int64_t pixelRateLimit)
{
	const double pixelRate = double(frame.fpsNum) / double(frame.fpsDen) * double(int64_t(frame.cx) * frame.cy);
	// A rate equal to the limit passes: 1280x720 at 30 is 27648000 pixels a second, just under the
	// 27649000 for fewer than 4 cores.
	if (!force && pixelRate > double(pixelRateLimit))
		return false;
	auto estimate = int32_t(EstimateRequiredBitrate(frame.cx, frame.cy, frame.fpsNum, frame.fpsDen));
	// Other hardware encoders than NVENC need some more bits for the same picture.
	if (state.streamEncoderKind != AutoConfigState::EncoderKind::Nvenc)
		estimate = estimate * 114 / 100;
	// Recording has no stream bitrate to stay within, so only the pixel rate limits it.
	if (!force && state.wizardUse != AutoConfigState::WizardUse::Recording && state.videoBitrate < estimate)
		return false;
	return true;
}

std::optional<ResolutionResult> ChooseResolution(const std::vector<ResolutionResult> &results,
						 const AutoConfigState &state)
{
	if (results.empty())
		return std::nullopt;
	if (state.fixedFpsNum)
		return results[0];
	// Trades height for smoothness when the tallest result manages only 30: with 1920x1080 at 30
	// followed by 1280x720 at 60, the second wins, as its 921600 pixels are enough. At 853x480 the
	// first would stay.
	if (state.preferHighFps && results.size() >= 2 && results[0].fpsNum == 30 && results[1].fpsNum == 60 &&
	    int64_t(results[1].cx) * results[1].cy >= 519400)
		return results[1];
	return results[0];
}

std::optional<ResolutionResult> EstimateHardwareResolution(const AutoConfigState &state, int physicalCores)
{
	const TestBaseSize base = TestBaseSizeOf(state.baseCX, state.baseCY);
	const int64_t limit = HardwarePixelRateLimit(physicalCores);
	std::vector<ResolutionResult> results;
	for (const ResolutionCandidate &candidate : ResolutionCandidates(state.fixedFpsNum && state.fixedFpsDen)) {
		// The count covers only candidates that passed, so rejected ones do not use up the result
		// limit.
		const auto frame = ResolveCandidate(candidate, base, state, results.size());
		if (frame && HardwareCandidatePasses(*frame, candidate.force, state, limit))
			results.push_back(*frame);
	}
	return ChooseResolution(results, state);
}
