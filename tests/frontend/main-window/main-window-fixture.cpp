// The main-window tests' application object and translator.
#include "main-window-fixture.hpp"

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
