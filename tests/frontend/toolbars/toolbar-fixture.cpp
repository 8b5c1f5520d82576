// The toolbar tests' source types, window, scene and module stand-ins.
#include "toolbar-fixture.hpp"

#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/test-paths.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk-modules.h"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <filesystem>

// Sets up what the toolbar tests run in: source types under the ids the bar knows, a main window
// with a current scene, and helpers that select items and read state back. SetUp registers the
// types before a window or source exists; Select then refreshes the list, moves the selection and
// lets the queued bar update run. Each source instance has one ToolbarTestSource, which its
// procedures and media callbacks change and the tests reach through DataOf. Sources made by
// AddSource stay in a vector until TearDown, which first empties the bar, the list and the current
// scene that may refer to them.
std::atomic<int> ToolbarTest::refreshClicks{0};

namespace {

// The pointer is the one the create callback returned or gave to the procedure handlers, so the
// cast holds for those callbacks only.
ToolbarTestSource &data_of(void *data)
{
	return *static_cast<ToolbarTestSource *>(data);
}

vuk_properties *color_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_color_alpha(props, "color", "Colour of the plate");
	return props;
}

vuk_properties *text_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	// "color1" comes ahead of "color", so taking the first colour property instead of looking it
	// up by name would give the gradient's.
	vuk_properties_add_color_alpha(props, "color1", "Gradient colour");
	vuk_properties_add_color_alpha(props, "color", "Text colour");
	return props;
}

vuk_properties *image_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_path(props, "file", "Image file", VUK_PATH_FILE, "Images (*.png *.jpg)", "/srv/pictures");
	return props;
}

vuk_properties *browser_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_button(props, "refreshnocache", "Refresh", [](vuk_properties *, vuk_property *, void *) {
		// The callback gets no fixture pointer, hence the static counter.
		ToolbarTest::refreshClicks++;
		return false;
	});
	return props;
}

vuk_property *add_string_list(vuk_properties *props, const char *name)
{
	// The name doubles as the description, so a list's label is its key.
	return vuk_properties_add_list(props, name, name, VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_STRING);
}

vuk_properties *game_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *modes = add_string_list(props, "capture_mode");
	vuk_property_list_add_string(modes, "Any full-screen application", "any_fullscreen");
	vuk_property_list_add_string(modes, "Capture a window", "window");
	vuk_property *windows = add_string_list(props, "window");
	vuk_property_list_add_string(windows, "Editor", "editor:1");
	vuk_property_list_add_string(windows, "Closed game", "game:2");
	// Disabling goes by index, so it must follow the adding of the entry: index 1 is "Closed
	// game".
	vuk_property_list_item_disable(windows, 1, true);
	return props;
}

vuk_properties *display_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *monitors = add_string_list(props, "monitor_id");
	vuk_property_list_add_string(monitors, "Left screen", "left");
	vuk_property_list_add_string(monitors, "Right screen", "right");
	// A second entry with the value "right" and a disabled one at index 3 give the list tests
	// their duplicate and their unselectable case.
	vuk_property_list_add_string(monitors, "Right screen again", "right");
	vuk_property_list_add_string(monitors, "Unplugged screen", "gone");
	vuk_property_list_item_disable(monitors, 3, true);
	return props;
}

vuk_properties *audio_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *devices = add_string_list(props, "device_id");
	vuk_property_list_add_string(devices, "Default", "default");
	vuk_property_list_add_string(devices, "Headset", "headset");
	return props;
}

// Registers an input type whose behaviour depends on its flags: the media callbacks are set only
// for controllable media and stay null otherwise. A null properties function is allowed, for types
// whose toolbar reads no property list.
void register_type(const char *id, uint32_t flags, vuk_properties *(*properties)(void *))
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = [](void *) { return "Toolbar test source"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * {
		// The returned object belongs to the source and is deleted in the destroy callback. The
		// procedures below keep the same raw pointer, so they may only be called while the source
		// lives.
		auto *data = new ToolbarTestSource;
		data->source = source;
		proc_handler_add(
			vuk_source_get_proc_handler(source), "void activate(bool active)",
			[](void *d, calldata *params) {
				// Records the flag and nothing else; the "active" setting keeps its value, so a
				// test can tell procedure calls from settings changes.
				data_of(d).activations.push_back(calldata_bool(params, "active"));
			},
			data);
		proc_handler_add(
			vuk_source_get_proc_handler(source), "void current_index(out int current_index)",
			[](void *d, calldata *params) { calldata_set_int(params, "current_index", data_of(d).index); },
			data);
		proc_handler_add(
			vuk_source_get_proc_handler(source), "void total_files(out int total_files)",
			[](void *d, calldata *params) { calldata_set_int(params, "total_files", data_of(d).total); },
			data);
		return data;
	};
	info.destroy = [](void *data) { delete static_cast<ToolbarTestSource *>(data); };
	info.get_width = [](void *) -> uint32_t { return 0; };
	info.get_height = [](void *) -> uint32_t { return 0; };
	info.video_render = [](void *, gs_effect *) {};
	info.get_properties = properties;
	if (flags & VUK_SOURCE_CONTROLLABLE_MEDIA) {
		// Pausing keeps the time, while restart and stop set it to 0: a clip paused at 500 resumes
		// at 500, but starts from 0 after a stop.
		info.media_play_pause = [](void *data, bool pause) {
			data_of(data).state = pause ? VUK_MEDIA_STATE_PAUSED : VUK_MEDIA_STATE_PLAYING;
		};
		info.media_restart = [](void *data) {
			data_of(data).state = VUK_MEDIA_STATE_PLAYING;
			data_of(data).time = 0;
		};
		info.media_stop = [](void *data) {
			data_of(data).state = VUK_MEDIA_STATE_STOPPED;
			data_of(data).time = 0;
		};
		// Steps by one with no bound at either end, so going back from index 0 gives -1.
		info.media_next = [](void *data) { data_of(data).index++; };
		info.media_previous = [](void *data) { data_of(data).index--; };
		info.media_set_time = [](void *data, int64_t ms) { data_of(data).time = ms; };
		info.media_get_time = [](void *data) { return data_of(data).time; };
		info.media_get_duration = [](void *data) { return data_of(data).duration; };
		info.media_get_state = [](void *data) { return int(data_of(data).state); };
	}
	vuk_register_source(&info);
}

} // namespace

void ToolbarTest::SetUp()
{
	// The base comes first, since types can only be registered with a started core.
	MainWindowCoreTest::SetUp();
	RegisterCoreRefMetaTypes();
	constexpr uint32_t video = VUK_SOURCE_VIDEO;
	constexpr uint32_t media = VUK_SOURCE_VIDEO | VUK_SOURCE_CONTROLLABLE_MEDIA;
	register_type("color_source", video, color_properties);
	register_type("text_ft2_source", video, text_properties);
	register_type("text_gdiplus", video, text_properties);
	register_type("image_source", video, image_properties);
	register_type("browser_source", video | VUK_SOURCE_INTERACTION, browser_properties);
	register_type("game_capture", video, game_properties);
	register_type("xshm_input", video, display_properties);
	register_type("pulse_input_capture", VUK_SOURCE_AUDIO, audio_properties);
	register_type("dshow_input", video, nullptr);
	register_type("ffmpeg_source", media, nullptr);
	register_type("slideshow", media, nullptr);
	register_type("media_playlist", media, nullptr);
	register_type("interactive_video", video | VUK_SOURCE_INTERACTION, nullptr);
	// The counter is static and would otherwise carry presses over from an earlier test.
	refreshClicks = 0;

	window = std::make_unique<VUKBasic>();
	// The application has to know the window before it is shown and used, because frontend code
	// reaches the main window through the application.
	VUKAppTestAccess::SetMainWindow(*app, window.get());
	window->resize(1200, 700);
	window->show();
	// A row of the scene list, so that switching scenes finds it.
	scene = AddSceneRow(*window, "Stage");
	window->currentScene = scene;
}

// The order matters: whatever refers to the sources is emptied first, then the sources and the
// scene are released, and pending deletions run while the window still exists. The application
// forgets the window before it is destroyed. The module folder goes last, after the base has shut
// down, so the files outlive their use by the core.
void ToolbarTest::TearDown()
{
	window->ClearContextBar();
	window->Form()->sources->GetModel()->Clear();
	window->currentScene = nullptr;
	for (vuk_source *source : sources)
		vuk_source_release(source);
	sources.clear();
	vuk_scene_release(scene);
	Deliver();
	VUKAppTestAccess::SetMainWindow(*app, nullptr);
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
	modules.reset();
}

vuk_source *ToolbarTest::AddSource(const char *id, const char *name, const char *settingsJson)
{
	VUKDataAutoRelease settings = settingsJson ? vuk_data_create_from_json(settingsJson) : nullptr;
	vuk_source *source = vuk_source_create(id, name, settings, nullptr);
	// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
	EXPECT_NE(source, nullptr) << id;
	sources.push_back(source);
	return source;
}

vuk_sceneitem *ToolbarTest::AddItem(const char *id, const char *name, const char *settingsJson)
{
	return vuk_scene_add(scene, AddSource(id, name, settingsJson));
}

void ToolbarTest::Select(vuk_sceneitem *item)
{
	SourceTree *list = window->Form()->sources;
	// A newly added item has no row until the model has reread the scene, so this precedes the
	// lookup.
	list->GetModel()->SceneChanged();
	const int row = list->GetModel()->RowOf(item);
	// A failure here ends Select only; the calling test carries on.
	ASSERT_GE(row, 0);
	list->selectionModel()->setCurrentIndex(list->GetModel()->index(row), QItemSelectionModel::ClearAndSelect);
	// The update is queued, so without the delivery below the test would still see the previous
	// toolbar.
	window->UpdateContextBarDeferred(false);
	Deliver();
}

void ToolbarTest::Deliver()
{
	QCoreApplication::sendPostedEvents();
	// Outside an event loop a plain sendPostedEvents leaves deleteLater requests waiting, so they
	// are asked for by type. They come second because the slots delivered first may request more
	// of them.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ToolbarTest::LoadModuleStandIn(const char *name)
{
	if (!modules)
		modules = std::make_unique<TempFolder>("toolbar-modules");
	// The module takes its name from the file: "linux-audio.so" is found as "linux-audio".
	// copy_file fails on an existing target, so a name can be loaded once per test.
	const std::filesystem::path copy = modules->path / (std::string(name) + ".so");
	std::filesystem::copy_file(std::filesystem::path(test_paths::modules) / "good.so", copy);
	vuk_module *module = nullptr;
	ASSERT_EQ(vuk_open_module(&module, copy.c_str(), modules->path.c_str()), MODULE_SUCCESS) << name;
	ASSERT_TRUE(vuk_init_module(module)) << name;
	ASSERT_NE(vuk_get_module(name), nullptr) << name;
}

// Null while the bar is empty; otherwise the toolbar is the layout's first item.
QWidget *ToolbarTest::BarToolbar() const
{
	QLayout *layout = window->Form()->emptySpace->layout();
	return layout->count() ? layout->itemAt(0)->widget() : nullptr;
}

ToolbarTestSource &ToolbarTest::DataOf(vuk_source *source)
{
	return *static_cast<ToolbarTestSource *>(vuk_obj_get_data(source));
}

std::string ToolbarTest::Setting(vuk_source *source, const char *key) const
{
	VUKDataAutoRelease settings = vuk_source_get_settings(source);
	// The text is copied into the returned string before the settings are released at the end of
	// the scope.
	return vuk_data_get_string(settings, key);
}

std::string ToolbarTest::SettingsJson(vuk_source *source) const
{
	VUKDataAutoRelease settings = vuk_source_get_settings(source);
	return vuk_data_get_json(settings);
}
