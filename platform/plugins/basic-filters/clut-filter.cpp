// "clut_filter": applies a colour look-up table (".cube" or a picture of slices) by an amount. A
// file that is missing or malformed is named in the properties and the picture is drawn as it is.
#include "basic-filters.hpp"
#include "lut-file.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include <mutex>
#include <string>

namespace {

// Keeps a colour cube as one flat texture and draws the source through it. A settings change reads
// the file first, then swaps texture, size, amount, path and warning together under the mutex,
// which the render and the properties take too. Without a texture the render skips the filter. The
// struct owns the texture through a raw pointer, so update and destroy must free it themselves,
// inside the graphics context.
struct clut_filter {
	vuk_source *source;
	filter_effect effect{"clut_filter.effect"};
	std::mutex mutex;
	gs_texture *lut = nullptr;
	uint32_t size = 0;
	float amount = 1;
	std::string path;
	std::string warning;
};

std::string warning_for(lut_read_result result, const std::string &path)
{
	switch (result) {
	case lut_read_result::unreadable:
		return std::string(plugin_text("Lut.Unreadable")) + " " + path;
	case lut_read_result::malformed:
		return std::string(plugin_text("Lut.Malformed")) + " " + path;
	case lut_read_result::read:
		break;
	}
	return {};
}

void clut_update(void *data, vuk_data *settings)
{
	clut_filter *filter = static_cast<clut_filter *>(data);
	const std::string path = vuk_data_get_string(settings, "image_path");
	lut_cube cube;
	// An empty path counts as read, so clearing the file raises no warning. Reading comes before
	// the graphics context and the lock are taken here, so neither is held during a slow read.
	const lut_read_result result = path.empty() ? lut_read_result::read : read_lut_file(path, cube);
	if (result != lut_read_result::read)
		blog(LOG_WARNING, "LUT filter: Could not use '%s': %s", path.c_str(),
		     result == lut_read_result::unreadable ? "cannot be read" : "not a colour cube");

	// The graphics context before the filter's lock, in the order the render takes them.
	vuk_enter_graphics();
	{
		std::lock_guard lock(filter->mutex);
		filter->amount = float(vuk_data_get_double(settings, "clut_amount"));
		filter->path = path;
		filter->warning = warning_for(result, path);
		gs_texture_destroy(filter->lut);
		filter->lut = nullptr;
		filter->size = cube.size;
		if (cube.size) {
			const uint8_t *planes[] = {cube.rgba.data()};
			// The cube is laid out flat, size squared wide and size high: a size of 32 gives
			// 1024x32 texels.
			filter->lut = gs_texture_create(cube.size * cube.size, cube.size, GS_RGBA, 1, planes, 0);
		}
	}
	vuk_leave_graphics();
}

void *clut_create(vuk_data *settings, vuk_source *source)
{
	clut_filter *filter = new clut_filter;
	filter->source = source;
	// Runs the same path as a later settings change, so the first frame already has its table.
	clut_update(filter, settings);
	return filter;
}

void clut_destroy(void *data)
{
	clut_filter *filter = static_cast<clut_filter *>(data);
	vuk_enter_graphics();
	gs_texture_destroy(filter->lut);
	vuk_leave_graphics();
	delete filter;
}

void clut_render(void *data, gs_effect *)
{
	clut_filter *filter = static_cast<clut_filter *>(data);
	bool have_lut = false;
	{
		std::lock_guard lock(filter->mutex);
		have_lut = filter->lut != nullptr;
	}
	if (!have_lut) {
		vuk_source_skip_video_filter(filter->source);
		return;
	}
	// The lock above is released before this call because the callback takes it again, and one
	// thread must not lock a std::mutex twice.
	draw_filtered(filter->source, filter->effect, "Draw", VUK_ALLOW_DIRECT_RENDERING,
		      [filter](const filter_effect &effect) {
			      std::lock_guard lock(filter->mutex);
			      gs_effect_set_texture(effect.param("lut"), filter->lut);
			      gs_effect_set_float(effect.param("lut_size"), float(filter->size));
			      gs_effect_set_float(effect.param("amount"), filter->amount);
		      });
}

vuk_properties *clut_properties(void *data)
{
	clut_filter *filter = static_cast<clut_filter *>(data);
	vuk_properties *props = vuk_properties_create();
	std::string folder;
	// Without an instance there is no warning to show and the folder stays empty.
	if (filter) {
		std::lock_guard lock(filter->mutex);
		add_warning_text(props, filter->warning);
		// Keeps the path up to its last slash: "/luts/a.cube" gives "/luts/". With no slash, npos
		// + 1 wraps to 0 and the folder is empty.
		folder = filter->path.substr(0, filter->path.find_last_of('/') + 1);
	}
	vuk_properties_add_path(props, "image_path", plugin_text("Lut.File"), VUK_PATH_FILE,
				plugin_text("Lut.FileFilter"), folder.c_str());
	vuk_properties_add_float_slider(props, "clut_amount", plugin_text("Lut.Amount"), 0.0, 1.0, 0.0001);
	return props;
}

} // namespace

void register_clut_filter()
{
	vuk_source_info info = video_filter_info(
		"clut_filter", [](void *) { return plugin_text("ClutFilter"); }, true);
	info.create = clut_create;
	info.destroy = clut_destroy;
	info.update = clut_update;
	info.get_defaults = [](vuk_data *settings) { vuk_data_set_default_double(settings, "clut_amount", 1.0); };
	info.get_properties = clut_properties;
	info.video_render = clut_render;
	vuk_register_source(&info);
}
