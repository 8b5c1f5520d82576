// The settings tests' core, main window with a profile, and dialog.
#include "settings-fixture.hpp"

#include <QCoreApplication>

void SettingsTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	WriteFile(studio_config / "basic/profiles/Test/basic.ini", "[General]\nName=Test\n");
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window = std::make_unique<VUKBasic>();
	ASSERT_TRUE(window->InitBasicConfig());
}

void SettingsTest::TearDown()
{
	dialog.reset();
	Deliver();
	window.reset();
	Deliver();
	MainWindowCoreTest::TearDown();
}

VUKBasicSettings &SettingsTest::OpenDialog()
{
	dialog = std::make_unique<VUKBasicSettings>(window.get());
	dialog->show();
	Deliver();
	return *dialog;
}

void SettingsTest::ClickButton(QDialogButtonBox::StandardButton which)
{
	Frame().buttonBox->button(which)->click();
	Deliver();
}

void SettingsTest::Deliver()
{
	QCoreApplication::sendPostedEvents();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string SettingsTest::ProfileFile() const
{
	return ReadFile(studio_config / "basic/profiles/Test/basic.ini");
}

std::string SettingsTest::UserFile() const
{
	return ReadFile(studio_config / "user.ini");
}
