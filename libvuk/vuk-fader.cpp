// Faders: a level in dB kept between the curve's minimum and 0 dB, read and set as deflection,
// dB or multiplier.
#include "vuk-audio-callbacks-internal.hpp"
#include "vuk-fader-curves-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"

#include <limits>

using vuk::audio_controls::callback_list;

// Whatever unit a caller uses, the level is stored once, as cur_db: the setters convert to dB and
// end in vuk_fader_set_db, and the getters convert back. The mutex guards cur_db, while the curve
// functions are fixed at creation and are read without it. Callbacks sit in a list of their own,
// which is reached without this mutex.
struct vuk_fader {
	pthread_mutex_t mutex;
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	vuk_fader_type type;
	float max_db;
	float min_db;
	float cur_db;
	callback_list<vuk_fader_changed_t> callbacks;
};

extern "C" {

vuk_fader_t *vuk_fader_create(vuk_fader_type type)
{
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	// Cubic and IEC faders keep this as their floor, so no finite level is too low for them; the
	// log curve replaces it.
	float min_db = -std::numeric_limits<float>::infinity();
	switch (type) {
	case VUK_FADER_CUBIC:
		def_to_db = vuk::fader::cubic_def_to_db;
		db_to_def = vuk::fader::cubic_db_to_def;
		break;
	case VUK_FADER_IEC:
		def_to_db = vuk::fader::iec_def_to_db;
		db_to_def = vuk::fader::iec_db_to_def;
		break;
	case VUK_FADER_LOG:
		def_to_db = vuk::fader::log_def_to_db;
		db_to_def = vuk::fader::log_db_to_def;
		min_db = -96.0f;
		break;
	default:
		return nullptr;
	}

	// bzalloc zeroes memory but runs no constructor, so the mutex and the callback list are set up
	// by hand, and vuk_fader_destroy takes them down by hand.
	auto *fader = static_cast<vuk_fader *>(bzalloc(sizeof(vuk_fader)));
	if (pthread_mutex_init(&fader->mutex, nullptr) != 0) {
		bfree(fader);
		return nullptr;
	}
	if (!fader->callbacks.init()) {
		pthread_mutex_destroy(&fader->mutex);
		bfree(fader);
		return nullptr;
	}
	fader->def_to_db = def_to_db;
	fader->db_to_def = db_to_def;
	fader->type = type;
	fader->max_db = 0.0f;
	fader->min_db = min_db;
	fader->cur_db = 0.0f;
	return fader;
}

void vuk_fader_destroy(vuk_fader_t *fader)
{
	if (!fader)
		return;
	fader->callbacks.free();
	pthread_mutex_destroy(&fader->mutex);
	bfree(fader);
}

bool vuk_fader_set_db(vuk_fader_t *fader, const float db)
{
	if (!fader)
		return false;
	mutex_lock lock(&fader->mutex);
	bool clamped = false;
	fader->cur_db = db;
	if (db > fader->max_db) {
		fader->cur_db = fader->max_db;
		clamped = true;
	}
	// Below the floor the level becomes minus infinity, not min_db: a log fader set to -100 dB
	// reads back as minus infinity and the call returns false.
	if (fader->cur_db < fader->min_db) {
		fader->cur_db = -std::numeric_limits<float>::infinity();
		clamped = true;
	}
	return !clamped;
}

float vuk_fader_get_db(vuk_fader_t *fader)
{
	if (!fader)
		return 0.0f;
	mutex_lock lock(&fader->mutex);
	return fader->cur_db;
}

bool vuk_fader_set_deflection(vuk_fader_t *fader, const float def)
{
	// The mutex is not held here because vuk_fader_set_db takes it, and it is not set up as
	// recursive.
	return fader && vuk_fader_set_db(fader, fader->def_to_db(def));
}

float vuk_fader_get_deflection(vuk_fader_t *fader)
{
	if (!fader)
		return 0.0f;
	mutex_lock lock(&fader->mutex);
	return fader->db_to_def(fader->cur_db);
}

bool vuk_fader_set_mul(vuk_fader_t *fader, const float mul)
{
	return fader && vuk_fader_set_db(fader, vuk_mul_to_db(mul));
}

float vuk_fader_get_mul(vuk_fader_t *fader)
{
	// For a null fader, 0 as a multiplier means silence, while the 0 from vuk_fader_get_db means
	// full level.
	if (!fader)
		return 0.0f;
	mutex_lock lock(&fader->mutex);
	return vuk_db_to_mul(fader->cur_db);
}

// Hands out the curve function itself, which does not depend on the fader and stays callable after
// the fader is destroyed.
float (*vuk_fader_db_to_def(vuk_fader_t *fader))(float)
{
	return fader ? fader->db_to_def : nullptr;
}

void vuk_fader_add_callback(vuk_fader_t *fader, vuk_fader_changed_t callback, void *param)
{
	if (!fader) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", "vuk_fader_add_callback", "fader");
		return;
	}
	fader->callbacks.add(callback, param);
}

void vuk_fader_remove_callback(vuk_fader_t *fader, vuk_fader_changed_t callback, void *param)
{
	if (!fader) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", "vuk_fader_remove_callback", "fader");
		return;
	}
	fader->callbacks.remove(callback, param);
}

} // extern "C"
