// Volume meters: SSE2 peaks against a scalar reference, carried samples, channel counts, true
// against sample peak, unaligned planes, mutes, callbacks.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/video-frame.h"
#include "libvuk/util/bmem.h"
#include "libvuk/audio/vuk-volmeter-internal.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Measures sample blocks on two levels. The peak tests call `process_peak` directly with a
// caller-owned array of four carried samples, which each call reads and then overwrites, and
// compare it with a plain scalar loop or known values. The fixture tests send whole audio blocks
// through a meter, whose callback copies the decibel readings of all eight channels into
// `readings` for the test to inspect. `Plane` supplies the sample memory for both and can shift it
// off its alignment.
constexpr float infinity = std::numeric_limits<float>::infinity();
// Each row weights four consecutive samples to give one point between them. The last two rows are
// the first two reversed, in opposite order. The reference agrees with the meter only while both
// use the same weights.
const float coefficients[4][4] = {
	{-0.155915f, 0.935489f, 0.233872f, -0.103943f},
	{-0.216236f, 0.756827f, 0.504551f, -0.189207f},
	{-0.189207f, 0.504551f, 0.756827f, -0.216236f},
	{-0.103943f, 0.233872f, 0.935489f, -0.155915f},
};

// The plain reading: a maximum over the carried samples (as they are), the absolute samples of
// whole groups of four, and for true peak the interpolated points of every window of four.
float reference_peak(const std::vector<float> &samples, const float carried[4], bool true_peak)
{
	// Signed on purpose: with carried samples 0.1, -0.7, 0.2 and 0.05 and no frames, the peak is
	// 0.2 and not 0.7.
	float peak = *std::max_element(carried, carried + 4);
	// Starting the history with the carried samples lets the first window span the block border:
	// three carried samples and the first new one.
	std::vector<float> history(carried, carried + 4);
	// Samples after the last whole group of four don't count in this block: of 7 frames only 4 are
	// read, and of 3 none.
	const size_t whole = samples.size() / 4 * 4;
	for (size_t i = 0; i < whole; i++) {
		peak = std::max(peak, std::fabs(samples[i]));
		history.push_back(samples[i]);
		if (!true_peak)
			continue;
		// Taken again on each pass, because `push_back` may move the vector's storage.
		const float *w = &history[history.size() - 4];
		for (const auto &row : coefficients)
			peak = std::max(peak, std::fabs(w[0] * row[0] + w[1] * row[1] + w[2] * row[2] + w[3] * row[3]));
	}
	return peak;
}

// 16-byte aligned storage with an optional offset in floats.
struct Plane {
	// `bfree` needs the address that `bmalloc` returned, which differs from `samples` when there
	// is an offset.
	float *base;
	float *samples;
	Plane(const std::vector<float> &values, size_t offset = 0)
	{
		// The eight spare floats leave room for the shift, so an offset may be at most 8.
		base = static_cast<float *>(bmalloc((values.size() + 8) * sizeof(float)));
		samples = base + offset;
		std::copy(values.begin(), values.end(), samples);
	}
	~Plane() { bfree(base); }
};

TEST(VolmeterPeak, MatchesTheScalarReference)
{
	// A fixed seed gives the same samples on each run, so a failing combination can be repeated.
	std::mt19937 random(11);
	std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
	for (size_t frames : {0u, 3u, 4u, 7u, 64u, 1024u, 1023u}) {
		for (size_t offset : {0u, 1u, 2u}) {
			for (vuk_peak_meter_type type : {SAMPLE_PEAK_METER, TRUE_PEAK_METER}) {
				std::vector<float> values(frames);
				for (float &v : values)
					v = amplitude(random);
				float carried[4] = {0.1f, -0.7f, 0.2f, 0.05f};
				// The reference must run first, since `process_peak` replaces the carried samples
				// that both start from.
				const float expected = reference_peak(values, carried, type == TRUE_PEAK_METER);
				Plane plane(values, offset);
				EXPECT_FLOAT_EQ(libvuk::volmeter::process_peak(plane.samples, frames, carried, type),
						expected)
					<< frames << " frames at offset " << offset << " type " << type;
			}
		}
	}
}

TEST(VolmeterPeak, CarriesTheLastFourSamplesIntoTheNextBlock)
{
	float carried[4] = {0, 0, 0, 0};
	const std::vector<float> loud = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.9f};
	Plane first(loud);
	libvuk::volmeter::process_peak(first.samples, loud.size(), carried, SAMPLE_PEAK_METER);
	EXPECT_EQ(std::vector<float>(carried, carried + 4), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.9f}));

	// A silent block after it reports the carried 0.9.
	const std::vector<float> silence(8, 0.0f);
	// A loud end thus shows in one more block. This call then carries the zeros, so a further
	// silent block would read 0.
	Plane second(silence);
	EXPECT_FLOAT_EQ(libvuk::volmeter::process_peak(second.samples, 8, carried, SAMPLE_PEAK_METER), 0.9f);

	// Fewer than four samples shift the old ones down.
	float short_carried[4] = {1, 2, 3, 4};
	const std::vector<float> two = {5, 6};
	Plane tail(two);
	// Two new samples push out the two oldest: 1, 2, 3, 4 followed by 5, 6 leaves 3, 4, 5, 6.
	libvuk::volmeter::process_peak(tail.samples, 2, short_carried, SAMPLE_PEAK_METER);
	EXPECT_EQ(std::vector<float>(short_carried, short_carried + 4), (std::vector<float>{3, 4, 5, 6}));

	// The carried samples start the maximum as they are, not as absolute values.
	float negative[4] = {-0.95f, -0.95f, -0.95f, -0.95f};
	EXPECT_FLOAT_EQ(libvuk::volmeter::process_peak(second.samples, 8, negative, SAMPLE_PEAK_METER), 0.0f);
}

// A sine of amplitude 1 at a quarter of the rate, sampled 45 degrees off its crests.
TEST(VolmeterPeak, FindsTheTruePeakBetweenSamples)
{
	std::vector<float> sine(1024);
	for (size_t i = 0; i < sine.size(); i++)
		sine[i] = float(std::sin(M_PI / 2 * double(i) + M_PI / 4));
	Plane plane(sine);
	// Each reading needs its own carried samples, or the second would start from the end of the
	// first.
	float carried_sample[4] = {}, carried_true[4] = {};
	const float sample_peak =
		libvuk::volmeter::process_peak(plane.samples, 1024, carried_sample, SAMPLE_PEAK_METER);
	const float true_peak = libvuk::volmeter::process_peak(plane.samples, 1024, carried_true, TRUE_PEAK_METER);
	EXPECT_NEAR(sample_peak, 0.7071f, 1e-4);
	// The samples are all 0.7071 or -0.7071. For the window -, +, +, - the second row of weights
	// gives 0.7071 * 1.6668, about 1.18, well over the margin.
	EXPECT_GT(true_peak, sample_peak + 0.15f);
}

// One callback's values in decibels, with eight channels in each vector.
struct Reading {
	std::vector<float> magnitude, peak, input_peak;
};

// The recording callback is added before a test adds its own, so it stays first in the meter's
// list and is called last.
struct MeterFixture : ::testing::Test {
	vuk_volmeter_t *meter = vuk_volmeter_create(VUK_FADER_LOG);
	std::vector<Reading> readings;

	// A static function fits the plain callback pointer, and `param` brings the fixture back. The
	// arrays are copied so that the readings outlive the call.
	static void record(void *param, const float magnitude[8], const float peak[8], const float input_peak[8])
	{
		static_cast<MeterFixture *>(param)->readings.push_back(
			{{magnitude, magnitude + 8}, {peak, peak + 8}, {input_peak, input_peak + 8}});
	}

	void SetUp() override { vuk_volmeter_add_callback(meter, record, this); }
	void TearDown() override { vuk_volmeter_destroy(meter); }

	void measure(const std::vector<Plane *> &planes, uint32_t frames, bool muted = false, bool source_muted = false)
	{
		// Zeroing leaves the planes that are not given null, and a null entry in `planes` makes a
		// gap between channels.
		audio_data data = {};
		for (size_t i = 0; i < planes.size(); i++)
			data.data[i] = planes[i] ? reinterpret_cast<uint8_t *>(planes[i]->samples) : nullptr;
		data.frames = frames;
		libvuk::volmeter::data_received(meter, &data, muted, source_muted);
	}
};

TEST_F(MeterFixture, ReportsEachChannelAndSilencesTheRest)
{
	Plane left(std::vector<float>(1024, 0.5f)), right(std::vector<float>(1024, -0.25f));
	measure({&left, &right}, 1024);
	ASSERT_EQ(readings.size(), 1u);
	const Reading &r = readings[0];
	EXPECT_NEAR(r.magnitude[0], -6.0206f, 1e-4);
	EXPECT_NEAR(r.peak[0], -6.0206f, 1e-4);
	// The right channel holds -0.25, so this also checks that the sign is dropped: 0.25 is
	// -12.0412 dB.
	EXPECT_NEAR(r.peak[1], -12.0412f, 1e-4);
	EXPECT_NEAR(r.input_peak[1], -12.0412f, 1e-4);
	for (size_t c = 2; c < 8; c++) {
		EXPECT_EQ(r.peak[c], -infinity) << c;
		EXPECT_EQ(r.input_peak[c], -infinity) << c;
	}
}

// Null planes are skipped: the second non-null plane is channel 1.
TEST_F(MeterFixture, NumbersChannelsBySkippingNullPlanes)
{
	Plane loud(std::vector<float>(64, 1.0f)), quiet(std::vector<float>(64, 0.1f));
	measure({&loud, nullptr, &quiet}, 64);
	ASSERT_EQ(readings.size(), 1u);
	EXPECT_FLOAT_EQ(readings[0].peak[0], 0.0f);
	EXPECT_NEAR(readings[0].peak[1], -20.0f, 1e-4);
	EXPECT_EQ(readings[0].peak[2], -infinity);
}

TEST_F(MeterFixture, HidesBlocksMutedByOthersButNotByTheUser)
{
	Plane plane(std::vector<float>(64, 0.5f));
	// Muted but not by the source itself: magnitude and peak fall to silence while the input peak
	// still shows the signal. With both flags set, the next block is shown at its real level.
	measure({&plane}, 64, true, false);
	measure({&plane}, 64, true, true);
	ASSERT_EQ(readings.size(), 2u);
	EXPECT_EQ(readings[0].magnitude[0], -infinity);
	EXPECT_EQ(readings[0].peak[0], -infinity);
	EXPECT_NEAR(readings[0].input_peak[0], -6.0206f, 1e-4);
	EXPECT_NEAR(readings[1].peak[0], -6.0206f, 1e-4);
}

// An unaligned plane is measured all the same, and nothing is printed.
TEST_F(MeterFixture, MeasuresAnUnalignedPlaneWithoutPrinting)
{
	// An offset of one float puts the plane 4 bytes past a 16-byte boundary. Equal contents let
	// the two channels be compared directly.
	Plane aligned(std::vector<float>(64, 0.5f)), unaligned(std::vector<float>(64, 0.5f), 1);
	testing::internal::CaptureStdout();
	measure({&aligned, &unaligned}, 64);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	ASSERT_EQ(readings.size(), 1u);
	EXPECT_FLOAT_EQ(readings[0].peak[1], readings[0].peak[0]);
	EXPECT_NEAR(readings[0].peak[1], -6.0206f, 1e-4);
}

TEST_F(MeterFixture, SwitchesToTruePeakWithTheNextBlock)
{
	std::vector<float> sine(256);
	for (size_t i = 0; i < sine.size(); i++)
		sine[i] = float(std::sin(M_PI / 2 * double(i) + M_PI / 4));
	Plane plane(sine);
	measure({&plane}, 256);
	vuk_volmeter_set_peak_meter_type(meter, TRUE_PEAK_METER);
	measure({&plane}, 256);
	ASSERT_EQ(readings.size(), 2u);
	// The sample peak of 0.7071 is -3.01 dB and the interpolated one is about 1.4 dB, so a gain of
	// more than 1 dB shows that the new type took effect.
	EXPECT_GT(readings[1].peak[0], readings[0].peak[0] + 1.0f);
}

TEST_F(MeterFixture, CallsCallbacksFromTheLastAddedAndRemovesTheFirstMatch)
{
	// Static, because only lambdas without captures convert to the callback pointer. It outlives
	// the test, so it is cleared before use.
	static std::vector<int> order;
	order.clear();
	const auto first = [](void *, const float *, const float *, const float *) { order.push_back(1); };
	const auto second = [](void *, const float *, const float *, const float *) { order.push_back(2); };
	vuk_volmeter_add_callback(meter, first, nullptr);
	vuk_volmeter_add_callback(meter, second, nullptr);
	vuk_volmeter_add_callback(meter, first, nullptr);
	Plane plane(std::vector<float>(4, 0.5f));
	measure({&plane}, 4);
	EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
	// The list is record, first, second, first. Removing the earliest match leaves record, second,
	// first, called backwards as 1, 2; removing the latest would have given 2, 1.
	vuk_volmeter_remove_callback(meter, first, nullptr);
	order.clear();
	measure({&plane}, 4);
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	// One reading for each block shows that the removal left the fixture's own callback connected.
	EXPECT_EQ(readings.size(), 2u);
}

TEST(Volmeter, AnswersNeutrallyForNull)
{
	log_capture log;
	vuk_volmeter_destroy(nullptr);
	vuk_volmeter_set_peak_meter_type(nullptr, TRUE_PEAK_METER);
	vuk_volmeter_add_callback(nullptr, nullptr, nullptr);
	vuk_volmeter_remove_callback(nullptr, nullptr, nullptr);
	// Only adding and removing callbacks report a null meter at debug level; destroying it or
	// setting its type adds no line.
	EXPECT_EQ(log.texts(LOG_DEBUG),
		  (std::vector<std::string>{"vuk_volmeter_add_callback: Null 'volmeter' parameter",
					    "vuk_volmeter_remove_callback: Null 'volmeter' parameter"}));
}

} // namespace
