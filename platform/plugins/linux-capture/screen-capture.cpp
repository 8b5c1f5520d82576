// "xshm_input": the screen area of "monitor_id" (the whole root, or a RandR monitor), through shared
// memory, with the pointer drawn in when "show_cursor" is on. The next picture is asked for as soon
// as the last one is uploaded, so the server takes it between frames.
#include "x-capture-source.hpp"
#include "support/module-locale.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace {

// How long the monitor's area is trusted before the layout is looked up again: each look-up is a
// wait for the server.
constexpr std::chrono::seconds layout_interval(1);

class screen_target final : public x_capture_target {
      public:
	screen_target(std::string monitor, bool cursor) : monitor(std::move(monitor)), cursor(cursor) {}

	bool grab(x_display &display, x_picture &picture) override
	{
		const auto now = std::chrono::steady_clock::now();
		if (!area || now - looked_up >= layout_interval) {
			area = find_area(display);
			looked_up = now;
		}
		if (!area || !display.capture_area(*area, picture)) {
			// Looked up again at the next grab: the layout may have changed.
			area.reset();
			return false;
		}
		if (cursor && display.draw_cursor(area->x, area->y, picture))
			picture.changed = true;
		return true;
	}

	void ask_ahead(x_display &display) override
	{
		if (area)
			display.ask_ahead(*area, cursor);
	}

      private:
	std::optional<x_screen_area> find_area(x_display &display) const
	{
		for (x_screen_area &found : display.screens())
			if (found.id == monitor)
				return std::move(found);
		return std::nullopt;
	}

	std::string monitor;
	bool cursor;
	std::optional<x_screen_area> area;
	std::chrono::steady_clock::time_point looked_up;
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
