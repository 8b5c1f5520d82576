// "xcomposite_input": the window of "window" (its X id in decimal), redirected off-screen through
// Composite and captured at its own size, which the source follows.
#include "x-capture-source.hpp"
#include "support/module-locale.hpp"

#include <cstdlib>
#include <string>

namespace {

class window_target final : public x_capture_target {
      public:
	window_target(x_display &display, xcb_window_t window) : capture(display, window) {}
	bool grab(x_display &, x_picture &picture) override { return capture.capture(picture); }

      private:
	x_window_capture capture;
};

std::unique_ptr<x_capture_target> make_window_target(x_display &display, vuk_data *settings)
{
	const char *text = vuk_data_get_string(settings, "window");
	char *end = nullptr;
	const unsigned long window = strtoul(text, &end, 10);
	if (!display.has_composite() || !*text || *end || !window || window > 0xffffffffUL)
		return nullptr;
	return std::make_unique<window_target>(display, xcb_window_t(window));
}

void window_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "window", "");
}

vuk_properties *window_properties(vuk_data *settings)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *windows = vuk_properties_add_list(props, "window", plugin_text("WindowCapture.Window"),
							VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	const std::string chosen = settings ? vuk_data_get_string(settings, "window") : "";
	bool chosen_listed = false;
	if (auto display = x_display::open())
		for (const x_window &window : display->windows()) {
			const std::string id = std::to_string(window.id);
			vuk_property_list_add_string(windows, window.title.c_str(), id.c_str());
			chosen_listed |= id == chosen;
		}
	// Kept as a disabled entry: otherwise the list would show, and store, some other window.
	if (!chosen.empty() && !chosen_listed) {
		const size_t closed =
			vuk_property_list_add_string(windows, plugin_text("WindowCapture.Closed"), chosen.c_str());
		vuk_property_list_item_disable(windows, closed, true);
	}
	return props;
}

} // namespace

const x_capture_type window_capture_type = {"xcomposite_input", "WindowCapture", make_window_target, window_defaults,
					    window_properties};
