// Faders: a level in dB kept between the curve's minimum and 0 dB, read and set as deflection,
// dB or multiplier, and kept in step with the volume of the source they are attached to.
#include "vuk-audio-callbacks-internal.hpp"
#include "vuk-audio-control-source-internal.hpp"
#include "vuk-fader-curves-internal.hpp"
#include "vuk-source.h"
#include "util/base.h"
#include "util/bmem.h"

#include <limits>

using libvuk::audio_controls::callback_list;

// Holds one level in dB and converts it on each read. The deflection and multiplier setters turn
// their value into dB and go through vuk_fader_set_db, which applies the limits and passes the
// volume to the attached source. Volume changes made elsewhere come back through the source's
// signal, which updates the level and runs the callbacks; the fader's own settings do not run
// them. The mutex guards the level, the link and the ignore flag, and is released before sources
// or callbacks are called.
struct vuk_fader {
	pthread_mutex_t mutex;
	// Both conversions are set at creation and never changed, so they may be read without the
	// lock.
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	vuk_fader_type type;
	float max_db;
	// Minus infinity for the cubic and IEC types, -96 for the log type. A level set below it
	// becomes minus infinity, not min_db.
	float min_db;
	float cur_db;
	audio_control_link source;
	// Swallows the "volume" signal of the fader's own setting; only set while attached, so an
	// outside change after an attach is never mistaken for it.
	bool ignore_next_signal;
	callback_list<vuk_fader_changed_t> callbacks;
};

namespace {

void fader_on_source_volume(void *param, calldata *data);
void fader_on_source_destroyed(void *param, calldata *data);

// Connecting and disconnecting both build the handlers here, so the functions and the parameter
// are the same in both.
audio_control_handlers handlers_of(vuk_fader *fader)
{
	return {fader_on_source_volume, fader_on_source_destroyed, fader};
}

void fader_on_source_volume(void *param, calldata *data)
{
	vuk_fader *fader = static_cast<vuk_fader *>(param);
	float db;
	{
		mutex_lock lock(&fader->mutex);
		if (fader->ignore_next_signal) {
			fader->ignore_next_signal = false;
			return;
		}
		// The signal's volume is stored without the limits of vuk_fader_set_db: 2.0 becomes about
		// 6 dB.
		db = vuk_mul_to_db(static_cast<float>(calldata_float(data, "volume")));
		fader->cur_db = db;
	}
	// Called after the lock is released, so a callback can read or set this fader without blocking
	// on its mutex.
	fader->callbacks.call(db);
}

void fader_on_source_destroyed(void *param, calldata *)
{
	vuk_fader_detach_source(static_cast<vuk_fader *>(param));
}

} // namespace

extern "C" {

vuk_fader_t *vuk_fader_create(vuk_fader_type type)
{
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	float min_db = -std::numeric_limits<float>::infinity();
	switch (type) {
	case VUK_FADER_CUBIC:
		def_to_db = libvuk::fader::cubic_def_to_db;
		db_to_def = libvuk::fader::cubic_db_to_def;
		break;
	case VUK_FADER_IEC:
		def_to_db = libvuk::fader::iec_def_to_db;
		db_to_def = libvuk::fader::iec_db_to_def;
		break;
	case VUK_FADER_LOG:
		def_to_db = libvuk::fader::log_def_to_db;
		db_to_def = libvuk::fader::log_db_to_def;
		min_db = -96.0f;
		break;
	default:
		return nullptr;
	}

	// The memory is zeroed and no constructor runs: the link starts empty, the flag false, and the
	// callback list needs its init() below. Each failure undoes the steps before it.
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
	// Detach first, while the mutex and the callback list still exist, because the source's
	// handlers use both.
	vuk_fader_detach_source(fader);
	fader->callbacks.free();
	pthread_mutex_destroy(&fader->mutex);
	bfree(fader);
}

// False does not mean that nothing was set, except for a null fader: it reports that the level was
// limited. A log fader given -100 stores minus infinity, sends multiplier 0 and returns false; +3
// is stored as 0 dB.
bool vuk_fader_set_db(vuk_fader_t *fader, const float db)
{
	if (!fader)
		return false;
	bool clamped = false;
	vuk_source *source;
	float mul;
	{
		mutex_lock lock(&fader->mutex);
		fader->cur_db = db;
		if (db > fader->max_db) {
			fader->cur_db = fader->max_db;
			clamped = true;
		}
		if (fader->cur_db < fader->min_db) {
			fader->cur_db = -std::numeric_limits<float>::infinity();
			clamped = true;
		}
		// A source returned here is released after its volume is set. With no source the flag
		// stays false, as no signal would come to clear it.
		source = audio_control_source(fader->source);
		fader->ignore_next_signal = source != nullptr;
		mul = vuk_db_to_mul(fader->cur_db);
	}

	// The source's "volume" signal comes back on this thread, without the fader's lock held.
	if (source) {
		vuk_source_set_volume(source, mul);
		vuk_source_release(source);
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
	if (!fader)
		return 0.0f;
	mutex_lock lock(&fader->mutex);
	return vuk_db_to_mul(fader->cur_db);
}

// The returned function needs no fader, so it can convert any level without taking the lock.
float (*vuk_fader_db_to_def(vuk_fader_t *fader))(float)
{
	return fader ? fader->db_to_def : nullptr;
}

bool vuk_fader_attach_source(vuk_fader_t *fader, vuk_source *source)
{
	if (!fader || !source)
		return false;
	// Drops an earlier source first, so a fader follows one source at a time. Attaching a source
	// to itself again works the same way.
	vuk_fader_detach_source(fader);
	audio_control_link link = audio_control_connect(source, handlers_of(fader));
	const float volume = vuk_source_get_volume(source);
	mutex_lock lock(&fader->mutex);
	fader->source = link;
	// The fader takes over the source's volume; the source is not changed by being attached.
	fader->cur_db = vuk_mul_to_db(volume);
	fader->ignore_next_signal = false;
	return true;
}

void vuk_fader_detach_source(vuk_fader_t *fader)
{
	if (!fader)
		return;
	audio_control_link link;
	{
		mutex_lock lock(&fader->mutex);
		// The link is moved out under the lock and disconnected after it, since the handlers take
		// the same mutex. A second detach finds an empty link.
		link = fader->source;
		fader->source = {};
		fader->ignore_next_signal = false;
	}
	audio_control_disconnect(link, handlers_of(fader));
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
