// The encoder tests' arithmetic: estimates, the candidate list, the test base, the machine's
// limits and the choice among the results that passed.
#include "wizards/resolution-choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ChoiceEncoder = AutoConfigState::EncoderKind;
using ChoiceUse = AutoConfigState::WizardUse;

} // namespace

// Found by argument lookup, which searches the type's own (global) namespace.
static std::ostream &operator<<(std::ostream &os, const ResolutionResult &r)
{
	// The test framework uses this to show a result in failure messages, so 720p at 30 frames
	// reads as 1280x720@30/1 instead of raw bytes.
	return os << r.cx << "x" << r.cy << "@" << r.fpsNum << "/" << r.fpsDen;
}

TEST(ResolutionChoice, EstimatesTheBitratesOfKnownPictures)
{
	// The estimate is a floating-point number; the cast drops its fraction before comparing.
	EXPECT_EQ(int(EstimateRequiredBitrate(1920, 1080, 60, 1)), 5800);
	// Fractional rates count by their integer part.
	EXPECT_DOUBLE_EQ(EstimateRequiredBitrate(1280, 720, 30000, 1001), EstimateRequiredBitrate(1280, 720, 29, 1));
	EXPECT_EQ(SoftwareResultBitrate({1280, 720, 30, 1}), 3000);
	// These widths and the fractional rate need not give a round estimate, yet the result must
	// still be a multiple of 50.
	for (const ResolutionResult r : {ResolutionResult{1920, 1080, 60, 1}, ResolutionResult{853, 480, 30, 1},
					 ResolutionResult{1707, 960, 30000, 1001}})
		EXPECT_EQ(SoftwareResultBitrate(r) % 50, 0) << r;
}

TEST(ResolutionChoice, ListsFallingHeightsWithTheLastOneForced)
{
	// With a fixed rate there is one candidate per height, and its rate of 0 tells
	// ResolveCandidate to use the rate from the state.
	const std::vector<ResolutionCandidate> fixed = ResolutionCandidates(true);
	// Fatal on failure, since the loop uses the list's size to index the seven heights.
	ASSERT_EQ(fixed.size(), 7u);
	const int32_t heights[] = {2160, 1440, 1080, 720, 480, 360, 240};
	for (size_t i = 0; i < fixed.size(); i++) {
		EXPECT_EQ(fixed[i].cy, heights[i]);
		EXPECT_EQ(fixed[i].fpsNum, 0);
		EXPECT_EQ(fixed[i].force, i + 1 == fixed.size());
	}

	const std::vector<ResolutionCandidate> both = ResolutionCandidates(false);
	ASSERT_EQ(both.size(), 14u);
	for (size_t i = 0; i < both.size(); i++) {
		// Two candidates share a height, 60 frames before 30, so i / 2 picks the height and i % 2
		// the rate: entry 5 is 1080 at 30. Just the last of the 14 is forced, which leaves
		// something to fall back on when nothing else passes.
		EXPECT_EQ(both[i].cy, heights[i / 2]);
		EXPECT_EQ(both[i].fpsNum, i % 2 ? 30 : 60);
		EXPECT_EQ(both[i].fpsDen, 1);
		EXPECT_EQ(both[i].force, i + 1 == both.size());
	}
}

TEST(ResolutionChoice, LargeBasesAreTestedAtTheAreaOf1080p)
{
	struct Case {
		int32_t cx, cy, testCX, testCY;
	};
	// 3440x1440 becomes 2224x931, which is 2,070,544 pixels against the 2,073,600 of 1920x1080, in
	// nearly the same shape. 1920x1200 has more pixels than 1080p but is still tested at its own
	// size.
	const Case cases[] = {
		{2560, 1440, 1920, 1080}, {3440, 1440, 2224, 931}, {1920, 1080, 1920, 1080}, {1920, 1200, 1920, 1200}};
	for (const Case &c : cases) {
		const TestBaseSize base = TestBaseSizeOf(c.cx, c.cy);
		EXPECT_EQ(base.cx, c.testCX) << c.cx << "x" << c.cy;
		EXPECT_EQ(base.cy, c.testCY) << c.cx << "x" << c.cy;
	}
}

TEST(ResolutionChoice, PixelRateLimitsFollowTheCoreCounts)
{
	struct Case {
		int physical, logical;
		int64_t software, hardware;
	};
	// The hardware limit follows the physical cores alone: 2 and 3 get the low value, 4 and 6 the
	// high one. For software the logical count matters too: 4 physical cores get twice the limit
	// with 8 logical ones as with 4, and 16 logical cores reach the top value even with 2
	// physical.
	const Case cases[] = {
		{2, 4, 15553000, 27649000},   {4, 4, 62209000, 138241000},  {4, 8, 124417000, 138241000},
		{6, 6, 138241000, 138241000}, {2, 16, 138241000, 27649000}, {3, 8, 15553000, 27649000},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(SoftwarePixelRateLimit(c.physical, c.logical), c.software) << c.physical << "/" << c.logical;
		EXPECT_EQ(HardwarePixelRateLimit(c.physical), c.hardware) << c.physical;
	}
}

TEST(ResolutionChoice, CandidatesTakeTheFixedRateAndTheBaseAspect)
{
	AutoConfigState state;
	state.fixedFpsNum = 30000;
	state.fixedFpsDen = 1001;
	const TestBaseSize base{1920, 1080};
	// A candidate rate of 0 takes the state's 30000/1001. The width follows the base's shape: 720
	// x 1920 / 1080 = 1280.
	EXPECT_EQ(ResolveCandidate({720, 0, 0, false}, base, state, 0), (ResolutionResult{1280, 720, 30000, 1001}));
	// A rate of the candidate's own wins over the fixed one. The width 480 x 1920 / 1080 = 853.3
	// is cut to 853.
	EXPECT_EQ(ResolveCandidate({480, 60, 1, false}, base, state, 2), (ResolutionResult{853, 480, 60, 1}));
	// Taller than the base, or enough results: skipped.
	EXPECT_EQ(ResolveCandidate({1440, 60, 1, false}, base, state, 0), std::nullopt);
	// Even a forced candidate is skipped once the list of results is full.
	EXPECT_EQ(ResolveCandidate({240, 60, 1, true}, base, state, maxResolutionResults), std::nullopt);
}

TEST(ResolutionChoice, HighFrameRatesArePreferredOnlyForALargeEnoughPicture)
{
	struct Case {
		std::vector<ResolutionResult> results;
		bool preferHighFps;
		int32_t fixedFpsNum;
		ResolutionResult chosen;
	};
	const ResolutionResult full30{1920, 1080, 30, 1}, hd60{1280, 720, 60, 1}, hd30{1280, 720, 30, 1},
		sd60{853, 480, 60, 1};
	// The first result wins except in the first case, where the preference moves the choice from
	// 1080p30 to 720p60. The preference does not reach down to 480p60, and a fixed rate switches
	// it off.
	const Case cases[] = {
		{{full30, hd60}, true, 0, hd60}, {{hd30, sd60}, true, 0, hd30},      {{full30, hd60}, false, 0, full30},
		{{hd30, sd60}, false, 0, hd30},  {{full30, hd60}, true, 30, full30}, {{hd60, hd30}, true, 0, hd60},
	};
	for (const Case &c : cases) {
		AutoConfigState state;
		state.preferHighFps = c.preferHighFps;
		state.fixedFpsNum = c.fixedFpsNum;
		// Numerator and denominator are both 0 when no rate is fixed.
		state.fixedFpsDen = c.fixedFpsNum ? 1 : 0;
		EXPECT_EQ(ChooseResolution(c.results, state), c.chosen) << c.results[0] << ", " << c.results[1];
	}
	EXPECT_EQ(ChooseResolution({}, AutoConfigState()), std::nullopt);
}

TEST(ResolutionChoice, HardwareEstimateAddsFourteenPercentExceptForNvenc)
{
	AutoConfigState state;
	const ResolutionResult frame{1920, 1080, 60, 1};
	state.videoBitrate = 6000; // above 5800, below 5800 x 1.14
	state.streamEncoderKind = ChoiceEncoder::Nvenc;
	EXPECT_TRUE(HardwareCandidatePasses(frame, false, state, 138241000));
	// Same picture and bitrate with another encoder: 5800 x 1.14 = 6612 no longer fits into 6000.
	state.streamEncoderKind = ChoiceEncoder::Qsv;
	EXPECT_FALSE(HardwareCandidatePasses(frame, false, state, 138241000));
	// Recording has no bitrate to fit; the pixel rate still applies unless forced.
	state.wizardUse = ChoiceUse::Recording;
	EXPECT_TRUE(HardwareCandidatePasses(frame, false, state, 138241000));
	// 1920 x 1080 x 60 is 124,416,000 pixels a second, within the limit of 138,241,000 above but
	// far over this one. The next line shows that force overrides it.
	EXPECT_FALSE(HardwareCandidatePasses(frame, false, state, 27649000));
	EXPECT_TRUE(HardwareCandidatePasses(frame, true, state, 27649000));
}

TEST(ResolutionChoice, HardwareEstimateWalksTheCandidatesOfTheBase)
{
	struct Case {
		const char *name;
		int32_t baseCX, baseCY, videoBitrate;
		int physicalCores;
		bool preferHighFps;
		ResolutionResult chosen;
	};
	// With 2 cores the limit is 27,649,000 pixels a second: 720p60 needs 55,296,000 and fails,
	// 720p30 needs 27,648,000 and just fits. At 100 kbit/s nothing fits, so the forced 240 at 30
	// frames is left, its width 426.7 cut to 426.
	const Case cases[] = {
		// 2160 and 1440 are taller than the base; 1080p60 needs 5800 x 1.14 kbit/s.
		{"enough bitrate for 1080p60", 1920, 1080, 7000, 8, false, {1920, 1080, 60, 1}},
		{"1080p30 before 720p60 without the preference", 1920, 1080, 5000, 8, false, {1920, 1080, 30, 1}},
		{"720p60 after 1080p30 with the preference", 1920, 1080, 5000, 8, true, {1280, 720, 60, 1}},
		{"few cores limit the pixel rate", 1920, 1080, 20000, 2, false, {1280, 720, 30, 1}},
		{"nothing passes but the forced last", 1920, 1080, 100, 8, false, {426, 240, 30, 1}},
	};
	for (const Case &c : cases) {
		AutoConfigState state;
		state.baseCX = c.baseCX;
		state.baseCY = c.baseCY;
		state.videoBitrate = c.videoBitrate;
		state.preferHighFps = c.preferHighFps;
		// Any case here pays the extra 14 percent, which NVENC would not.
		state.streamEncoderKind = ChoiceEncoder::Qsv;
		EXPECT_EQ(EstimateHardwareResolution(state, c.physicalCores), c.chosen) << c.name;
	}
}
