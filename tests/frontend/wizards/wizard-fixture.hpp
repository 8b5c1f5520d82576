// Wizard tests: the main-window tests' application object and a main window over a started core
// whose service types "rtmp_common" and "rtmp_custom" answer from the test catalogue.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/idle-encoder-type.hpp"
#include "support/frontend/service-catalogue.hpp"
#include "wizards/auto-config.hpp"

#include <memory>
#include <string>
#include <vector>

class WizardTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// A fresh core with the catalogue types and a fresh window, for types that cannot be taken back.
	void RestartCore();
	// Writes the current profile's "service.json" and makes the window know the profile.
	void WriteProfileService(const std::string &json);
	std::unique_ptr<AutoConfig> MakeWizard();

	std::unique_ptr<VUKBasic> window;
};
