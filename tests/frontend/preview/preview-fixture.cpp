// The preview tests' window, canvas, scene of sized sources and mouse events.
#include "frontend/preview/preview-fixture.hpp"

#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace {

// Private data of a test source: a fixed size with nothing drawn, which is enough for the preview
// to place, hit and stretch its items.
struct SizedSource {
	uint32_t width;
	uint32_t height;
};

void RegisterSizedSourceType()
{
	vuk_source_info info = {};
	info.id = "preview_test_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Sized"; };
	info.create = [](vuk_data *settings, vuk_source *) -> void * {
		// The size is read once, at creation. There is no update callback, so later changes to the
		// settings leave it as it is.
		return new SizedSource{uint32_t(vuk_data_get_int(settings, "width")),
				       uint32_t(vuk_data_get_int(settings, "height"))};
	};
	info.destroy = [](void *data) { delete static_cast<SizedSource *>(data); };
	info.get_width = [](void *data) { return static_cast<SizedSource *>(data)->width; };
	info.get_height = [](void *data) { return static_cast<SizedSource *>(data)->height; };
	// Draws nothing, as the tests look at geometry and selection and not at pixels.
	info.video_render = [](void *, gs_effect *) {};
	vuk_register_source(&info);
}

} // namespace

void PreviewTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	LinkRuntimeModules();
	// The profile has to be on disk and named in the user config before InitBasicConfig, which
	// loads it; ResetVideo then takes the canvas size from it.
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  "[General]\nName=Test\n[Video]\nBaseCX=1920\nBaseCY=1080\nOutputCX=1280\nOutputCY=720\n");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window = std::make_unique<VUKBasic>();
	ASSERT_TRUE(window->InitBasicConfig());
	ASSERT_EQ(window->ResetVideo(), 0);
	RegisterSizedSourceType();
	scene = vuk_scene_create("Preview scene");
	window->currentScene = scene;
	// A fixed widget size makes the results the same on every screen.
	window->Form()->preview->resize(1000, 600);
	// Starts with canvas and widget coordinates equal, until a test places the picture elsewhere.
	Place(0, 0, 1.0f);
}

void PreviewTest::TearDown()
{
	// The window lets go of the scene first and is destroyed next, and only then is the scene
	// released, so the window never holds a dead scene. The core goes last.
	window->currentScene = nullptr;
	window.reset();
	vuk_scene_release(scene);
	MainWindowCoreTest::TearDown();
}

// Returns the item without taking a reference for the caller, who must not release it.
vuk_sceneitem *PreviewTest::AddItem(const char *name, uint32_t width, uint32_t height, float x, float y)
{
	VUKDataAutoRelease settings(vuk_data_create());
	vuk_data_set_int(settings, "width", width);
	vuk_data_set_int(settings, "height", height);
	VUKSourceAutoRelease source(vuk_source_create("preview_test_source", name, settings, nullptr));
	vuk_sceneitem *item = vuk_scene_add(scene, source);
	vuk_sceneitem_set_alignment(item, VUK_ALIGN_LEFT | VUK_ALIGN_TOP);
	const vec2 pos = Vec2(x, y);
	vuk_sceneitem_set_pos(item, &pos);
	// Clears any selection made by adding the item, so each test starts with nothing selected.
	vuk_sceneitem_select(item, false);
	return item;
}

void PreviewTest::Place(int x, int y, float scale)
{
	window->previewX = x;
	window->previewY = y;
	window->previewScale = scale;
	window->dpi = 1.0f;
}

VUKBasicPreview *PreviewTest::Preview() const
{
	return window->Form()->preview;
}

// Maps a canvas position to the nearest widget pixel. With the picture at (10, 20) and scale 0.5,
// canvas (100, 40) becomes (60, 40). A small scale therefore loses precision, as several canvas
// pixels share one widget pixel.
QPoint PreviewTest::Logical(float x, float y) const
{
	return QPoint(int(std::lround(x * window->previewScale + float(window->previewX))),
		      int(std::lround(y * window->previewScale + float(window->previewY))));
}

void PreviewTest::Press(float x, float y, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
	// Remembered here because Move builds its event by hand and has to report the buttons that are
	// down.
	held |= button;
	QTest::mousePress(Preview(), button, modifiers, Logical(x, y));
}

void PreviewTest::Move(float x, float y, Qt::KeyboardModifiers modifiers)
{
	const QPoint pos = Logical(x, y);
	// Qt expects no single button as the cause of a move; the held ones go into the separate set
	// of buttons.
	QMouseEvent event(QEvent::MouseMove, pos, Preview()->mapToGlobal(pos), Qt::NoButton, held, modifiers);
	QApplication::sendEvent(Preview(), &event);
}

void PreviewTest::Release(float x, float y, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
	held &= ~button;
	QTest::mouseRelease(Preview(), button, modifiers, Logical(x, y));
}

// Moves in two steps, by way of the midpoint, so the preview sees a drag under way before it gets
// to the end point.
void PreviewTest::Drag(float fromX, float fromY, float toX, float toY, Qt::KeyboardModifiers modifiers)
{
	Press(fromX, fromY, modifiers);
	Move((fromX + toX) / 2.0f, (fromY + toY) / 2.0f, modifiers);
	Move(toX, toY, modifiers);
	Release(toX, toY, modifiers);
}

void PreviewTest::Click(float x, float y, Qt::KeyboardModifiers modifiers)
{
	Press(x, y, modifiers);
	Release(x, y, modifiers);
}

std::vector<vuk_sceneitem *> PreviewTest::SelectedItems() const
{
	std::vector<vuk_sceneitem *> selected;
	vuk_scene_enum_items(
		scene,
		[](vuk_scene *, vuk_sceneitem *item, void *data) {
			if (vuk_sceneitem_selected(item))
				static_cast<std::vector<vuk_sceneitem *> *>(data)->push_back(item);
			// True keeps the enumeration going; false would end it at the first item.
			return true;
		},
		&selected);
	return selected;
}

vec2 ItemPos(vuk_sceneitem *item)
{
	vec2 pos;
	vuk_sceneitem_get_pos(item, &pos);
	return pos;
}

vec2 ItemScale(vuk_sceneitem *item)
{
	vec2 scale;
	vuk_sceneitem_get_scale(item, &scale);
	return scale;
}
