// "xcomposite_input": the window of "window" (its X id in decimal), redirected off-screen through
// Composite and captured at its own size, which the source follows. X ids last one server session,
// so the window's title is kept in "window_title" and a saved id is only trusted while it matches.
#include "x-capture-source.hpp"
#include "support/module-locale.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the settings named once chosen, and the window captured for them (none when it is gone).
class window_target final : public x_capture_target {
      public:
	window_target(x_display &display, xcb_window_t saved, std::string title, xcb_window_t window)
	    : saved(saved), title(std::move(title)), window(window)
	{
		if (window)
			capture.emplace(display, window);
	}
	bool grab(x_display &, x_picture &picture) override { return capture && capture->capture(picture); }
	bool window_gone() const { return capture && capture->window_gone(); }

	// "window" and "window_title" as they were left.
	xcb_window_t saved;
	std::string title;
	const xcb_window_t window;

      private:
	std::optional<x_window_capture> capture;
};

xcb_window_t parse_window(const char *text)
{
	char *end = nullptr;
	const unsigned long window = strtoul(text, &end, 10);
	return !*text || *end || window > 0xffffffffUL ? 0 : xcb_window_t(window);
}

std::optional<std::string> title_of(const std::vector<x_window> &windows, xcb_window_t id)
{
	for (const x_window &window : windows)
		if (window.id == id)
			return window.title;
	return std::nullopt;
}

// The window to capture: the saved id while its window still bears the remembered title, else the
// first window with that title (which "window" then names), else none. An id with no title (older
// settings), or one changed alone in this session (a new pick), is taken as it is.
xcb_window_t choose_window(x_display &display, vuk_data *settings, const window_target *previous)
{
	const xcb_window_t id = parse_window(vuk_data_get_string(settings, "window"));
	const std::string remembered = vuk_data_get_string(settings, "window_title");
	const std::vector<x_window> windows = display.windows();
	const std::optional<std::string> live_title = title_of(windows, id);
	const bool picked = previous && id != previous->saved && remembered == previous->title;
	// The live window already captured in this session stays, even when its title changed since;
	// once it was seen gone, a window under its id is another one.
	const bool kept = previous && id && id == previous->window && live_title && !previous->window_gone();
	if (remembered.empty() || picked || kept || live_title == remembered) {
		if (live_title)
			vuk_data_set_string(settings, "window_title", live_title->c_str());
		else if (picked)
			// A title beside an id it does not describe would later choose that other window.
			vuk_data_erase(settings, "window_title");
		return id;
	}
	for (const x_window &window : windows)
		if (window.title == remembered) {
			vuk_data_set_string(settings, "window", std::to_string(window.id).c_str());
			return window.id;
		}
	return 0;
}

std::unique_ptr<x_capture_target> make_window_target(x_display &display, vuk_data *settings,
						     std::unique_ptr<x_capture_target> previous)
{
	if (!display.has_composite())
		return nullptr;
	auto *last = static_cast<window_target *>(previous.get());
	const xcb_window_t window = choose_window(display, settings, last);
	const xcb_window_t saved = parse_window(vuk_data_get_string(settings, "window"));
	std::string title = vuk_data_get_string(settings, "window_title");
	// The same window keeps its redirection and pixmap.
	if (last && window && last->window == window && !last->window_gone()) {
		last->saved = saved;
		last->title = std::move(title);
		return previous;
	}
	previous.reset();
	return std::make_unique<window_target>(display, saved, std::move(title), window);
}

void window_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "window", "");
	vuk_data_set_default_string(settings, "window_title", "");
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
