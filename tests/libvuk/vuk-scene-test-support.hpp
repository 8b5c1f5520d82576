// A started core with 1920 x 1080 video on the recording back-end for the scene tests, with a video
// input whose size a test sets, an audio input, and the scene signals each test listens to.
#pragma once

#include "vuk-video-test-support.hpp"
#include "support/video-source-types.hpp"

#include "libvuk/scenes/vuk-scene-internal.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace scene_test_support {

struct source_size {
	uint32_t width = 1920;
	uint32_t height = 1080;
};

inline source_size &video_input_size()
{
	static source_size size;
	return size;
}

inline void register_scene_test_types()
{
	vuk_source_info video = vuk_test::video_source_type("scene_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	video.get_width = [](void *) { return video_input_size().width; };
	video.get_height = [](void *) { return video_input_size().height; };
	video.video_render = [](void *data, gs_effect *) {
		vuk_source *source = static_cast<vuk_source *>(data);
		vuk_test::note_call(source->video.texcoords_centered ? "render centered" : "render", data);
	};
	vuk_register_source(&video);

	vuk_source_info audio = vuk_test::video_source_type("scene_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
	vuk_register_source(&audio);
}

// "<signal> <item id>" for each scene signal that names an item.
inline std::vector<std::string> &scene_signals()
{
	static std::vector<std::string> signals;
	return signals;
}

inline void note_scene_signal(void *data, calldata *params)
{
	vuk_sceneitem *item = static_cast<vuk_sceneitem *>(calldata_ptr(params, "item"));
	scene_signals().push_back(std::string(static_cast<const char *>(data)) + " " +
				  std::to_string(item ? item->id : -1));
}

// Signal names must outlive the scene: literals.
inline void listen_to_signals(vuk_scene *scene, std::initializer_list<const char *> names)
{
	for (const char *name : names)
		signal_handler_connect(vuk_source_get_signal_handler(vuk_scene_get_source(scene)), name,
				       note_scene_signal, const_cast<char *>(name));
}

inline void listen_to_scene(vuk_scene *scene)
{
	listen_to_signals(
		scene, {"item_add", "item_remove", "item_visible", "item_select", "item_deselect", "item_transform"});
}

// Ids of a scene's items from the bottom.
inline std::vector<int64_t> item_ids(const vuk_scene *scene)
{
	std::vector<int64_t> ids;
	for (const vuk_sceneitem *item = scene->first_item; item; item = item->next)
		ids.push_back(item->id);
	return ids;
}

inline vec2 point(float x, float y)
{
	vec2 value;
	vec2_set(&value, x, y);
	return value;
}

// The names of an object's keys in the order they were written.
inline std::vector<std::string> key_order(vuk_data *data)
{
	std::vector<std::string> names;
	for (vuk_data_item *item = vuk_data_first(data); item; vuk_data_item_next(&item))
		names.push_back(vuk_data_item_get_name(item));
	return names;
}

// Binds the item's show hotkey to one key by name ("VUK_KEY_F5").
inline void bind_show_key(vuk_sceneitem *item, const char *key_name)
{
	vuk_data_array *show = vuk_data_array_create();
	vuk_data *key = vuk_data_create();
	vuk_data_set_string(key, "key", key_name);
	vuk_data_array_push_back(show, key);
	vuk_hotkey_pair_load(item->toggle_visibility, show, nullptr);
	vuk_data_release(key);
	vuk_data_array_release(show);
}

// The key names bound to the item's show hotkey.
inline std::vector<std::string> show_keys(const vuk_sceneitem *item)
{
	vuk_data_array *show = nullptr;
	vuk_data_array *hide = nullptr;
	vuk_hotkey_pair_save(item->toggle_visibility, &show, &hide);
	std::vector<std::string> keys;
	for (size_t i = 0; i < vuk_data_array_count(show); i++) {
		vuk_data *binding = vuk_data_array_item(show, i);
		const char *name = vuk_data_get_string(binding, "key");
		keys.push_back(name ? name : "");
		vuk_data_release(binding);
	}
	vuk_data_array_release(show);
	vuk_data_array_release(hide);
	return keys;
}

} // namespace scene_test_support

class scene_test : public video_test {
      protected:
	void SetUp() override
	{
		video_test::SetUp();
		ASSERT_EQ(reset(video_info()), 0);
		scene_test_support::register_scene_test_types();
		scene_test_support::video_input_size() = {};
		scene_test_support::scene_signals().clear();
		vuk_test::video_calls().clear();
	}

	void TearDown() override
	{
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		video_test::TearDown();
	}

	vuk_source *input(const char *name, const char *id = "scene_video")
	{
		sources.push_back(vuk_source_create(id, name, nullptr, nullptr));
		return sources.back();
	}

	vuk_scene *scene(const char *name)
	{
		scenes.push_back(vuk_scene_create(name));
		return scenes.back();
	}

	// Items of scenes made after this store pixels instead of relative units.
	void use_absolute_coordinates(bool absolute)
	{
		vuk_data *settings = vuk_data_create();
		vuk_data_set_bool(settings, "AbsoluteCoordinates", absolute);
		vuk_apply_private_data(settings);
		vuk_data_release(settings);
	}

	std::vector<vuk_scene *> scenes;
	std::vector<vuk_source *> sources;
};
