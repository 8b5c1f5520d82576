// The wizard tests' core, catalogue service types and main window.
#include "wizard-fixture.hpp"

#include "libvuk/vuk.h"

void WizardTest::SetUp()
{
	MainWindowTest::SetUp();
	ResetServiceCatalogue();
	RestartCore();
}

void WizardTest::RestartCore()
{
	window.reset();
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	RegisterCatalogueServiceTypes();
	window = std::make_unique<VUKBasic>();
	config_t *profile = nullptr;
	ASSERT_EQ(config_open_string(&profile, ""), 0);
	window->profileConfig.reset(profile);
}

void WizardTest::TearDown()
{
	window.reset();
	vuk_shutdown();
	MainWindowTest::TearDown();
}

void WizardTest::WriteProfileService(const std::string &json)
{
	const std::filesystem::path folder = studio_config / "basic/profiles/Test";
	WriteFile(folder / "service.json", json);
	config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
	window->profiles["Test"] = VUKProfile{"Test", "Test", folder, folder / "basic.ini"};
}

std::unique_ptr<AutoConfig> WizardTest::MakeWizard()
{
	return std::make_unique<AutoConfig>(window.get(), window.get());
}
