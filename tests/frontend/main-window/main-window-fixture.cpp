// The main-window tests' application object, translator, window, core and scene rows.
#include "main-window-fixture.hpp"

#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QListWidgetItem>

void MainWindowTest::SetUp()
{
	FrontendTest::SetUp();
	StartAppInit();
	translator = std::make_unique<VUKTranslator>();
	app->installTranslator(translator.get());
}

void MainWindowTest::TearDown()
{
	// Installing a translator does not hand it over to the application, so it is taken out while
	// the application still exists and only then deleted.
	app->removeTranslator(translator.get());
	translator.reset();
	FrontendTest::TearDown();
}

// The file and the profile name must be in place before InitBasicConfig reads them. A failed
// ASSERT_TRUE leaves this helper only; the calling test runs on.
void MainWindowTest::GiveTestProfile(VUKBasic &window)
{
	WriteFile(studio_config / "basic/profiles/Test/basic.ini", "[General]\nName=Test\n");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	ASSERT_TRUE(window.InitBasicConfig());
}

void MainWindowMadeTest::SetUp()
{
	MainWindowTest::SetUp();
	window = std::make_unique<VUKBasic>();
}

void MainWindowMadeTest::TearDown()
{
	// The window goes first, while the translator and the application it was made under are still
	// there.
	window.reset();
	MainWindowTest::TearDown();
}

void MainWindowCoreTest::SetUp()
{
	MainWindowTest::SetUp();
	// A core that is already running is shut down, so that the startup below begins a fresh one.
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
}

void MainWindowCoreTest::TearDown()
{
	vuk_shutdown();
	MainWindowTest::TearDown();
}

vuk_scene *AddSceneRow(VUKBasic &window, const char *name, int row)
{
	vuk_scene *scene = vuk_scene_create(name);
	auto *item = new QListWidgetItem(QString::fromUtf8(name));
	item->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scene)));
	QListWidget *scenes = window.Form()->scenes;
	// The default row of -1 appends, while 0 puts the scene first. The list widget owns the item
	// from here on.
	scenes->insertItem(row < 0 ? scenes->count() : row, item);
	return scene;
}
