// The status tests' output type, callback table and window.
#include "status-fixture.hpp"

#include "main-window/outputs/vuk-basic-status-bar.hpp"

#include "ui_VUKBasic.h"

#include <QIcon>

void StatusWindowTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	RegisterStatusOutputType();
	window = std::make_unique<VUKBasic>();
	outputs = std::make_unique<StatusOutputsAPI>(window.get());
	vuk_frontend_set_callbacks_internal(outputs.get());
	// The bar took its icons from the application's theme; the tests' table answers a light one.
	window->Form()->statusbar->UpdateIcons();
}

void StatusWindowTest::TearDown()
{
	vuk_frontend_set_callbacks_internal(window->api);
	window.reset();
	outputs.reset();
	for (vuk_output *output : made) {
		SetOutputActive(output, false);
		vuk_output_release(output);
	}
	MainWindowCoreTest::TearDown();
}

vuk_output *StatusWindowTest::MakeOutput(const char *name)
{
	vuk_output *output = vuk_output_create("status_test_output", name, nullptr, nullptr);
	made.push_back(output);
	return output;
}

void StatusWindowTest::SendEvent(vuk_frontend_event event)
{
	// Events wait while the window loads; the tests' window never does.
	window->disableSaving = 0;
	outputs->on_event(event);
}

bool ShowsIcon(const QLabel *label, const QString &path)
{
	return label->pixmap().toImage() == QIcon(path).pixmap(16, 16).toImage();
}
