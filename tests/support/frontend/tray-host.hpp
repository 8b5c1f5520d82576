// A notification area for tests under Xvfb: it owns the screen's system-tray selection, so that
// Qt's tray icon finds a tray to dock into. It docks nothing itself.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

class TrayHost {
      public:
	// Takes the selection on the display DISPLAY names; not running without one.
	TrayHost();
	~TrayHost();
	TrayHost(const TrayHost &) = delete;
	TrayHost &operator=(const TrayHost &) = delete;

	bool Running() const { return window != 0; }
	// Why it is not running.
	const std::string &Error() const { return error; }

      private:
	xcb_connection_t *connection = nullptr;
	uint32_t window = 0;
	std::string error;
};
