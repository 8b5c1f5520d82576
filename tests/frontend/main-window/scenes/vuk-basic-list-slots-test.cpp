// The main window's scene-list selection, source-list reading and projector windows.
#include "libvuk/vuk-properties.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Holds a bare main window without any scenes. Tests that need the core make their own
// CoreSources, which is destroyed before TearDown runs, so they must take their scenes out of the
// window's lists and release them before they end.
class MainWindowLists : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = std::make_unique<VUKBasic>();
	}
	void TearDown() override
	{
		// Projectors are windows of their own, which clearing the scene data deletes.
		for (const QPointer<VUKProjector> &projector : window->projectors)
			delete projector.data();
		window.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		MainWindowTest::TearDown();
	}

	// Selecting the entry makes the scene in its user role the current one, so the data matters
	// and not the text. The list owns the returned entry and deletes it when it is cleared.
	QListWidgetItem *AddSceneEntry(vuk_scene *scene)
	{
		auto *item = new QListWidgetItem(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene))));
		item->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scene)));
		window->Form()->scenes->addItem(item);
		return item;
	}

	std::unique_ptr<VUKBasic> window;
};

// A transition type that the add menu offers only when it has properties.
void register_list_slots_transition(const char *id, bool configurable)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Swipe"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	// The add menu goes by whether this callback is set. A type that leaves it null has nothing to
	// configure and is not offered.
	if (configurable)
		info.get_properties = [](void *) { return vuk_properties_create(); };
	vuk_register_source(&info);
}

// The texts of every popup menu shown while the call runs; each is closed at once.
QStringList menus_shown_during(const std::function<void()> &call)
{
	// A popup menu blocks its caller in an event loop of its own, so the entries have to be read
	// from a timer that fires inside that loop. Closing the menu ends the loop and lets the call
	// return.
	QStringList entries;
	QTimer closer;
	QObject::connect(&closer, &QTimer::timeout, [&] {
		if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
			for (QAction *action : menu->actions())
				entries.append(action->text());
			menu->close();
		}
	});
	// If the call opens no menu and runs no event loop, the timer never fires and the list stays
	// empty, which the tests read as "no menu". The timer stops when it goes out of scope, before
	// the captured list does.
	closer.start(10);
	call();
	return entries;
}

} // namespace

TEST_F(MainWindowLists, SelectingASceneMakesItCurrentAndMovesTheCameraThatFollowsIt)
{
	CoreSources core;
	vuk_scene *first = vuk_scene_create("First");
	vuk_scene *second = vuk_scene_create("Second");
	SceneTree *scenes = window->Form()->scenes;
	AddSceneEntry(first);
	QListWidgetItem *secondEntry = AddSceneEntry(second);
	auto *handler = new RecordingOutputHandler(&*window);
	// The window now owns the handler. The raw pointer is kept just to read the counter and may
	// not be used after the reset near the end.
	window->outputHandler.reset(handler);
	window->vcamEnabled = true;

	struct FollowCase {
		VCamOutputKind kind;
		int updates;
	};
	// A camera set to the preview follows the selected scene and is updated once. A camera set to
	// the program does not, so its count stays at 0.
	const FollowCase cases[] = {{VCamOutputKind::Preview, 1}, {VCamOutputKind::Program, 0}};
	for (const FollowCase &c : cases) {
		handler->cameraSourceUpdates = 0;
		window->vcamConfig.type = c.kind;
		scenes->setCurrentRow(0);
		EXPECT_EQ(window->currentScene.load(), first);
		EXPECT_EQ(handler->cameraSourceUpdates, c.updates) << int(c.kind);
		// Ends the round on the second entry, so that selecting row 0 in the next round is a real
		// change and sends a signal.
		scenes->setCurrentItem(secondEntry);
		EXPECT_EQ(window->currentScene.load(), second);
	}

	scenes->setCurrentItem(nullptr);
	EXPECT_EQ(window->currentScene.load(), nullptr) << "no entry clears the current scene";

	// The entries refer to the scenes, so they go before the scenes are released. The handler goes
	// too, while the core is still there.
	scenes->clear();
	window->outputHandler.reset();
	vuk_scene_release(first);
	vuk_scene_release(second);
}

TEST_F(MainWindowLists, TheTopSelectedSourceIsTheFirstSelectedRow)
{
	CoreSources core;
	vuk_scene *scene = vuk_scene_create("Scene");
	SourceTree *sources = window->Form()->sources;
	for (const char *name : {"a", "b", "c"})
		sources->GetModel()->Add(vuk_scene_add(scene, core.AddVideo(name)));
	// The result is -1 when no row is selected, so a caller must check it before using it as a
	// row.
	EXPECT_EQ(window->GetTopSelectedSourceItem(), -1);
	// Selects the row without making it current, which shows that the answer comes from the
	// selection and not from the current index.
	sources->selectionModel()->select(sources->GetModel()->index(2), QItemSelectionModel::Select);
	EXPECT_EQ(window->GetTopSelectedSourceItem(), 2);
	sources->GetModel()->Clear();
	vuk_scene_release(scene);
}

TEST_F(MainWindowLists, ProjectorWindowsOpenByKind)
{
	struct ProjectorCase {
		const char *slot;
		ProjectorType type;
		const char *title;
	};
	const ProjectorCase cases[] = {
		{"OpenPreviewWindow", ProjectorType::Preview, "Projector - Preview"},
		{"OpenStudioProgramWindow", ProjectorType::StudioProgram, "Projector - Program"},
		{"openMultiviewWindow", ProjectorType::Multiview, "Projector - Multiview"},
	};
	for (const ProjectorCase &c : cases) {
		// The slots are called by name through Qt's meta-object system, so a renamed slot fails
		// here when the test runs and not when it is compiled.
		ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), c.slot)) << c.slot;
		ASSERT_FALSE(window->projectors.empty());
		VUKProjector *projector = window->projectors.back();
		ASSERT_NE(projector, nullptr) << c.slot;
		EXPECT_EQ(projector->GetProjectorType(), c.type) << c.slot;
		// A monitor of -1 means an ordinary window and not a full screen, which is why it has the
		// starting size of 480 by 270.
		EXPECT_EQ(projector->GetMonitor(), -1);
		EXPECT_EQ(projector->size(), QSize(480, 270));
		EXPECT_EQ(projector->windowTitle(), c.title);
		EXPECT_TRUE(projector->isWindow() && projector->isVisible());
		EXPECT_TRUE(projector->windowHandle()->property("isVUKProjectorWindow").toBool());
	}
	EXPECT_EQ(window->projectors.size(), 3u);
	// There is nothing to compare here: the two calls must simply run with a multiview projector
	// open.
	VUKProjector::UpdateMultiviewProjectors();
	emit window->Form()->scenes->scenesReordered();

	const int screens = int(QGuiApplication::screens().size());
	// Monitors are counted from 0, so the number of screens is the first value outside the range.
	// Such a request opens no window and returns null.
	EXPECT_EQ(window->OpenProjector(nullptr, screens, ProjectorType::Preview), nullptr);
	EXPECT_EQ(window->OpenProjector(nullptr, 10, ProjectorType::Preview), nullptr);

	// A QPointer turns null when its object is deleted. The deletion is queued by the close, so it
	// has to be flushed before the pointer is checked.
	QPointer<VUKProjector> closing = window->projectors.front().data();
	closing->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(closing) << "a closed projector deletes itself";
}

TEST_F(MainWindowLists, ASourceProjectorShowsItsSourceWhileOpen)
{
	CoreSources core;
	vuk_source *camera = core.AddVideo("Camera");
	// The -1 asks for a window, as no monitor is involved in this test.
	QPointer<VUKProjector> projector = window->OpenProjector(camera, -1, ProjectorType::Source);
	ASSERT_TRUE(projector);
	EXPECT_EQ(projector->windowTitle(), "Projector - Source - Camera");
	// The projector marks the source as showing for as long as it lives, and deleting it must undo
	// this. A mark left behind would keep the source active with nobody watching.
	EXPECT_TRUE(vuk_source_showing(camera));
	delete projector.data();
	EXPECT_FALSE(vuk_source_showing(camera));
}

TEST_F(MainWindowLists, TheAddTransitionMenuOffersOnlyConfigurableTypes)
{
	CoreSources core;
	register_list_slots_transition("plain_cut", false);
	// An ASSERT inside the lambda leaves just the lambda and not the test, so the checks below
	// still run if the slot is missing.
	auto add = [this] { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_transitionAdd_clicked")); };
	EXPECT_TRUE(menus_shown_during(add).isEmpty()) << "no configurable type, no menu";
	register_list_slots_transition("swipe", true);
	// The plain type is still registered, so the single entry shows that it is filtered out even
	// when there is a menu to show.
	EXPECT_EQ(menus_shown_during(add), QStringList{"Swipe"});
}

TEST_F(MainWindowLists, TheWindowsMenuIsTheDocksMenuOrTheListsOwn)
{
	QStringList docks;
	for (QAction *action : window->Form()->menuDocks->actions())
		docks.append(action->text());
	// No child widget lies at (-1, -1), so the request belongs to the window itself and the docks
	// menu is expected.
	const QPoint outside(-1, -1);
	EXPECT_EQ(menus_shown_during([this, outside] {
			  QMetaObject::invokeMethod(window.get(), "on_VUKBasic_customContextMenuRequested",
						    Q_ARG(QPoint, outside));
		  }),
		  docks);

	window->show();
	window->Form()->scenesDock->show();
	// The dock gets its real position when the layout has run, so the window is shown and its
	// events processed before the geometry is read.
	QCoreApplication::processEvents();
	int sceneMenus = 0;
	QObject::connect(window->Form()->scenes, &QWidget::customContextMenuRequested, [&] { sceneMenus++; });
	const QPoint title = window->Form()->scenesDock->geometry().topLeft() + QPoint(8, 4);
	// Makes sure the point is on the dock's title. A point over the contents would give a child
	// widget and test another path.
	ASSERT_EQ(window->childAt(title), window->Form()->scenesDock);
	const QStringList sceneMenu = menus_shown_during([this, title] {
		// The position is in the window's coordinates, as is the dock's geometry above. The window
		// is expected to hand the request on to the scene list, which the counter records.
		QMetaObject::invokeMethod(window.get(), "on_VUKBasic_customContextMenuRequested", Q_ARG(QPoint, title));
	});
	EXPECT_EQ(sceneMenus, 1) << "the scenes dock's title shows the scene list's menu";
	EXPECT_FALSE(sceneMenu.isEmpty());
}

TEST_F(MainWindowLists, CopyingATransformKeepsTheItemsTransformAndCrop)
{
	CoreSources core;
	vuk_scene *scene = vuk_scene_create("Scene");
	vuk_sceneitem *item = vuk_scene_add(scene, core.AddVideo("camera"));
	vuk_item_transform_info info = {};
	// Reads the current values first, so that writing the structure back changes the position and
	// rotation and nothing else.
	vuk_sceneitem_get_info2(item, &info);
	info.pos = {120.0f, 45.0f};
	info.rot = 90.0f;
	vuk_sceneitem_set_info2(item, &info);
	// Four different values, so that sides swapped in the copy would show: left is 1 and bottom is
	// 4.
	const vuk_item_crop crop = {1, 2, 3, 4};
	vuk_sceneitem_set_crop(item, &crop);

	Ui::VUKBasic *ui = window->Form();
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionCopyTransform_triggered"));
	EXPECT_FALSE(window->hasCopiedTransform) << "nothing selected, nothing copied";
	EXPECT_FALSE(ui->actionPasteTransform->isEnabled());

	SourceTree *sources = ui->sources;
	sources->GetModel()->Add(item);
	// Making the row current through the view also selects it, which is what the copy action goes
	// by.
	sources->setCurrentIndex(sources->GetModel()->index(0));
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionCopyTransform_triggered"));
	EXPECT_TRUE(window->hasCopiedTransform);
	EXPECT_TRUE(ui->actionPasteTransform->isEnabled());
	// The copy is kept in the window as plain values, and the paste action is enabled along with
	// it.
	EXPECT_EQ(window->copiedTransformInfo.pos.x, 120.0f);
	EXPECT_EQ(window->copiedTransformInfo.pos.y, 45.0f);
	EXPECT_EQ(window->copiedTransformInfo.rot, 90.0f);
	EXPECT_EQ(window->copiedCropInfo.left, 1);
	EXPECT_EQ(window->copiedCropInfo.bottom, 4);

	// The row refers to an item of the scene, so it is taken out before the scene is released.
	sources->GetModel()->Clear();
	vuk_scene_release(scene);
}
