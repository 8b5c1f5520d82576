// Decibel conversions and the three fader curves, in single precision.
#include "vuk-fader-curves-internal.hpp"

#include <cmath>
#include <limits>

namespace {

// Converts between multipliers, decibels and fader positions. Silence is minus infinity in dB and
// 0 as a multiplier or position, and each curve handles its end points before doing any
// arithmetic. The curves come in pairs, one function for each direction, so a change to one needs
// the matching change in the other.
constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

} // namespace

extern "C" float vuk_mul_to_db(float mul)
{
	return mul == 0.0f ? minus_infinity : 20.0f * log10f(mul);
}

extern "C" float vuk_db_to_mul(float db)
{
	// Infinities of either sign and NaN all become 0.
	return std::isfinite(db) ? powf(10.0f, db / 20.0f) : 0.0f;
}

namespace libvuk::fader {

float cubic_def_to_db(float def)
{
	if (def == 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return minus_infinity;
	// Position 0.5 gives a multiplier of 0.125, about -18.1 dB; the cube root leads back to 0.5.
	return vuk_mul_to_db(def * def * def);
}

float cubic_db_to_def(float db)
{
	if (db == 0.0f)
		return 1.0f;
	if (db == minus_infinity)
		return 0.0f;
	return cbrtf(vuk_db_to_mul(db));
}

float iec_def_to_db(float def)
{
	if (def == 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return minus_infinity;
	if (def >= 0.75f)
		return (def - 1.0f) * 4.0f * 9.0f;
	// Each branch is a straight line that meets its neighbours: 0.6 gives -0.15 * 44 - 9 = -15.6
	// dB, and iec_db_to_def turns that into 0.6 again.
	if (def >= 0.5f)
		return (def - 0.75f) * 4.0f * 11.0f - 9.0f;
	if (def >= 0.3f)
		return (def - 0.5f) / 0.2f * 10.0f - 20.0f;
	if (def >= 0.15f)
		return (def - 0.3f) / 0.15f * 10.0f - 30.0f;
	if (def >= 0.075f)
		return (def - 0.15f) / 0.075f * 10.0f - 40.0f;
	if (def >= 0.025f)
		return (def - 0.075f) / 0.05f * 10.0f - 50.0f;
	if (def >= 0.001f)
		return (def - 0.025f) / 0.025f * 90.0f - 60.0f;
	return minus_infinity;
}

float iec_db_to_def(float db)
{
	if (db == 0.0f)
		return 1.0f;
	if (db == minus_infinity)
		return 0.0f;
	if (db >= -9.0f)
		return (db + 9.0f) / 9.0f * 0.25f + 0.75f;
	if (db >= -20.0f)
		return (db + 20.0f) / 11.0f * 0.25f + 0.5f;
	if (db >= -30.0f)
		return (db + 30.0f) / 10.0f * 0.2f + 0.3f;
	if (db >= -40.0f)
		return (db + 40.0f) / 10.0f * 0.15f + 0.15f;
	if (db >= -50.0f)
		return (db + 50.0f) / 10.0f * 0.075f + 0.075f;
	if (db >= -60.0f)
		return (db + 60.0f) / 10.0f * 0.05f + 0.025f;
	// The lowest level with a position above 0: -114 dB gives 36 / 90 * 0.025 = 0.01.
	if (db >= -114.0f)
		return (db + 150.0f) / 90.0f * 0.025f;
	return 0.0f;
}

// -log10(102) and log10(102) - log10(6), stored in single precision.
constexpr float log_offset = 2.0086002f;
constexpr float log_range = 1.230449f;

float log_def_to_db(float def)
{
	if (def >= 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return minus_infinity;
	// Position 1 would give 6 - 102 / 17 = 0 dB, and positions near 0 approach -96 dB; 0.5 gives
	// about -18.7 dB.
	return 6.0f - 102.0f * powf(17.0f, -def);
}

float log_db_to_def(float db)
{
	if (db >= 0.0f)
		return 1.0f;
	if (db <= -96.0f)
		return 0.0f;
	return (-log10f(6.0f - db) + log_offset) / log_range;
}

} // namespace libvuk::fader
