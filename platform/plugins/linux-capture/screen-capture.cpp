// "xshm_input": the screen area of "monitor_id" (the whole root, or a RandR monitor), through shared
// memory, with the pointer drawn in when "show_cursor" is on.
#include "x-capture-source.hpp"
#include "support/module-locale.hpp"

#include <string>

namespace {

class screen_target final : public x_capture_target {
      public:
	screen_target(std::string monitor, bool cursor) : monitor(std::move(monitor)), cursor(cursor) {}

	bool grab(x_display &display, x_picture &picture) override
	{
		// The monitors are looked up again at each grab, so a changed layout is followed.
		for (const x_screen_area &area : display.screens()) {
			if (area.id != monitor)
				continue;
			if (!display.capture_area(area, picture))
				return false;
			if (cursor)
				display.draw_cursor(area.x, area.y, picture);
			return true;
		}
		return false;
	}

      private:
	std::string monitor;
	bool cursor;
};

std::unique_ptr<x_capture_target> make_screen_target(x_display &, vuk_data *settings, std::unique_ptr<x_capture_target>)
{
	return std::make_unique<screen_target>(vuk_data_get_string(settings, "monitor_id"),
					       vuk_data_get_bool(settings, "show_cursor"));
}

void screen_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "monitor_id", "screen");
	vuk_data_set_default_bool(settings, "show_cursor", true);
}

vuk_properties *screen_properties(vuk_data *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *screens = vuk_properties_add_list(props, "monitor_id", plugin_text("Monitor"), VUK_LIST_TYPE_LIST,
							VUK_LIST_FORMAT_STRING);
	if (auto display = x_display::open())
		for (const x_screen_area &area : display->screens())
			vuk_property_list_add_string(screens, area.name.c_str(), area.id.c_str());
	vuk_properties_add_bool(props, "show_cursor", plugin_text("CaptureCursor"));
	return props;
}

} // namespace

const x_capture_type screen_capture_type = {"xshm_input", "ScreenCapture", make_screen_target, screen_defaults,
					    screen_properties};
