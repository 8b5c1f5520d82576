// The wizard's construction from the profile and the machine, and what its finish writes.
#include "wizard-fixture.hpp"

#include "common/locale-string.hpp"
#include "wizards/auto-config-stream-page.hpp"

#include "libvuk/util/platform.h"

#include "ui_AutoConfigStreamPage.h"

#include <QAbstractButton>

#include <memory>

namespace {

// The tests prepare a window, a profile and the service catalogue, build the wizard from them, and
// compare its fields and stream page with what was prepared. The finish tests set the wizard's
// fields directly instead of walking its pages, call done, and read the result from the window's
// service, the profile's config and service.json. Profile, catalogue and encoder changes therefore
// come before MakeWizard, and KeepActiveOutputs before an accepted finish that should succeed.
// Wizards live in locals or inner scopes, so they are gone before the window they were given is
// destroyed.
class AutoConfigWizard : public WizardTest {
      protected:
	// The finish resets the outputs, and this core has no encoder types to make new ones with: the
	// window keeps an active handler, which a reset only updates.
	void KeepActiveOutputs()
	{
		auto handler = std::make_unique<StubOutputHandler>(window.get());
		// Set while the local pointer still owns the handler; the move on the next line leaves it
		// empty.
		handler->recordingActive = true;
		window->outputHandler = std::move(handler);
	}
};

// The reference comes from the wizard's own stream page, so callers keep the wizard alive for as
// long as they read the form.
Ui::AutoConfigStreamPage &StreamForm(AutoConfig &wizard)
{
	return *wizard.streamPage->Form();
}

} // namespace

TEST_F(AutoConfigWizard, HoldsTheWindowsOutputsAndTheBoxSwitchWhileItLives)
{
	// Starting from a known zero, the 1 inside the scope comes from the construction and the 0
	// after it from the destruction.
	window->outputBlockCount = 0;
	{
		auto wizard = MakeWizard();
		EXPECT_EQ(window->outputBlockCount, 1);
		EXPECT_EQ(wizard->windowTitle(), "Auto-Configuration Wizard");
		EXPECT_FALSE(wizard->windowFlags() & Qt::WindowContextHelpButtonHint);
		// The extra parentheses keep the commas of the braced list from splitting the macro's
		// arguments.
		EXPECT_EQ(wizard->pageIds(), (QList<int>{0, 1, 2, 3}));
		EXPECT_EQ(wizard->buttonText(QWizard::FinishButton), "Apply Settings");
		EXPECT_EQ(wizard->buttonText(QWizard::BackButton), "Back");
	}
	EXPECT_EQ(window->outputBlockCount, 0);
	// Never below zero, even when something else took the hold back meanwhile.
	{
		auto wizard = MakeWizard();
		// The constructor raised the count to 1. Zeroing it by hand leaves the destructor nothing
		// to take back, and a plain decrement would then go below zero.
		window->outputBlockCount = 0;
	}
	EXPECT_EQ(window->outputBlockCount, 0);
}

TEST_F(AutoConfigWizard, DetectsAutomaticFirstServers)
{
	auto wizard = MakeWizard();
	EXPECT_TRUE(wizard->twitchAutoServer);
	EXPECT_TRUE(wizard->amazonIvsAutoServer) << "a first entry that only begins with auto counts for it";

	// These edits reach the catalogue that the service callbacks read, so a wizard made afterwards
	// sees them, and SetUp assigns the defaults again for the next test. The value auto-rtmps,
	// which counted for Amazon IVS above, must fail for Twitch here: one is matched by prefix, the
	// other exactly.
	ServiceCatalogue()[0].servers[0].second = "auto-rtmps";
	ServiceCatalogue()[1].servers[0].second = "manual";
	auto other = MakeWizard();
	EXPECT_FALSE(other->twitchAutoServer) << "Twitch needs exactly auto";
	EXPECT_FALSE(other->amazonIvsAutoServer);
}

TEST_F(AutoConfigWizard, PrefillsTheStreamPageFromTheSavedService)
{
	WriteProfileService(
		R"({"type":"rtmp_common","settings":{"service":"YouTube","server":"rtmp://b.test/live","key":"abc"}})");
	auto wizard = MakeWizard();
	Ui::AutoConfigStreamPage &form = StreamForm(*wizard);
	EXPECT_EQ(wizard->serviceName, "YouTube");
	EXPECT_EQ(wizard->serverUrl, "rtmp://b.test/live");
	EXPECT_FALSE(wizard->customService);
	EXPECT_EQ(form.service->currentText(), "YouTube");
	// The saved URL belongs to YouTube's second catalogue entry, so a page that merely kept the
	// first server would show Primary.
	EXPECT_EQ(form.server->currentText(), "Backup");
	EXPECT_EQ(form.key->text(), "abc");
	EXPECT_TRUE(wizard->streamPage->isComplete());
}

TEST_F(AutoConfigWizard, AddsAnUnknownSavedServiceOnTopAndKeepsTheFirstServer)
{
	WriteProfileService(R"({"settings":{"service":"Elsewhere","server":"rtmp://nowhere"}})");
	auto wizard = MakeWizard();
	Ui::AutoConfigStreamPage &form = StreamForm(*wizard);
	EXPECT_EQ(form.service->itemText(0), "Elsewhere");
	EXPECT_EQ(form.service->currentIndex(), 0);
	// No catalogue entry is called Elsewhere. The fixture's ServiceModified clears the server list
	// before it looks the service up, so an unknown name leaves the list empty.
	EXPECT_EQ(form.server->count(), 0);
}

TEST_F(AutoConfigWizard, ACustomSavedServiceSelectsTheCustomEntry)
{
	WriteProfileService(R"({"type":"rtmp_custom","settings":{"server":"rtmp://mine.test/app","key":"k"}})");
	auto wizard = MakeWizard();
	Ui::AutoConfigStreamPage &form = StreamForm(*wizard);
	// The choice is kept in two places that must agree: the wizard's own flag and the entry
	// selected on the page.
	EXPECT_TRUE(wizard->customService);
	EXPECT_TRUE(wizard->streamPage->CustomServiceSelected());
	EXPECT_EQ(form.customServer->text(), "rtmp://mine.test/app");
}

TEST_F(AutoConfigWizard, WithoutHardwareEncodersThePreferenceGoesAndMultitrackStartsOff)
{
	// RestartCore registers service types and no encoders, so the wizard finds no hardware encoder
	// in this core.
	auto wizard = MakeWizard();
	Ui::AutoConfigStreamPage &form = StreamForm(*wizard);
	EXPECT_FALSE(wizard->hasHardwareEncoder);
	EXPECT_EQ(form.preferHardware, nullptr);
	// The check box must be gone from the page itself as well. Were just the form's pointer
	// cleared, the user would still see a box that nothing reads.
	EXPECT_EQ(wizard->streamPage->findChild<QCheckBox *>("preferHardware"), nullptr);
	EXPECT_FALSE(form.useMultitrackVideo->isChecked());
	EXPECT_FALSE(form.useMultitrackVideo->isEnabled());
}

TEST_F(AutoConfigWizard, HardwareEncodersSetThePreferenceAndMultitrackDefault)
{
	struct Case {
		const char *encoder;
		const char *storedMultitrack; // null: no value of the profile's own
		bool preferred;
		bool multitrack;
	};
	// Part of the expected result depends on the machine running the test. With 8 physical cores
	// the AMF and QSV cases expect the preference unticked, with 4 they expect it ticked; the
	// NVENC case expects it ticked on both.
	const bool fewCores = os_get_physical_cores() <= 4;
	const Case cases[] = {
		{"ffmpeg_nvenc", nullptr, true, true},
		{"h264_texture_amf", "false", fewCores, false},
		{"vuk_qsv11", "true", fewCores, true},
	};
	for (const Case &c : cases) {
		// Registered types stay until the core ends, so each case gets a core of its own.
		RegisterIdleEncoderType(c.encoder, VUK_ENCODER_VIDEO, "h264");
		// A stored value decides the multitrack box: "false" keeps it off in the AMF case although
		// a hardware encoder was found. With nothing stored, the NVENC case expects it on.
		if (c.storedMultitrack)
			config_set_string(window->Config(), "Stream1", "EnableMultitrackVideo", c.storedMultitrack);
		else
			config_remove_value(window->Config(), "Stream1", "EnableMultitrackVideo");
		{
			auto wizard = MakeWizard();
			Ui::AutoConfigStreamPage &form = StreamForm(*wizard);
			EXPECT_TRUE(wizard->hasHardwareEncoder) << c.encoder;
			// One encoder type is registered per core, so exactly one of these three flags may be
			// set in a case. A second one would mean a type left over from the case before.
			EXPECT_EQ(wizard->hasNvenc, std::string(c.encoder) == "ffmpeg_nvenc") << c.encoder;
			EXPECT_EQ(wizard->hasAmf, std::string(c.encoder) == "h264_texture_amf") << c.encoder;
			EXPECT_EQ(wizard->hasQsv, std::string(c.encoder) == "vuk_qsv11") << c.encoder;
			// Fatal on failure, because the next check dereferences the pointer.
			ASSERT_NE(form.preferHardware, nullptr) << c.encoder;
			EXPECT_EQ(form.preferHardware->isChecked(), c.preferred) << c.encoder;
			EXPECT_EQ(form.useMultitrackVideo->isChecked(), c.multitrack) << c.encoder;
		}
		// The wizard's scope has ended by now. That order matters, as RestartCore destroys the
		// window the wizard was built with. It also brings a fresh profile config, so the next
		// case starts without this one's stored value.
		RestartCore();
	}
}

TEST_F(AutoConfigWizard, TheSpinBoxStartsFromTheProfilesBitrate)
{
	// Stored before the wizard is made, since the spin box takes its value during construction.
	config_set_int(window->Config(), "SimpleOutput", "VBitrate", 4321);
	auto wizard = MakeWizard();
	EXPECT_EQ(StreamForm(*wizard).bitrate->value(), 4321);
}

TEST_F(AutoConfigWizard, FinishWritesTheServiceAndTheSettings)
{
	WriteProfileService(R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"auto","key":"old"}})");
	KeepActiveOutputs();
	auto wizard = MakeWizard();
	// The fields differ from the saved Twitch service with its key "old", so values left over from
	// the profile cannot satisfy the checks below.
	wizard->customService = false;
	wizard->serviceName = "YouTube";
	wizard->serverUrl = "rtmp://a.test/live";
	wizard->streamKey = "secret";
	wizard->videoBitrate = 3500;
	wizard->streamEncoderKind = AutoConfig::EncoderKind::X264;
	wizard->recordEncoderKind = AutoConfig::EncoderKind::SameAsStream;
	wizard->outputCX = 1280;
	wizard->outputCY = 720;
	wizard->fpsNum = 30;
	wizard->baseCX = 1920;
	wizard->baseCY = 1080;
	wizard->done(QDialog::Accepted);

	// Asked for after the finish, because done may have put another service into the window. The
	// call returns a counted reference, which the release below gives back.
	vuk_data *settings = vuk_service_get_settings(window->service);
	EXPECT_STREQ(vuk_service_get_id(window->service), "rtmp_common");
	EXPECT_STREQ(vuk_data_get_string(settings, "service"), "YouTube");
	EXPECT_STREQ(vuk_data_get_string(settings, "key"), "secret");
	vuk_data_release(settings);
	// WriteProfileService made Test the current profile, so the finish has to save into that
	// folder. This covers the file on disk, while the checks above cover the service in memory.
	const std::string saved = ReadFile(studio_config / "basic/profiles/Test/service.json");
	EXPECT_NE(saved.find("\"service\":\"YouTube\""), std::string::npos) << saved;
	EXPECT_STREQ(config_get_string(window->Config(), "SimpleOutput", "VBitrate"), "3500");
	EXPECT_STREQ(config_get_string(window->Config(), "Video", "OutputCX"), "1280");
	EXPECT_STREQ(config_get_string(window->Config(), "Video", "FPSCommon"), "30");
}

TEST_F(AutoConfigWizard, FinishForACustomServerNamesNoService)
{
	WriteProfileService(R"({"type":"rtmp_common","settings":{"service":"Twitch"}})");
	KeepActiveOutputs();
	auto wizard = MakeWizard();
	wizard->customService = true;
	// A service name is present on purpose of the check below: with customService set it must not
	// reach the saved settings.
	wizard->serviceName = "Custom...";
	wizard->serverUrl = "rtmp://mine.test/app";
	wizard->done(QDialog::Accepted);
	vuk_data *settings = vuk_service_get_settings(window->service);
	EXPECT_STREQ(vuk_service_get_id(window->service), "rtmp_custom");
	// Asks whether the key was set at all; comparing strings could not tell a missing name from an
	// empty one.
	EXPECT_FALSE(vuk_data_has_user_value(settings, "service"));
	EXPECT_STREQ(vuk_data_get_string(settings, "server"), "rtmp://mine.test/app");
	vuk_data_release(settings);
}

TEST_F(AutoConfigWizard, RecordingAndCancelLeaveTheStreamSettingsAlone)
{
	WriteProfileService(R"({"type":"rtmp_common","settings":{"service":"Twitch"}})");
	config_set_int(window->Config(), "SimpleOutput", "VBitrate", 1111);
	KeepActiveOutputs();
	const vuk_service *const service = window->service.Get();
	{
		auto wizard = MakeWizard();
		wizard->wizardUse = AutoConfig::WizardUse::Recording;
		// Differs from the stored 1111, so a bitrate written by mistake would show.
		wizard->videoBitrate = 9999;
		wizard->done(QDialog::Accepted);
	}
	EXPECT_STREQ(config_get_string(window->Config(), "SimpleOutput", "VBitrate"), "1111");
	// The accepted finish did run and save: a recording setup still sets the output mode, and
	// leaves the bitrate and the service as they were.
	EXPECT_STREQ(config_get_string(window->Config(), "Output", "Mode"), "Simple");
	EXPECT_EQ(window->service.Get(), service) << "no service of the wizard's";

	// The accepted finish above stored Mode. Without removing it, the check after the cancel would
	// find that value and fail.
	config_remove_value(window->Config(), "Output", "Mode");
	{
		auto wizard = MakeWizard();
		wizard->done(QDialog::Rejected);
	}
	EXPECT_FALSE(config_has_user_value(window->Config(), "Output", "Mode"));
}

// Without the encoder types the profile names, the outputs cannot be made for the new settings: the
// user is told, rather than the wizard's finish ending in an exception.
TEST_F(AutoConfigWizard, AFinishWhoseOutputsCannotBeMadeSaysSo)
{
	{
		// KeepActiveOutputs is not called here, so the window has no active handler to update and
		// the finish must make new outputs, which fails.
		auto wizard = MakeWizard();
		wizard->wizardUse = AutoConfig::WizardUse::Recording;
		EXPECT_NO_THROW(wizard->done(QDialog::Accepted));
	}
	// Fatal on failure, because the checks below read the first box.
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Output.ResetFailed.Title"));
	// Which encoder is missing first depends on the types earlier tests of this process registered.
	const QString text = dialogs->boxes[0].text;
	EXPECT_TRUE(text.startsWith(LocaleString("Output.ResetFailed.Text") + "\n\nFailed to create "));
	EXPECT_TRUE(text.endsWith(" streaming encoder (simple output)")) << text.toStdString();
	// The failed reset must leave no half-made handler in the window.
	EXPECT_EQ(window->outputHandler, nullptr);
}
