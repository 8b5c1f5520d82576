// The source both text types share: its style and picture are made again when the settings or the
// text file change, and the picture goes to a texture on the graphics thread when it is drawn.
#include "text-source.hpp"
#include "text-file.hpp"
#include "text-renderer.hpp"
#include "support/module-locale.hpp"
#include "support/picture-texture.hpp"

#include <mutex>

namespace {

// How often a shown file is looked at for changes, in seconds.
constexpr float file_check_interval = 1.0f;

// One instance per source. The mutex guards the style, file, picture and texture, which the
// update, tick, render, size and properties callbacks all reach; type and source are set once in
// create and only read afterwards.
struct text_source {
	const text_type *type = nullptr;
	vuk_source *source = nullptr;
	std::mutex mutex;
	text_style style;
	// A fresh style can equal the first one read from the settings, so equality alone would skip
	// the first render; this flag forces it.
	bool drawn_once = false;
	std::string file_path;
	text_file file;
	float since_file_check = 0.0f;
	text_image image;
	// Set when a new picture is made and cleared once render has handed its pixels to the texture,
	// so an unchanged picture is uploaded once, not every frame.
	bool image_changed = false;
	picture_texture texture;
};

// Called with the mutex held.
void draw_again(text_source *context, text_style style)
{
	// The file's text goes in before the comparison below, so new file content counts as a change
	// even when every setting stayed the same.
	if (!context->file_path.empty())
		style.text = context->file.text();
	if (context->drawn_once && style == context->style)
		return;
	context->style = std::move(style);
	context->drawn_once = true;
	context->image = render_text(context->style);
	context->image_changed = true;
	// A file's new text changes the picture without a settings update.
	vuk_source_picture_changed(context->source);
}

void text_source_update(void *data, vuk_data *settings)
{
	auto *context = static_cast<text_source *>(data);
	// Reading the settings touches only the type, which never changes, so it is done before taking
	// the mutex.
	text_style style = context->type->read_style(settings);
	const std::string path = context->type->text_file(settings);
	std::lock_guard lock(context->mutex);
	context->file_path = path;
	// The file must follow the new path before draw_again, which takes the text from it.
	context->file.follow(path);
	draw_again(context, std::move(style));
}

void text_source_tick(void *data, float seconds)
{
	auto *context = static_cast<text_source *>(data);
	std::lock_guard lock(context->mutex);
	if (context->file_path.empty())
		return;
	context->since_file_check += seconds;
	if (context->since_file_check < file_check_interval)
		return;
	// Starts again from zero instead of carrying the excess: ticks of 0.4 s reach 1.2 on the
	// third, and the next check again needs three ticks.
	context->since_file_check = 0.0f;
	// The style is passed by value, so draw_again compares and moves a copy, not the stored style
	// itself.
	if (context->file.refresh())
		draw_again(context, context->style);
}

void text_source_render(void *data, gs_effect *)
{
	auto *context = static_cast<text_source *>(data);
	std::lock_guard lock(context->mutex);
	if (context->image_changed) {
		context->image_changed = false;
		const text_image &image = context->image;
		// Rows are packed without padding, so the stride is four bytes a pixel: a picture 200 wide
		// has rows of 800 bytes.
		context->texture.set(image.width, image.height, GS_BGRA, image.pixels.data(), image.width * 4);
	}
	if (context->texture.get())
		vuk_source_draw(context->texture.get(), 0, 0, 0, 0, false);
}

uint32_t text_source_width(void *data)
{
	auto *context = static_cast<text_source *>(data);
	std::lock_guard lock(context->mutex);
	// Taken from the picture, not the texture, so a new size is reported even before render has
	// uploaded it.
	return context->image.width;
}

uint32_t text_source_height(void *data)
{
	auto *context = static_cast<text_source *>(data);
	std::lock_guard lock(context->mutex);
	return context->image.height;
}

// The core hands the source's own data back, not the source.
void text_source_replace_file(void *data, const char *new_path, void *)
{
	// The mutex is not taken here, since text_source_update locks it and a std::mutex cannot be
	// locked twice by one thread.
	auto *context = static_cast<text_source *>(data);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, context->type->file_key, new_path);
	vuk_source_update(context->source, settings);
	vuk_data_release(settings);
}

vuk_missing_files_t *text_source_missing_files(void *data)
{
	auto *context = static_cast<text_source *>(data);
	vuk_missing_files_t *files = vuk_missing_files_create();
	std::lock_guard lock(context->mutex);
	// An empty path means the text comes from the settings, so there is no file to report and the
	// list is returned empty.
	if (!context->file_path.empty() && context->file.missing())
		vuk_missing_files_add_file(files,
					   vuk_missing_file_create(context->file_path.c_str(), text_source_replace_file,
								   VUK_MISSING_FILE_SOURCE, context->source, nullptr));
	return files;
}

// Put above the settings, so that a blank picture is explained where the file is chosen.
void add_missing_file_warning(vuk_properties *props, text_source *context)
{
	std::lock_guard lock(context->mutex);
	if (context->file_path.empty() || !context->file.missing())
		return;
	const std::string text = std::string(plugin_text("TextFile.Missing")) + " " + context->file_path;
	vuk_property *warning = vuk_properties_add_text(props, "missing_file", text.c_str(), VUK_TEXT_INFO);
	vuk_property_text_set_info_type(warning, VUK_TEXT_INFO_WARNING);
}

vuk_properties *text_source_properties(void *data, void *type_data)
{
	vuk_properties *props = vuk_properties_create();
	// Without an instance there is no file state to look at, so only the type's own properties are
	// added.
	if (data)
		add_missing_file_warning(props, static_cast<text_source *>(data));
	static_cast<text_type *>(type_data)->add_properties(props);
	return props;
}

void text_source_destroy(void *data)
{
	delete static_cast<text_source *>(data);
}

} // namespace

void register_text_type(const text_type &type)
{
	vuk_source_info info = {};
	info.id = type.id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_STILL_PICTURE;
	// The info keeps a pointer to the type, so the type must outlive the registration. The const
	// is cast away only to fit the field; the callbacks here just read through it.
	info.type_data = const_cast<text_type *>(&type);
	info.get_name = [](void *type_data) { return plugin_text(static_cast<text_type *>(type_data)->name_key); };
	info.create = [](vuk_data *settings, vuk_source *source) -> void * {
		auto *context = new text_source;
		context->type = static_cast<const text_type *>(vuk_source_get_type_data(source));
		context->source = source;
		// The first update draws at once and uses both type and source, so they must be set before
		// it.
		text_source_update(context, settings);
		return context;
	};
	info.destroy = text_source_destroy;
	info.update = text_source_update;
	info.get_defaults = type.defaults;
	info.get_properties2 = text_source_properties;
	info.get_width = text_source_width;
	info.get_height = text_source_height;
	info.video_tick = text_source_tick;
	info.video_render = text_source_render;
	info.missing_files = text_source_missing_files;
	vuk_register_source(&info);
}
