// The key state the core opens at start-up: X11 when a display opens, else one with every key up.
#include "vuk-hotkey-key-state.hpp"

#include "util/base.h"

#include <atomic>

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
	static std::atomic<bool> told{false};
	if (!told.exchange(true))
		blog(LOG_INFO, "vuk-hotkey: no X11 display opened, so only key events the program passes on "
			       "press hotkeys");
	return vuk_key_state_open_none();
}
