// The level meter: ballistics stepped by the meters' clock, what a paint draws of them, the channel
// count from the core, the clip latch, the peak meter types and the accessibility colours.
#include "mixer-fixture.hpp"

#include "mixer/volume-meter.hpp"
#include "support/wait-until.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Steps a meter by hand on a clock that the tests set, so that falls and hold times come out exact
// without waiting. Feed hands over levels as the core's callback would, applyBallistics or a paint
// moves the shown values on, and the checks read either those values or single pixels. The clock
// is a plain global because the meters take a function pointer, and it counts nanoseconds. It
// moves when a test adds to it; the clip latch runs on real time instead.
uint64_t meter_test_now = 0;
constexpr uint64_t meter_second = 1000000000ull;

uint64_t meter_test_clock()
{
	return meter_test_now;
}

class VolumeMeterTest : public MixerTest {
      protected:
	void SetUp() override
	{
		MixerTest::SetUp();
		// Starts every test at the same time, a hundred seconds in, which is well past the longest
		// hold of twenty seconds.
		meter_test_now = 100 * meter_second;
		VolumeMeter::SetClock(meter_test_clock);
		source = AddSource("Mic");
	}
	void TearDown() override
	{
		// The meter goes first, while its clock and its source still exist; then the test clock is
		// taken away from the class, where it would outlast this test.
		meter.reset();
		VolumeMeter::SetClock(nullptr);
		MixerTest::TearDown();
	}

	// At the default width, 5 columns hold the input peak indicator and 120 hold the scale of 60
	// dB, so a decibel is two pixels and column x stands for (x - 5) / 2 - 60 dB. The pixel checks
	// depend on this size.
	VolumeMeter &Make(int width = 125, int height = 30)
	{
		meter = std::make_unique<VolumeMeter>(nullptr, source);
		meter->resize(width, height);
		meter->redrawTick();
		return *meter;
	}

	// The same level on every channel; magnitude at the floor unless given.
	void Feed(float peak, float inputPeak, float magnitude = -60.0f)
	{
		// receiveLevels is given a value for each possible channel, however many the source has,
		// so the arrays are MaxChannels long.
		std::vector<float> m(VolumeMeter::MaxChannels, magnitude), p(VolumeMeter::MaxChannels, peak),
			i(VolumeMeter::MaxChannels, inputPeak);
		meter->receiveLevels(m.data(), p.data(), i.data());
	}

	QImage Paint() { return meter->grab().toImage(); }

	// The levels of one callback, then the next frame's paint.
	QImage FeedAndPaint(float peak, float inputPeak)
	{
		Feed(peak, inputPeak);
		// One frame at about sixty a second. At the default fall of 11.76 dB a second, a peak
		// drops less than 0.2 dB in it.
		meter_test_now += 16'000'000;
		return Paint();
	}

	vuk_source *source = nullptr;
	std::unique_ptr<VolumeMeter> meter;
};

// The bright colours belong to the bar and the dark ones to the zones behind it, so a single pixel
// tells whether the bar covers it.
const QColor meter_fg_nominal(76, 255, 76);
const QColor meter_fg_error(255, 76, 76);
const QColor meter_bg_nominal(38, 127, 38);
const QColor meter_bg_warning(127, 127, 38);
const QColor meter_bg_error(127, 38, 38);

QColor PixelAt(const QImage &image, int x, int y)
{
	// Comparing two QColors also compares their colour model, so the pixel is brought to RGB like
	// the constants.
	return image.pixelColor(x, y).toRgb();
}

} // namespace

TEST_F(VolumeMeterTest, PeaksRiseAtOnceAndFallByTheRateUntilTheLatestLevel)
{
	Make();
	Feed(-20.0f, -20.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peak, -20.0f);
	// The lower level becomes the target of the fall but leaves the shown peak alone; time passing
	// in applyBallistics brings it down.
	Feed(-50.0f, -50.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peak, -20.0f) << "a callback does not decay";

	meter->applyBallistics(meter_test_now, 1.0);
	EXPECT_NEAR(meter->shownChannel(0).peak, -20.0f - 11.76f, 1e-4);
	meter->setPeakFallRate(23.53);
	// Ten seconds at this rate would be 235 dB, far below the level, so the result shows the stop
	// at -50.
	meter->applyBallistics(meter_test_now, 10.0);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peak, -50.0f) << "the fall stops at the latest peak";
	Feed(-6.0f, -6.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(7).peak, -6.0f) << "all eight channels follow";
}

TEST_F(VolumeMeterTest, HoldsRenewOnHigherLevelsAndAfterTheirHoldTimes)
{
	Make();
	Feed(-10.0f, -10.0f);
	meter_test_now += 500'000'000;
	// Half a second in, a lower level replaces neither hold.
	Feed(-30.0f, -30.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peakHold, -10.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).inputPeakHold, -10.0f);

	meter_test_now += 600'000'000; // 1.1 s after the input peak's hold began
	Feed(-30.0f, -30.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).inputPeakHold, -30.0f) << "the input peak holds one second";
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peakHold, -10.0f);

	// 1.1 + 19 = 20.1 s after the peak's hold began, just past its limit.
	meter_test_now += 19 * meter_second;
	Feed(-30.0f, -30.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peakHold, -30.0f) << "the peak holds twenty seconds";
	// A higher level takes over a hold at once, without waiting for its time to run out.
	Feed(-3.0f, -3.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).peakHold, -3.0f);
}

TEST_F(VolumeMeterTest, TheMagnitudeMovesTowardsTheLatestLevelAndStaysOnTheScale)
{
	Make();
	Feed(-20.0f, -20.0f, -60.0f);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).magnitude, -60.0f) << "a first level replaces no signal";
	Feed(-20.0f, -20.0f, -20.0f);
	meter->applyBallistics(meter_test_now, 0.15);
	// 0.15 s covers half of 99% of the 40 dB between the shown and the latest magnitude: 0.5 *
	// 39.6 = 19.8 dB, so the value lands at -40.2.
	EXPECT_NEAR(meter->shownChannel(0).magnitude, -60.0f + 0.5f * 40.0f * 0.99f, 1e-4);
	// Levels beyond either end of the scale, 10 dB here and -200 dB below, are held to 0 and -60.
	Feed(-20.0f, -20.0f, 10.0f);
	meter->applyBallistics(meter_test_now, 10.0);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).magnitude, 0.0f);
	Feed(-20.0f, -20.0f, -200.0f);
	meter->applyBallistics(meter_test_now, 10.0);
	EXPECT_FLOAT_EQ(meter->shownChannel(0).magnitude, -60.0f);
}

TEST_F(VolumeMeterTest, APaintDrawsTheBarOverTheZonesAndTheInputPeak)
{
	Make();
	// An earlier paint gives the next one a starting point, so that exactly one 16 ms step lies
	// between them.
	Paint();
	const QImage image = FeedAndPaint(-30.0f, -30.0f);
	// 120 pixels for 60 dB: -30 dB fills columns 5 to 64 of the first bar's rows.
	EXPECT_EQ(PixelAt(image, 30, 1), meter_fg_nominal);
	EXPECT_EQ(PixelAt(image, 70, 1), meter_bg_nominal);
	// Column 95 stands for -15 dB, above the warning threshold of -20, and column 115 for -5 dB in
	// the error zone.
	EXPECT_EQ(PixelAt(image, 95, 1), meter_bg_warning);
	EXPECT_EQ(PixelAt(image, 115, 1), meter_bg_error);
	EXPECT_EQ(PixelAt(image, 1, 1), meter_fg_nominal) << "input peak between -50 and -20 dB";
	EXPECT_EQ(meter->BarThickness(), 6);
	// The first bar takes rows 0 to 5, so row 8 belongs to the next one.
	EXPECT_EQ(PixelAt(image, 30, 8), meter_fg_nominal) << "the second channel's bar";
}

TEST_F(VolumeMeterTest, AShortBarDrawsNoNominalSegment)
{
	Make();
	Paint();
	// At two pixels a decibel, 2.5 dB above the floor gives 5 pixels, which is too short to draw,
	// and 3 dB gives 6. The higher level comes second because a peak rises at once but falls
	// slowly.
	EXPECT_EQ(PixelAt(FeedAndPaint(-57.5f, -57.5f), 6, 1), meter_bg_nominal) << "5 pixels";
	EXPECT_EQ(PixelAt(FeedAndPaint(-57.0f, -57.0f), 6, 1), meter_fg_nominal) << "6 pixels";
}

TEST_F(VolumeMeterTest, HalfASecondWithoutLevelsClearsThemAndDrawsNoBars)
{
	Make();
	Paint();
	Feed(-30.0f, -30.0f);
	// 0.6 s without a callback passes the half-second limit, so the paint itself must clear the
	// levels.
	meter_test_now += 600'000'000;
	const QImage image = Paint();
	EXPECT_EQ(meter->shownChannel(0).peak, VolumeMeter::NoSignal);
	EXPECT_EQ(meter->shownChannel(0).inputPeakHold, VolumeMeter::NoSignal);
	EXPECT_EQ(PixelAt(image, 30, 1), meter_bg_nominal);
	EXPECT_EQ(PixelAt(image, 1, 1), PixelAt(meter->Background().toImage(), 1, 1)) << "no input-peak indicator";
}

TEST_F(VolumeMeterTest, APeakAtZeroLatchesFullErrorBarsForASecond)
{
	Make();
	Paint();
	QImage image = FeedAndPaint(0.0f, 0.0f);
	EXPECT_TRUE(meter->ClipLatched());
	EXPECT_EQ(PixelAt(image, 30, 1), meter_fg_error);
	EXPECT_EQ(PixelAt(image, 1, 1), QColor(255, 255, 255)) << "the clip indicator";

	image = FeedAndPaint(-30.0f, -30.0f);
	EXPECT_EQ(PixelAt(image, 30, 8), meter_fg_error) << "latched bars stay full whatever the level";
	// The test clock stands still during this wait, so the latch ends by a real timer, and that
	// needs the event loop to run.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QApplication::processEvents();
		return !meter->ClipLatched();
	}));
	// The latch is over, but the shown peak is still close to 0 dB. Falling 30 dB takes about 2.6
	// s at the default rate, so ten seconds are stepped before the paint.
	Feed(-30.0f, -30.0f);
	meter->applyBallistics(meter_test_now, 10.0); // the peak has fallen back to the level
	meter_test_now += 16'000'000;
	EXPECT_EQ(PixelAt(Paint(), 30, 1), meter_fg_nominal) << "normal drawing resumes";
	EXPECT_FALSE(meter->ClipLatched());
}

TEST_F(VolumeMeterTest, TheTruePeakTypeMovesTheZonesAtOnce)
{
	Make();
	// -15 dB lies 90 pixels up the bar: in the warning zone of sample peaks, nominal for true peaks.
	EXPECT_EQ(PixelAt(meter->Background().toImage(), 93, 1), meter_bg_warning);
	meter->setPeakMeterType(TRUE_PEAK_METER);
	EXPECT_EQ(meter->WarningDb(), -13.0);
	EXPECT_EQ(meter->ErrorDb(), -2.0);
	EXPECT_EQ(PixelAt(meter->Background().toImage(), 93, 1), meter_bg_nominal);
	meter->setPeakMeterType(SAMPLE_PEAK_METER);
	EXPECT_EQ(meter->WarningDb(), -20.0);
	EXPECT_EQ(PixelAt(meter->Background().toImage(), 93, 1), meter_bg_warning);
}

TEST_F(VolumeMeterTest, TheAccessibilityOverrideDrawsItsColourAndKeepsTheWrittenOne)
{
	config_t *user = app->GetUserConfig();
	// The setting keeps red in the lowest byte: 0x3020ff is red 0xff, green 0x20 and blue 0x30,
	// the QColor(255, 32, 48) expected below.
	config_set_int(user, "Accessibility", "MixerGreen", 0x3020ff);
	Make();
	EXPECT_EQ(meter->EffectiveColor(0), meter_bg_nominal) << "the default until a theme writes one";
	meter->setBackgroundNominalColor(QColor(1, 2, 3));
	EXPECT_EQ(meter->EffectiveColor(0), QColor(1, 2, 3)) << "no override without OverrideColors";

	config_set_bool(user, "Accessibility", "OverrideColors", true);
	// The same colour is written again because the override is looked up when a colour is written,
	// not when the setting changes. The getter and the property still return the written colour;
	// EffectiveColor gives the one drawn.
	meter->setBackgroundNominalColor(QColor(1, 2, 3));
	EXPECT_EQ(meter->getBackgroundNominalColor(), QColor(1, 2, 3));
	EXPECT_EQ(meter->property("backgroundNominalColor").value<QColor>(), QColor(1, 2, 3));
	EXPECT_EQ(meter->EffectiveColor(0), QColor(255, 32, 48));
	meter->rebuildBackground(true);
	EXPECT_EQ(PixelAt(meter->Background().toImage(), 30, 1), QColor(255, 32, 48));
}

// The override takes effect when a theme writes a colour; a shipped theme that writes none would
// leave the meters of a new start in the default colours although the user chose others.
TEST_F(VolumeMeterTest, EveryShippedThemeLetsTheAccessibilityOverrideColourANewMeter)
{
	config_t *user = app->GetUserConfig();
	config_set_bool(user, "Accessibility", "OverrideColors", true);
	const char *const keys[6] = {"MixerGreen",       "MixerYellow",       "MixerRed",
				     "MixerGreenActive", "MixerYellowActive", "MixerRedActive"};
	// Each key gets its own red value, 0x30 to 0x35, so a colour assigned to the wrong zone fails
	// the comparison.
	for (int index = 0; index < 6; index++)
		config_set_int(user, "Accessibility", keys[index], 0x102030 + index);

	// Without this, an empty theme list would skip the loop and the test would pass having checked
	// nothing.
	ASSERT_FALSE(app->GetThemes().empty());
	for (const auto &[id, theme] : app->GetThemes()) {
		ASSERT_TRUE(app->SetTheme(id)) << id.toStdString();
		// Polishing applies the style sheet, which is when the theme writes its colours to the
		// meter. A new meter for each theme keeps the colours of the theme before out of the
		// result.
		Make().ensurePolished();
		for (int index = 0; index < 6; index++)
			EXPECT_EQ(meter->EffectiveColor(index), QColor(0x30 + index, 0x20, 0x10))
				<< id.toStdString() << " " << keys[index];
	}
}

TEST_F(VolumeMeterTest, MutedOrGreyedMetersDrawTheDisabledColours)
{
	Make();
	// The greys replace both the zones and the bar, while the input peak indicator in the left
	// columns stays coloured, so a muted source still shows that it receives sound.
	meter->setUseDisabledColors(true);
	EXPECT_EQ(PixelAt(meter->Background().toImage(), 30, 1), QColor(90, 90, 90));
	Paint();
	const QImage image = FeedAndPaint(-30.0f, -30.0f);
	EXPECT_EQ(PixelAt(image, 30, 1), QColor(163, 163, 163));
	EXPECT_EQ(PixelAt(image, 1, 1), meter_fg_nominal) << "the input peak keeps its colours";
}

TEST_F(VolumeMeterTest, BarsThinWithTheSourcesChannelsAndAMonoSourceShowsTheCentreOfSurround)
{
	// Eight output channels give room for the widest layout in the table.
	vuk_audio_info info = {48000, SPEAKERS_7POINT1};
	ASSERT_TRUE(vuk_reset_audio(&info));
	Make();
	// The expected rows per bar at a height of 30: 6 for up to three channels, then fewer, down to
	// 3 for six and eight.
	const std::pair<speaker_layout, int> cases[] = {
		{SPEAKERS_MONO, 6},    {SPEAKERS_STEREO, 6},  {SPEAKERS_2POINT1, 6}, {SPEAKERS_4POINT0, 5},
		{SPEAKERS_4POINT1, 4}, {SPEAKERS_5POINT1, 3}, {SPEAKERS_7POINT1, 3},
	};
	std::vector<float> samples(480, 0.0f);
	for (const auto &[layout, thickness] : cases) {
		// One silent block of 10 ms, 480 frames at 48000 a second, is enough to tell the core the
		// source's layout. Every plane can point to the same samples because they are all zero.
		vuk_source_audio_input block = {};
		for (int plane = 0; plane < static_cast<int>(get_audio_channels(layout)); plane++)
			block.data[plane] = reinterpret_cast<const uint8_t *>(samples.data());
		block.frames = 480;
		block.speakers = layout;
		block.format = AUDIO_FORMAT_FLOAT_PLANAR;
		block.samples_per_sec = 48000;
		// The core runs on the system clock, so the block needs a real time and not the test's.
		block.timestamp = os_gettime_ns();
		vuk_source_output_audio(source, &block);
		// The meter takes over a new channel count on its redraw tick, not when the audio arrives.
		meter->redrawTick();
		EXPECT_EQ(meter->ShownChannels(), static_cast<int>(get_audio_channels(layout))) << layout;
		EXPECT_EQ(meter->BarThickness(), thickness) << layout;
	}

	vuk_source_audio_input mono = {};
	mono.data[0] = reinterpret_cast<const uint8_t *>(samples.data());
	mono.frames = 480;
	mono.speakers = SPEAKERS_MONO;
	mono.format = AUDIO_FORMAT_FLOAT_PLANAR;
	mono.samples_per_sec = 48000;
	mono.timestamp = os_gettime_ns();
	vuk_source_output_audio(source, &mono);
	meter->redrawTick();
	ASSERT_EQ(meter->ShownChannels(), 1);
	Paint();
	std::vector<float> m(8, -60.0f), p(8, -60.0f), i(8, -60.0f);
	// Channel 2 alone is raised, which is the centre in 7.1. A bar that read channel 0 would stay
	// at the floor and show the zone colour at column 30.
	p[2] = -30.0f;
	meter->receiveLevels(m.data(), p.data(), i.data());
	meter_test_now += 16'000'000;
	EXPECT_EQ(PixelAt(Paint(), 30, 1), meter_fg_nominal) << "the single bar shows output channel 2";
}
