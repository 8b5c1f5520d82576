// The editing tests' core with video, window, scene and sized sources.
#include "editing-fixture.hpp"

#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "support/frontend/app-test-access.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>

// Builds the surroundings each editing test starts from and takes them down again, with helpers to
// add sources, items and scenes, select rows and trigger actions. Set-up goes from the profile on
// disk to the core, the window, its video and then the scene. Teardown runs the other way:
// whatever in the window may hold scenes or sources is emptied first, then the fixture's own
// references are released, then the window goes and the core last. Sources and scenes made by the
// helpers stay owned by the fixture, so tests must not release them.
void RegisterEditingType(const char *id, TypeName name, uint32_t flags, TypeSize width, TypeSize height)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = name;
	// The source itself serves as the instance data: it is not null and needs no allocation, so
	// destroy has nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = width;
	info.get_height = height;
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

void EditingTest::SetUp()
{
	MainWindowTest::SetUp();
	LinkRuntimeModules();
	// The profile has to be on disk and named in the user configuration before InitBasicConfig
	// looks for it.
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  "[General]\nName=Test\n[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=1280\nOutputCY=720\n");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	core = std::make_unique<CoreSources>();
	RegisterEditingType(
		"editing_box", [](void *) { return "Box"; }, VUK_SOURCE_VIDEO, [](void *) -> uint32_t { return 100; },
		[](void *) -> uint32_t { return 50; });
	window = std::make_unique<VUKBasic>();
	// A fatal failure here ends the set-up and skips the test body, but TearDown still runs.
	ASSERT_TRUE(window->InitBasicConfig());
	ASSERT_EQ(window->ResetVideo(), 0);
	VUKAppTestAccess::SetMainWindow(*app, window.get());
	scene = AddSceneRow(*window, "Stage");
	window->Form()->scenes->setCurrentRow(0);
	window->currentScene = scene;
}

void EditingTest::TearDown()
{
	VUKAppTestAccess::SetMainWindow(*app, nullptr);
	// The list, the current scene, the undo steps and the clipboard may refer to scenes and
	// sources, so they are emptied before those are released.
	window->Form()->sources->GetModel()->Clear();
	window->Form()->scenes->clear();
	window->currentScene = nullptr;
	window->undoStack.clear();
	window->clipboard.clear();
	for (vuk_source *source : sources)
		vuk_source_release(source);
	for (vuk_scene *other : otherScenes)
		vuk_scene_release(other);
	vuk_scene_release(scene);
	window.reset();
	// No event loop runs here, so objects waiting from deleteLater() are deleted by hand while the
	// core still exists.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	core.reset();
	MainWindowTest::TearDown();
}

vuk_source *EditingTest::AddSource(const char *name, const char *type)
{
	vuk_source *source = vuk_source_create(type, name, nullptr, nullptr);
	EXPECT_NE(source, nullptr) << name;
	sources.push_back(source);
	return source;
}

vuk_sceneitem *EditingTest::AddBox(vuk_scene *target, const char *name, float x, float y)
{
	vuk_sceneitem *item = vuk_scene_add(target, AddSource(name));
	vuk_item_transform_info info = {};
	vec2_set(&info.pos, x, y);
	// The struct starts zeroed, so without this the item would be scaled to nothing. Rotation
	// stays at zero.
	vec2_set(&info.scale, 1.0f, 1.0f);
	info.alignment = VUK_ALIGN_LEFT | VUK_ALIGN_TOP;
	vuk_sceneitem_set_info2(item, &info);
	vuk_sceneitem_force_update_transform(item);
	return item;
}

void EditingTest::SelectItems(const std::vector<vuk_sceneitem *> &items)
{
	SourceTree *list = window->Form()->sources;
	// Refilled first, so that items added since the last refill have rows.
	list->GetModel()->SceneChanged();
	list->selectionModel()->clearSelection();
	for (vuk_sceneitem *item : items) {
		const int row = list->GetModel()->RowOf(item);
		ASSERT_GE(row, 0);
		list->selectionModel()->select(list->GetModel()->index(row), QItemSelectionModel::Select);
		// NoUpdate moves the current row without touching the selection, so the last item given
		// ends up current and all stay selected.
		list->selectionModel()->setCurrentIndex(list->GetModel()->index(row), QItemSelectionModel::NoUpdate);
	}
}

void EditingTest::Trigger(const char *actionName)
{
	auto *action = window->findChild<QAction *>(actionName);
	ASSERT_NE(action, nullptr) << actionName;
	// A disabled action ignores trigger(), so tests using this say nothing about when the action
	// is enabled.
	action->setEnabled(true);
	action->trigger();
}

vuk_scene *EditingTest::AddScene(const char *name)
{
	vuk_scene *other = AddSceneRow(*window, name);
	otherScenes.push_back(other);
	return other;
}

std::vector<std::string> EditingTest::ItemNames(vuk_scene *target)
{
	std::vector<std::string> names;
	// The callback captures nothing, so the vector travels through the data pointer. Returning
	// true continues to the next item.
	vuk_scene_enum_items(
		target,
		[](vuk_scene *, vuk_sceneitem *item, void *data) {
			static_cast<std::vector<std::string> *>(data)->emplace_back(
				vuk_source_get_name(vuk_sceneitem_get_source(item)));
			return true;
		},
		&names);
	return names;
}
