// The key state each core opens once at start-up: X11 when a display opens, else one with every
// key up.
#include "vuk-hotkey-key-state.hpp"

#include "util/base.h"

namespace {

class no_key_state final : public vuk_key_state {
      public:
	bool key_down(vuk_key_t) override { return false; }
};

} // namespace

vuk_key_state *vuk_key_state_open_none(void)
{
	return new no_key_state;
}

vuk_key_state *vuk_key_state_open(void)
{
	if (vuk_key_state *state = vuk_key_state_open_x11())
		return state;
	blog(LOG_INFO, "vuk-hotkey: no X11 display opened, so only key events the program passes on "
		       "press hotkeys");
	return vuk_key_state_open_none();
}
