// Where the hotkey thread reads the physical key state: X11 when a display opens, nothing (all
// keys up) otherwise, or a state a test scripts.
#pragma once

#include "util/c99defs.h"
#include "util/keys.h"

class vuk_key_state {
      public:
	virtual ~vuk_key_state() = default;
	// Once at the start of every pass, with the hotkeys lock held.
	virtual void begin_pass() {}
	virtual bool key_down(vuk_key_t key) = 0;
	// A scripted state runs its passes itself, one at a time, so the thread leaves them alone.
	virtual bool polled_by_thread() const { return true; }
};

// Null when no display opens.
EXPORT vuk_key_state *vuk_key_state_open_x11(void);
// Every key up: only injected events press hotkeys.
vuk_key_state *vuk_key_state_open_none(void);
// X11 when it opens, else the state without keys.
vuk_key_state *vuk_key_state_open(void);

// Null goes back to the core's own state; the caller keeps ownership of the one it gives.
EXPORT void vuk_hotkeys_set_key_state(vuk_key_state *state);
// One polling pass, as the thread runs it every 25 ms.
EXPORT void vuk_hotkeys_run_pass(void);
