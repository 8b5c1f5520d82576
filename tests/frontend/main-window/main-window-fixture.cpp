// The main-window tests' application object, translator, window and core.
#include "main-window-fixture.hpp"

#include "libvuk/vuk.h"

void MainWindowTest::SetUp()
{
	FrontendTest::SetUp();
	StartAppInit();
	translator = std::make_unique<VUKTranslator>();
	app->installTranslator(translator.get());
}

void MainWindowTest::TearDown()
{
	app->removeTranslator(translator.get());
	translator.reset();
	FrontendTest::TearDown();
}

void MainWindowMadeTest::SetUp()
{
	MainWindowTest::SetUp();
	window = std::make_unique<VUKBasic>();
}

void MainWindowMadeTest::TearDown()
{
	window.reset();
	MainWindowTest::TearDown();
}

void MainWindowCoreTest::SetUp()
{
	MainWindowTest::SetUp();
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
}

void MainWindowCoreTest::TearDown()
{
	vuk_shutdown();
	MainWindowTest::TearDown();
}
