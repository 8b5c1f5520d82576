// "image_source": a picture file decoded by the core's image files; animated GIFs play on the
// video tick, and a file that cannot be read is reported as missing.
#include "basic-sources.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/graphics/image-file.h"

#include <mutex>
#include <string>

namespace {

// Keeps one decoded picture and its texture, and replaces both when the settings change. The
// update decodes the file, then swaps the result in under the mutex that the size, tick, render,
// properties and missing-file callbacks also take. Work on the textures outside the render
// callback is wrapped in entering and leaving the graphics context. The file name is kept even
// when decoding fails, which is how a missing file is recognised later.
struct image_source {
	vuk_source *source;
	std::mutex mutex;
	std::string file;
	gs_image_file image = {};
};

void image_source_update(void *data, vuk_data *settings)
{
	image_source *context = static_cast<image_source *>(data);
	const char *file = vuk_data_get_string(settings, "file");
	// The file is decoded into a local before the lock is taken, so a slow read does not hold up
	// the callbacks that use the current picture.
	gs_image_file image = {};
	// A new source has no file yet; there is nothing to load and nothing to warn about.
	if (*file)
		gs_image_file_init(&image, file);

	std::lock_guard lock(context->mutex);
	context->file = file;
	vuk_enter_graphics();
	// The old image has to be freed before the assignment, which copies the plain struct over it.
	// From then on the context owns what the local one held.
	gs_image_file_free(&context->image);
	context->image = image;
	gs_image_file_init_texture(&context->image);
	vuk_leave_graphics();
}

void *image_source_create(vuk_data *settings, vuk_source *source)
{
	image_source *context = new image_source;
	// The update below does not need the source pointer, but the tick and the missing-file report
	// do.
	context->source = source;
	image_source_update(context, settings);
	return context;
}

void image_source_destroy(void *data)
{
	image_source *context = static_cast<image_source *>(data);
	vuk_enter_graphics();
	gs_image_file_free(&context->image);
	vuk_leave_graphics();
	delete context;
}

uint32_t image_source_width(void *data)
{
	image_source *context = static_cast<image_source *>(data);
	std::lock_guard lock(context->mutex);
	// A picture that failed to load counts as 0 wide, whatever its fields hold.
	return context->image.loaded ? context->image.cx : 0;
}

uint32_t image_source_height(void *data)
{
	image_source *context = static_cast<image_source *>(data);
	std::lock_guard lock(context->mutex);
	return context->image.loaded ? context->image.cy : 0;
}

void image_source_tick(void *data, float seconds)
{
	image_source *context = static_cast<image_source *>(data);
	std::lock_guard lock(context->mutex);
	if (!context->image.is_animated_gif)
		return;
	// The tick takes nanoseconds: 0.02 seconds is passed as about 20,000,000. The texture is
	// uploaded again only when the call reports a change.
	if (gs_image_file_tick(&context->image, static_cast<uint64_t>(seconds * 1e9f))) {
		vuk_enter_graphics();
		gs_image_file_update_texture(&context->image);
		vuk_leave_graphics();
		// The type is registered as a still picture, so a new GIF frame has to be announced.
		vuk_source_picture_changed(context->source);
	}
}

void image_source_render(void *data, gs_effect *)
{
	image_source *context = static_cast<image_source *>(data);
	std::lock_guard lock(context->mutex);
	if (context->image.texture)
		vuk_source_draw(context->image.texture, 0, 0, 0, 0, false);
}

vuk_properties *image_source_properties(void *data)
{
	image_source *context = static_cast<image_source *>(data);
	std::string folder;
	// The properties can be asked for without a source, and the folder then stays empty.
	if (context) {
		std::lock_guard lock(context->mutex);
		// The file dialog starts in the current file's folder: "/pictures/cat.png" gives
		// "/pictures".
		const size_t slash = context->file.find_last_of('/');
		if (slash != std::string::npos)
			folder = context->file.substr(0, slash);
	}
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_path(props, "file", plugin_text("File"), VUK_PATH_FILE, plugin_text("ImageSource.Filter"),
				folder.c_str());
	return props;
}

// The core hands the source's own data back, not the source.
void image_source_replace_file(void *data, const char *new_path, void *)
{
	vuk_source *source = static_cast<image_source *>(data)->source;
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "file", new_path);
	// The new path goes in as an ordinary settings update, so it is loaded by the same code as a
	// path picked by the user.
	vuk_source_update(source, settings);
	vuk_data_release(settings);
}

vuk_missing_files_t *image_source_missing_files(void *data)
{
	image_source *context = static_cast<image_source *>(data);
	vuk_missing_files_t *files = vuk_missing_files_create();
	std::lock_guard lock(context->mutex);
	// An empty name means that nothing was chosen yet, so it is not reported as missing.
	if (!context->file.empty() && !context->image.loaded)
		vuk_missing_files_add_file(files,
					   vuk_missing_file_create(context->file.c_str(), image_source_replace_file,
								   VUK_MISSING_FILE_SOURCE, context->source, nullptr));
	return files;
}

} // namespace

void register_image_source()
{
	vuk_source_info info = {};
	info.id = "image_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO | VUK_SOURCE_STILL_PICTURE;
	info.get_name = [](void *) { return plugin_text("ImageSource"); };
	info.create = image_source_create;
	info.destroy = image_source_destroy;
	info.update = image_source_update;
	info.get_properties = image_source_properties;
	info.get_width = image_source_width;
	info.get_height = image_source_height;
	info.video_tick = image_source_tick;
	info.video_render = image_source_render;
	info.missing_files = image_source_missing_files;
	vuk_register_source(&info);
}
