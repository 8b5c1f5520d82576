// The auto-configuration wizard: four pages over one shared state, and on finish the profile
// written from what the tests recommend.
#pragma once

#include "wizards/auto-config-state.hpp"

#include "libvuk/vuk.h"

#include <QWizard>

#include <string>

class AutoConfigStreamPage;
class AutoConfigTestPage;
class ProfileHost;
class WizardHost;

class AutoConfig : public QWizard, public AutoConfigState {
	Q_OBJECT

      public:
	enum PageId { StartPage = 0, VideoPage = 1, StreamPage = 2, TestPage = 3 };

	AutoConfig(QWidget *parent, WizardHost *main);
	~AutoConfig() override;

	void done(int result) override;

	WizardHost *const main;
	AutoConfigStreamPage *const streamPage;

      private:
	AutoConfigTestPage *const testPage;

	void ApplyStreamSettings();
	void ApplyOutputVideoSettings();
	void PrefillStreamPage();
	void DetectHardwareEncoders();
};

// The current profile's saved service settings (the caller releases them) and type; null and an
// empty type when the profile has no readable "service.json".
vuk_data *ReadProfileServiceFile(ProfileHost &main, std::string &type);

// True when entry 0 of the "server" list that "rtmp_common" offers for the service passes the test.
bool FirstServerIsAuto(const char *service, bool prefixOnly);
