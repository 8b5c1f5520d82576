// Faders: the three curves at their known values, dB conversions, clamping, callbacks' storage.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-audio-controls.h"

#include <cmath>
#include <limits>

namespace {

// Checks the fader's conversions through its public calls: multiplier to decibels and back,
// deflection to decibels for each curve, and the inverse through the function that
// `vuk_fader_db_to_def` returns. One case record serves both curve tests, which read it in
// opposite directions, and each case gets a new fader so no level carries over. The remaining
// tests cover limits, null handles and the starting level, where silence is minus infinity
// decibels, multiplier 0 and deflection 0.
constexpr float inf = std::numeric_limits<float>::infinity();

// Owns the handle until the end of its scope, so a failed expectation cannot leak it. Pass it by
// reference, since a copy would destroy the same handle again.
struct Fader {
	vuk_fader_t *fader;
	explicit Fader(vuk_fader_type type) : fader(vuk_fader_create(type)) {}
	~Fader() { vuk_fader_destroy(fader); }
};

TEST(FaderConversions, ConvertsBetweenMultiplierAndDecibels)
{
	EXPECT_EQ(vuk_mul_to_db(0.0f), -inf);
	EXPECT_EQ(vuk_mul_to_db(-0.0f), -inf);
	EXPECT_FLOAT_EQ(vuk_mul_to_db(1.0f), 0.0f);
	EXPECT_NEAR(vuk_mul_to_db(0.5f), -6.0206f, 1e-4);
	// An infinity of either sign or a NaN becomes multiplier 0, so plus infinity gives silence and
	// not a huge gain.
	EXPECT_EQ(vuk_db_to_mul(inf), 0.0f);
	EXPECT_EQ(vuk_db_to_mul(-inf), 0.0f);
	EXPECT_EQ(vuk_db_to_mul(std::nanf("")), 0.0f);
	EXPECT_FLOAT_EQ(vuk_db_to_mul(-20.0f), 0.1f);
}

// The deflection test expects `db`, and the inverse test expects `deflection`. A tolerance of 0
// demands the exact value.
struct CurveCase {
	vuk_fader_type type;
	float deflection;
	float db;
	float tolerance;
};

TEST(FaderCurves, MapsDeflectionToDecibels)
{
	// The cubic curve cubes the deflection: 0.5 gives 0.125, which is -18.0618 dB. The IEC value
	// at 0.875 lies halfway between -9 dB at 0.75 and 0 dB at 1.0.
	const CurveCase cases[] = {
		{VUK_FADER_CUBIC, 0.5f, -18.0618f, 1e-3f},
		{VUK_FADER_CUBIC, 1.0f, 0.0f, 0},
		{VUK_FADER_CUBIC, 0.0f, -inf, 0},
		{VUK_FADER_IEC, 0.5f, -20.0f, 0},
		{VUK_FADER_IEC, 0.75f, -9.0f, 0},
		{VUK_FADER_IEC, 0.025f, -60.0f, 1e-4f},
		{VUK_FADER_IEC, 0.0005f, -inf, 0},
		{VUK_FADER_IEC, 0.875f, -4.5f, 1e-5f},
		{VUK_FADER_LOG, 0.5f, -18.74f, 1e-2f},
		{VUK_FADER_LOG, 0.001f, -95.71f, 1e-2f},
		{VUK_FADER_LOG, 1.0f, 0.0f, 0},
		{VUK_FADER_LOG, -1.0f, -inf, 0},
	};
	for (const CurveCase &c : cases) {
		Fader f(c.type);
		vuk_fader_set_deflection(f.fader, c.deflection);
		const float db = vuk_fader_get_db(f.fader);
		// Subtracting two equal infinities gives NaN, which no tolerance accepts, so infinite
		// levels are compared exactly.
		if (std::isinf(c.db))
			EXPECT_EQ(db, c.db) << c.type << " " << c.deflection;
		else
			EXPECT_NEAR(db, c.db, c.tolerance) << c.type << " " << c.deflection;
	}
}

TEST(FaderCurves, MapsDecibelsToDeflection)
{
	const CurveCase cases[] = {
		{VUK_FADER_CUBIC, 0.4642f, -20.0f, 1e-4f},
		{VUK_FADER_CUBIC, 1.0f, 0.0f, 0},
		{VUK_FADER_CUBIC, 0.0f, -inf, 0},
		{VUK_FADER_CUBIC, 0.0f, inf, 0},
		{VUK_FADER_IEC, 0.025f, -60.0f, 1e-6f},
		{VUK_FADER_IEC, 0.0f, -120.0f, 0},
		{VUK_FADER_IEC, 0.5f, -20.0f, 1e-6f},
		{VUK_FADER_IEC, 0.0f, -inf, 0},
		{VUK_FADER_LOG, 0.0f, -96.0f, 0},
		{VUK_FADER_LOG, 0.0f, -120.0f, 0},
		{VUK_FADER_LOG, 1.0f, 3.0f, 0},
		{VUK_FADER_LOG, 0.5f, -18.74f, 1e-3f},
	};
	for (const CurveCase &c : cases) {
		Fader f(c.type);
		const float def = vuk_fader_db_to_def(f.fader)(c.db);
		EXPECT_NEAR(def, c.deflection, c.tolerance) << c.type << " " << c.db;
	}
}

TEST(Fader, ClampsAboveZeroAndBelowTheMinimum)
{
	Fader cubic(VUK_FADER_CUBIC);
	// A false result reports that the level was clamped, not that nothing changed: 3 dB is stored
	// as 0 dB. The cubic fader has no such floor at -200 dB and keeps it.
	EXPECT_FALSE(vuk_fader_set_db(cubic.fader, 3.0f));
	EXPECT_EQ(vuk_fader_get_db(cubic.fader), 0.0f);
	EXPECT_TRUE(vuk_fader_set_db(cubic.fader, -200.0f));
	EXPECT_EQ(vuk_fader_get_db(cubic.fader), -200.0f);

	Fader log_fader(VUK_FADER_LOG);
	// -100 dB lies under the log curve's -96 dB end, so it is stored as full silence and not as
	// -96 dB.
	EXPECT_FALSE(vuk_fader_set_db(log_fader.fader, -100.0f));
	EXPECT_EQ(vuk_fader_get_db(log_fader.fader), -inf);
	EXPECT_EQ(vuk_fader_get_mul(log_fader.fader), 0.0f);
	EXPECT_EQ(vuk_fader_get_deflection(log_fader.fader), 0.0f);
	EXPECT_TRUE(vuk_fader_set_mul(log_fader.fader, 0.5f));
	EXPECT_NEAR(vuk_fader_get_db(log_fader.fader), -6.0206f, 1e-4);
	EXPECT_NEAR(vuk_fader_get_mul(log_fader.fader), 0.5f, 1e-6);
}

TEST(Fader, RefusesUnknownTypesAndAnswersNeutrallyForNull)
{
	EXPECT_EQ(vuk_fader_create(static_cast<vuk_fader_type>(3)), nullptr);
	log_capture log;
	EXPECT_FALSE(vuk_fader_set_db(nullptr, 0.0f));
	EXPECT_FALSE(vuk_fader_set_deflection(nullptr, 0.5f));
	EXPECT_FALSE(vuk_fader_set_mul(nullptr, 0.5f));
	EXPECT_EQ(vuk_fader_get_db(nullptr), 0.0f);
	EXPECT_EQ(vuk_fader_get_deflection(nullptr), 0.0f);
	EXPECT_EQ(vuk_fader_get_mul(nullptr), 0.0f);
	EXPECT_EQ(vuk_fader_db_to_def(nullptr), nullptr);
	vuk_fader_destroy(nullptr);
	vuk_fader_add_callback(nullptr, nullptr, nullptr);
	vuk_fader_remove_callback(nullptr, nullptr, nullptr);
	// The whole debug list is compared, so the setters, getters and destroy must stay quiet at
	// that level for a null fader.
	EXPECT_EQ(log.texts(LOG_DEBUG),
		  (std::vector<std::string>{"vuk_fader_add_callback: Null 'fader' parameter",
					    "vuk_fader_remove_callback: Null 'fader' parameter"}));
}

TEST(Fader, StartsAtZeroDecibels)
{
	Fader f(VUK_FADER_IEC);
	EXPECT_EQ(vuk_fader_get_db(f.fader), 0.0f);
	EXPECT_EQ(vuk_fader_get_deflection(f.fader), 1.0f);
	EXPECT_EQ(vuk_fader_get_mul(f.fader), 1.0f);
}

} // namespace
