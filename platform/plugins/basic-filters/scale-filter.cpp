// "scale_filter": draws the source at a set size ("1280x720") with point or bilinear sampling, so
// it takes that size and aspect ratio in its scenes; "none" keeps the source's own.
#include "basic-filters.hpp"
#include "video-filter.hpp"
#include "support/module-locale.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Turns a resolution string into an output size and draws the input at that size with the chosen
// sampling technique. scale_update parses the settings into atomics, which the size callbacks, the
// drawing and the properties read without a mutex. A size of zero stands for the input's own, and
// then the filter is skipped when drawing. Text that is neither a size nor "none" also gives zero,
// but raises a flag that the properties turn into a warning.
struct scale_filter {
	vuk_source *source;
	filter_effect effect{"scale_filter.effect"};
	std::atomic<uint32_t> cx{0}, cy{0}; // 0: the input's size
	std::atomic<bool> point{false};
	// A resolution that is neither "none" nor WIDTHxHEIGHT, said in the properties.
	std::atomic<bool> unreadable{false};
};

// "WIDTHxHEIGHT" with both from 1 to 16384; anything else keeps the input's size.
bool parse_resolution(const char *text, uint32_t &cx, uint32_t &cy)
{
	unsigned width = 0, height = 0;
	char tail = 0;
	// The %c catches trailing text: "1280x720" fills two fields and passes, "1280x720p" fills
	// three and is refused. A lone "1280" fills one and is refused too.
	if (std::sscanf(text, "%ux%u%c", &width, &height, &tail) != 2 || !width || !height || width > 16384 ||
	    height > 16384)
		return false;
	// The outputs are written only on success, and both together, so the caller's zeros survive a
	// refusal.
	cx = width;
	cy = height;
	return true;
}

void scale_update(void *data, vuk_data *settings)
{
	scale_filter *filter = static_cast<scale_filter *>(data);
	uint32_t cx = 0, cy = 0;
	const char *resolution = vuk_data_get_string(settings, "resolution");
	// The comparison runs only when parsing fails, so "none" gives zero sizes without a warning.
	filter->unreadable = !parse_resolution(resolution, cx, cy) && std::strcmp(resolution, "none") != 0;
	filter->cx = cx;
	filter->cy = cy;
	// Anything other than "point" means bilinear.
	filter->point = std::strcmp(vuk_data_get_string(settings, "sampling"), "point") == 0;
}

void *scale_create(vuk_data *settings, vuk_source *source)
{
	scale_filter *filter = new scale_filter;
	filter->source = source;
	scale_update(filter, settings);
	return filter;
}

uint32_t scale_width(void *data)
{
	scale_filter *filter = static_cast<scale_filter *>(data);
	// load() gives both arms the same type. An atomic and a plain integer each convert to the
	// other, so mixing them here would not compile.
	return filter->cx ? filter->cx.load() : filter_input_width(filter->source);
}

uint32_t scale_height(void *data)
{
	scale_filter *filter = static_cast<scale_filter *>(data);
	return filter->cy ? filter->cy.load() : filter_input_height(filter->source);
}

void scale_render(void *data, gs_effect *)
{
	scale_filter *filter = static_cast<scale_filter *>(data);
	// Testing the width is enough, as parsing sets both sizes or neither.
	if (!filter->cx) {
		vuk_source_skip_video_filter(filter->source);
		return;
	}
	draw_filtered(
		filter->source, filter->effect, filter->point ? "Point" : "Bilinear", VUK_NO_DIRECT_RENDERING,
		[](const filter_effect &) {}, filter->cx, filter->cy);
}

vuk_properties *scale_properties(void *data)
{
	vuk_properties *props = vuk_properties_create();
	// The data is checked for null, so the list can also be built without a filter; there is then
	// no warning to show.
	if (data && static_cast<scale_filter *>(data)->unreadable)
		add_warning_text(props, plugin_text("Scale.Unreadable"));
	vuk_property *resolution = vuk_properties_add_list(props, "resolution", plugin_text("Scale.Resolution"),
							   VUK_LIST_TYPE_EDITABLE, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(resolution, plugin_text("Scale.None"), "none");
	for (const char *size : {"3840x2160", "2560x1440", "1920x1080", "1280x720", "854x480", "640x360", "1080x1920",
				 "1440x1080", "960x720", "640x480"})
		vuk_property_list_add_string(resolution, size, size);
	vuk_property *sampling = vuk_properties_add_list(props, "sampling", plugin_text("Scale.Sampling"),
							 VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
	vuk_property_list_add_string(sampling, plugin_text("Scale.Bilinear"), "bilinear");
	vuk_property_list_add_string(sampling, plugin_text("Scale.Point"), "point");
	return props;
}

void scale_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "resolution", "none");
	vuk_data_set_default_string(settings, "sampling", "bilinear");
}

} // namespace

void register_scale_filter()
{
	vuk_source_info info = video_filter_info(
		"scale_filter", [](void *) { return plugin_text("ScaleFilter"); }, true);
	info.create = scale_create;
	info.destroy = [](void *data) { delete static_cast<scale_filter *>(data); };
	info.update = scale_update;
	info.get_defaults = scale_defaults;
	info.get_properties = scale_properties;
	info.get_width = scale_width;
	info.get_height = scale_height;
	info.video_render = scale_render;
	vuk_register_source(&info);
}
