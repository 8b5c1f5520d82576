// Wizard tests: the main-window tests' application object and a main window over a started core
// whose service types "rtmp_common" and "rtmp_custom" answer from a catalogue the test sets.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/idle-encoder-type.hpp"
#include "wizards/auto-config.hpp"

#include <memory>
#include <string>
#include <vector>

// One service that the test "rtmp_common" knows.
struct CatalogueService {
	std::string name;
	bool common = true;                                       // listed without "show all"
	std::vector<std::pair<std::string, std::string>> servers; // name, address
	std::string moreInfoLink;
	std::string streamKeyLink;
	std::string multitrackName;
	std::string multitrackConfigUrl; // the go-live address the service names, or none
	int bitrateLimit = 0;            // 0: none
	int maxFps = 0;
	std::vector<std::pair<int, int>> resolutions;
};

// Twitch (first server "auto"), Amazon IVS (first server "auto-rtmps"), YouTube (two servers,
// links, a 6000 kbit/s limit) and, under "show all" only, Zeta and dacast.
std::vector<CatalogueService> &ServiceCatalogue();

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
