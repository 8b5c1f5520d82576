// The tray host: a window that owns _NET_SYSTEM_TRAY_S<screen> and tells the root window so.
#include "support/frontend/tray-host.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Makes the test process the tray manager of one X screen. The constructor connects, finds the
// screen, claims the tray selection with a window it never maps, checks the claim and then
// announces it. The window member is set last, so a nonzero value means that these steps were
// passed; a failure leaves a text in error instead of throwing.
xcb_atom_t intern_atom(xcb_connection_t *connection, const std::string &name)
{
	xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
		connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
	if (!reply)
		return XCB_ATOM_NONE;
	const xcb_atom_t atom = reply->atom;
	free(reply);
	return atom;
}

} // namespace

TrayHost::TrayHost()
{
	int screenNumber = 0;
	connection = xcb_connect(nullptr, &screenNumber);
	// xcb_connect does not return null on failure but a connection in an error state, which the
	// destructor still has to disconnect.
	if (const int code = xcb_connection_has_error(connection)) {
		error = "no X server to connect to (" + std::to_string(code) + ")";
		return;
	}
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
	// Screens can only be walked in order: number 1 takes one step, and rem reaches 0 when there
	// are too few.
	for (int i = 0; i < screenNumber && screens.rem; i++)
		xcb_screen_next(&screens);
	if (!screens.rem) {
		error = "no screen " + std::to_string(screenNumber);
		return;
	}
	xcb_screen_t *screen = screens.data;

	const xcb_window_t host = xcb_generate_id(connection);
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, host, screen->root, 0, 0, 1, 1, 0,
			  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
	const xcb_atom_t selection = intern_atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
	const xcb_atom_t manager = intern_atom(connection, "MANAGER");
	xcb_set_selection_owner(connection, host, selection, XCB_CURRENT_TIME);

	// Setting the owner brings no reply, so only asking back shows whether the claim succeeded.
	xcb_get_selection_owner_reply_t *owner =
		xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
	const bool owned = owner && owner->owner == host;
	if (!owned)
		error = "the selection stays with window " + std::to_string(owner ? owner->owner : 0);
	free(owner);
	// The window member is still 0 here, so the destructor would not destroy this window.
	if (!owned) {
		xcb_destroy_window(connection, host);
		xcb_flush(connection);
		return;
	}

	// The announcement tray clients that started first wait for.
	xcb_client_message_event_t announce;
	// Clears the fields not set below, as the whole event is sent.
	memset(&announce, 0, sizeof(announce));
	announce.response_type = XCB_CLIENT_MESSAGE;
	announce.format = 32;
	announce.window = screen->root;
	announce.type = manager;
	announce.data.data32[0] = XCB_CURRENT_TIME;
	announce.data.data32[1] = selection;
	announce.data.data32[2] = host;
	xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
		       reinterpret_cast<const char *>(&announce));
	xcb_flush(connection);
	window = host;
}

TrayHost::~TrayHost()
{
	if (window)
		xcb_destroy_window(connection, window);
	xcb_disconnect(connection);
}
