// The Stream page: its service and server lists, the protocol of a custom server, the load and save
// of the main window's service, the service's limits on the Video page and multitrack video.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "common/url-push-button.hpp"
#include "common/core-refs.hpp"
#include "settings/service-codecs.hpp"
#include "support/frontend/idle-encoder-type.hpp"
#include "support/frontend/service-catalogue.hpp"
#include "support/frontend/scripted-dialog-provider.hpp"
#include "support/frontend/whip-service-type.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>

#include <sys/stat.h>

namespace {

// A stream output type that speaks the protocols given and takes only the codecs given.
void RegisterStreamOutputType(const char *id, const char *protocols, const char *video, const char *audio)
{
	// Zeroed first, so callbacks that are not set stay null. The strings are stored as the
	// pointers given; the callers here pass literals, which last for the whole run.
	vuk_output_info info = {};
	info.id = id;
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	info.get_name = [](void *) { return "Stream"; };
	// The output itself serves as the instance data, so nothing is allocated and destroy has
	// nothing to free.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	info.destroy = [](void *) {};
	// Starting is refused every time: the type exists for its protocols and codecs, and no test
	// can begin a stream with it by accident.
	info.start = [](void *) { return false; };
	info.stop = [](void *, uint64_t) {};
	info.encoded_packet = [](void *, vuk_encoder_packet *) {};
	info.protocols = protocols;
	info.supported_video_codecs = video;
	info.supported_audio_codecs = audio;
	vuk_register_output(&info);
}

// A running output: the window then updates it instead of making new outputs, and counts that.
class CountingOutputHandler final : public StubOutputHandler {
      public:
	explicit CountingOutputHandler(VUKBasic *main) : StubOutputHandler(main) { streamingActive = true; }
	// Counts the call without passing it on to the base class, so no outputs are made.
	void Update() override { updates++; }

	int updates = 0;
};

// Starts each test from a fresh service catalogue, so a test may change entries through
// ServiceCatalogue() without affecting the next one. Stored services and profile values are set
// before OpenDialog, which loads them.
class StreamPage : public SettingsTest {
      protected:
	void SetUp() override
	{
		SettingsTest::SetUp();
		ResetServiceCatalogue();
		RegisterCatalogueServiceTypes();
	}

	// Makes the profile's service, as a previous save would have.
	void StoreService(const std::string &json)
	{
		WriteFile(studio_config / "basic/profiles/Test/service.json", json);
		ASSERT_TRUE(window->InitService());
	}

	// The window takes ownership of the handler, so the reference returned holds only as long as
	// the window keeps this one. Tests call it before OpenDialog so that the page loads with an
	// active output.
	CountingOutputHandler &RunningOutputs()
	{
		auto *handler = new CountingOutputHandler(window.get());
		window->outputHandler.reset(handler);
		return *handler;
	}

	// Picks an entry as the user would and then lets pending events run, so that questions about
	// limits or codecs have been asked by the time this returns. Answers must therefore be
	// scripted beforehand. The match is exact, because a looser one could pick a longer name.
	void Choose(const QString &text)
	{
		const int index = StreamUi().service->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
		ASSERT_NE(index, -1) << text.toStdString();
		StreamUi().service->setCurrentIndex(index);
		Deliver();
	}

	QStringList Items(const QComboBox *box) const
	{
		QStringList items;
		for (int i = 0; i < box->count(); i++)
			items << box->itemText(i);
		return items;
	}

	// A video size that every service of the catalogue accepts, so choosing one asks nothing.
	void UseSizesWithinTheLimits()
	{
		for (const char *key : {"BaseCX", "OutputCX"})
			config_set_uint(Profile(), "Video", key, 1280);
		for (const char *key : {"BaseCY", "OutputCY"})
			config_set_uint(Profile(), "Video", key, 720);
	}

	// Reads from the window's live service, not from the file. The text is copied into a
	// std::string because the settings are released on return, and a null value becomes an empty
	// string.
	std::string SavedSetting(const char *name)
	{
		VUKDataAutoRelease settings = vuk_service_get_settings(window->GetService());
		const char *value = vuk_data_get_string(settings, name);
		return value ? value : "";
	}
	// Tells a setting that was stored from one that is absent; SavedSetting may return an empty
	// string for either.
	bool SavedHas(const char *name)
	{
		VUKDataAutoRelease settings = vuk_service_get_settings(window->GetService());
		return vuk_data_has_user_value(settings, name);
	}
};

TEST_F(StreamPage, ListsCustomFirstThenCommonServicesThenShowAll)
{
	OpenDialog();
	// The short list keeps the order of the catalogue and leaves out dacast and Zeta, which the
	// next test finds after asking for everything.
	const QStringList expected = {LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"), "Twitch",
				      "Amazon IVS", "YouTube",
				      LocaleString("Basic.AutoConfig.StreamPage.Service.ShowAll")};
	EXPECT_EQ(Items(StreamUi().service), expected);
}

TEST_F(StreamPage, ShowAllReloadsTheFullListSortedAndKeepsTheService)
{
	StoreService(R"({"type":"rtmp_common","settings":{"service":"YouTube","server":"rtmp://a.test/live"}})");
	OpenDialog();
	QComboBox *services = StreamUi().service;
	// The last entry is an action and not a service: choosing it loads the full list.
	services->setCurrentIndex(services->count() - 1);
	Deliver();
	// Sorting ignores case: dacast stands between Amazon IVS and Twitch, whereas plain byte order
	// would put it after Zeta. The custom entry stays on top and the Show All entry is gone.
	const QStringList expected = {LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"),
				      "Amazon IVS",
				      "dacast",
				      "Twitch",
				      "YouTube",
				      "Zeta"};
	EXPECT_EQ(Items(services), expected);
	EXPECT_EQ(services->currentText(), "YouTube");
}

// The stand-in "rtmp_common" lists no services, so entry 1 is "Show All..." or another service type;
// a fresh profile's unnamed common service then opens on the custom entry.
TEST_F(StreamPage, AFreshProfileWithoutListedServicesOpensOnTheCustomEntry)
{
	ServiceCatalogue().clear();
	const QString custom = LocaleString("Basic.AutoConfig.StreamPage.Service.Custom");
	// The plain case must come first, because the types registered in the second pass stay
	// registered.
	for (const bool withWhip : {false, true}) {
		if (withWhip) {
			RegisterWhipServiceType();
			RegisterStreamOutputType("whip_output", "WHIP", nullptr, nullptr);
		}
		// Drops the custom service saved by the previous pass, so both passes begin as a fresh
		// profile.
		window->service = nullptr;
		OpenDialog();
		EXPECT_EQ(StreamUi().service->currentText(), custom) << "with WHIP: " << withWhip;
		VUKBasicSettingsTestAccess::SaveStream1(*dialog);
		EXPECT_EQ(std::string(vuk_service_get_type(window->GetService())), "rtmp_custom");
		EXPECT_FALSE(SavedHas("service"));
		dialog.reset();
		Deliver();
	}
}

TEST_F(StreamPage, TheShowAllEntryIsNeverSavedAsAService)
{
	OpenDialog();
	QComboBox *services = StreamUi().service;
	{
		// As if the full list had not been loaded when the entry became current.
		const QSignalBlocker blocker(services);
		// With signals blocked the page does not react, and the entry stays current as if it were
		// a service.
		services->setCurrentIndex(services->count() - 1);
	}
	ASSERT_EQ(services->currentText(), LocaleString("Basic.AutoConfig.StreamPage.Service.ShowAll"));
	VUKBasicSettingsTestAccess::SaveStream1(*dialog);
	EXPECT_EQ(std::string(vuk_service_get_type(window->GetService())), "rtmp_common");
	EXPECT_FALSE(SavedHas("service"));
	// The settings could lack the name while the file still held the entry's text, so the file is
	// searched as well.
	EXPECT_EQ(ReadFile(studio_config / "basic/profiles/Test/service.json").find("Show All"), std::string::npos);
}

// Pairs a typed address with the protocol the page should derive from it.
struct ProtocolCase {
	const char *url;
	const char *protocol;
};

TEST_F(StreamPage, CustomServerProtocolFollowsTheScheme)
{
	// No output type registers RTMPS here, so an rtmps address is sent as RTMP.
	const ProtocolCase cases[] = {
		{"", "RTMP"},
		{"rtmp://host/app", "RTMP"},
		{"rtmps://host/app", "RTMP"},
		{"srt://host:9000", "SRT"},
		{"SRT://host:9000", "RTMP"},
		{"rist://host:9000", "RIST"},
	};
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	for (const ProtocolCase &c : cases) {
		StreamUi().customServer->setText(c.url);
		Deliver();
		EXPECT_EQ(VUKBasicSettingsTestAccess::Protocol(*dialog), c.protocol) << c.url;
	}
}

TEST_F(StreamPage, RtmpsAddressesUseRtmpsOnceAnOutputSpeaksIt)
{
	// The protocols form one list separated by semicolons. With RTMPS in it, the same address that
	// fell back to RTMP in the previous test keeps its own protocol.
	RegisterStreamOutputType("rtmps_output", "RTMP;RTMPS", "h264", "aac");
	// The profile's default encoders, so that the output type's codecs accept them.
	RegisterIdleEncoderType("vuk_x264", VUK_ENCODER_VIDEO, "h264", "x264");
	RegisterIdleEncoderType("ffmpeg_aac", VUK_ENCODER_AUDIO, "aac", "FFmpeg AAC");
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	StreamUi().customServer->setText("rtmps://host/app");
	EXPECT_EQ(VUKBasicSettingsTestAccess::Protocol(*dialog), "RTMPS");
}

TEST_F(StreamPage, ServerListOffersTheCustomServerEntryForTwitchOnlyAmongListed)
{
	OpenDialog();
	Choose("Twitch");
	// The last entry is recognised by its data, the placeholder id, and not by its text, which may
	// change with the language.
	EXPECT_EQ(StreamUi().server->itemData(StreamUi().server->count() - 1),
		  QVariant(VUKBasicSettings::PlaceholderServiceUuid()));
	Choose("YouTube");
	EXPECT_EQ(Items(StreamUi().server), QStringList({"Primary", "Backup"}));
}

TEST_F(StreamPage, LoadsAStoredPlaceholderServerWithItsAddress)
{
	StoreService(R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"rtmp://mine.test/app",)"
		     R"("using_custom_server":true,"key":"secret"}})");
	OpenDialog();
	EXPECT_EQ(StreamUi().service->currentText(), "Twitch");
	// The stored address is not one of Twitch's listed servers. The using_custom_server flag makes
	// the list select the placeholder, and the address goes into the separate field.
	EXPECT_EQ(StreamUi().server->currentData(), QVariant(VUKBasicSettings::PlaceholderServiceUuid()));
	EXPECT_EQ(StreamUi().serviceCustomServer->text(), "rtmp://mine.test/app");
	EXPECT_EQ(StreamUi().key->text(), "secret");
	// Filling the fields from the profile must leave the page unchanged, or Apply would light up
	// on opening.
	EXPECT_FALSE(VUKBasicSettingsTestAccess::AnyChanged(*dialog));
}

TEST_F(StreamPage, KeepsAStoredServiceAndServerTheListsDoNotKnow)
{
	StoreService(R"({"type":"rtmp_common","settings":{"service":"Gone","server":"rtmp://gone.test"}})");
	OpenDialog();
	// The unknown service is inserted right after the custom entry and its server at the top of
	// the server list, so opening and saving the dialog does not replace them by something else.
	EXPECT_EQ(StreamUi().service->currentIndex(), 1);
	EXPECT_EQ(StreamUi().service->currentText(), "Gone");
	EXPECT_EQ(StreamUi().server->currentIndex(), 0);
	EXPECT_EQ(StreamUi().server->currentData().toString(), "rtmp://gone.test");
}

TEST_F(StreamPage, SavesACommonServiceWithTheChosenServerAndAPrivateFile)
{
	StoreService(R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"rtmp://mine.test",)"
		     R"("using_custom_server":true}})");
	OpenDialog();
	// Entry 2 is a listed server, whose address is checked below. Choosing it ends the use of a
	// custom address, so the stored flag has to disappear and not just turn false.
	StreamUi().server->setCurrentIndex(2);
	StreamUi().key->setText("live_key");
	ClickButton(QDialogButtonBox::Apply);

	EXPECT_EQ(std::string(vuk_service_get_type(window->GetService())), "rtmp_common");
	EXPECT_EQ(SavedSetting("service"), "Twitch");
	EXPECT_EQ(SavedSetting("server"), "rtmp://ber.test");
	EXPECT_EQ(SavedSetting("key"), "live_key");
	EXPECT_FALSE(SavedHas("using_custom_server"));

	struct stat info = {};
	ASSERT_EQ(stat((studio_config / "basic/profiles/Test/service.json").c_str(), &info), 0);
	// The file holds the stream key, so only its owner may read and write it. The mask drops the
	// file type bits that st_mode also carries.
	EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StreamPage, SavesThePlaceholderWithTheUntrimmedAddress)
{
	OpenDialog();
	Choose("Twitch");
	StreamUi().server->setCurrentIndex(StreamUi().server->count() - 1);
	StreamUi().serviceCustomServer->setText(" rtmp://own.test ");
	ClickButton(QDialogButtonBox::Apply);
	// The spaces around the address survive here, unlike in the custom server's field, where the
	// next test expects them to be trimmed.
	EXPECT_EQ(SavedSetting("server"), " rtmp://own.test ");
	VUKDataAutoRelease settings = vuk_service_get_settings(window->GetService());
	EXPECT_TRUE(vuk_data_get_bool(settings, "using_custom_server"));
}

TEST_F(StreamPage, SavesACustomServerWithCredentialsOnlyWhenAuthenticating)
{
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	StreamUi().customServer->setText("  rtmp://custom.test/app  ");
	StreamUi().authUsername->setText("user");
	StreamUi().authPw->setText("pass");
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(std::string(vuk_service_get_type(window->GetService())), "rtmp_custom");
	EXPECT_EQ(SavedSetting("server"), "rtmp://custom.test/app");
	// The name and password were typed, but they are left out until authentication is switched on.
	// The second Apply in the same dialog then saves the very same texts.
	EXPECT_FALSE(SavedHas("username"));
	EXPECT_FALSE(SavedHas("service"));

	StreamUi().useAuth->setChecked(true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(SavedSetting("username"), "user");
	EXPECT_EQ(SavedSetting("password"), "pass");
}

TEST_F(StreamPage, CustomEntryShowsHelpIconsAndNoKeyLink)
{
	OpenDialog();
	Choose("YouTube");
	EXPECT_EQ(StreamUi().streamKeyLabel->text(), LocaleString("Basic.AutoConfig.StreamPage.StreamKey"));
	EXPECT_FALSE(StreamUi().getStreamKeyButton->isHidden());
	EXPECT_FALSE(StreamUi().moreInfoButton->isHidden());

	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	// Labels with a help icon are rich text, so the opening html tag tells them from the plain
	// label checked above.
	for (const QLabel *label : {StreamUi().streamKeyLabel, StreamUi().authUsernameLabel, StreamUi().authPwLabel})
		EXPECT_TRUE(label->text().startsWith("<html>")) << label->objectName().toStdString();
	EXPECT_EQ(StreamUi().streamKeyLabel->toolTip(), LocaleString("Basic.AutoConfig.StreamPage.StreamKey.ToolTip"));
	EXPECT_TRUE(StreamUi().getStreamKeyButton->isHidden());
	EXPECT_TRUE(StreamUi().moreInfoButton->isHidden());

	Choose("Twitch");
	// Going back to a listed service has to clear the tooltip as well, or the custom server's help
	// would linger on the label.
	EXPECT_EQ(StreamUi().streamKeyLabel->toolTip(), QString());
}

TEST_F(StreamPage, ShowButtonsUnmaskTheirFields)
{
	OpenDialog();
	EXPECT_EQ(StreamUi().key->echoMode(), QLineEdit::Password);
	// The button is a toggle: the first click shows the key and changes its own text, the second
	// masks the key again.
	StreamUi().show->click();
	EXPECT_EQ(StreamUi().key->echoMode(), QLineEdit::Normal);
	EXPECT_EQ(StreamUi().show->text(), LocaleString("Hide"));
	StreamUi().show->click();
	EXPECT_EQ(StreamUi().key->echoMode(), QLineEdit::Password);
	StreamUi().authPwShow->click();
	EXPECT_EQ(StreamUi().authPw->echoMode(), QLineEdit::Normal);
}

TEST_F(StreamPage, RecommendationsListOnlyTheLimitsTheServiceReports)
{
	// Entry 2 of the catalogue is YouTube. It gains an audio limit here, and the label must show
	// it ahead of the resolution and frame rate limits; no line appears for a video bitrate, which
	// it does not report.
	ServiceCatalogue()[2].maxAudioBitrate = 160;
	OpenDialog();
	Choose("YouTube");
	EXPECT_EQ(StreamUi().enforceSettingsLabel->text(),
		  LocaleString("Basic.Settings.Stream.Recommended.MaxAudioBitrate").arg(160) + "<br>" +
			  LocaleString("Basic.Settings.Stream.Recommended.MaxResolution").arg("1920x1080") + "<br>" +
			  LocaleString("Basic.Settings.Stream.Recommended.MaxFPS").arg(30));
	Choose("Twitch");
	EXPECT_EQ(StreamUi().enforceSettingsLabel->text(), QString());
}

TEST_F(StreamPage, RefusingTheLimitsTakesTheServiceChangeBack)
{
	// 1366x768 is not among the sizes YouTube accepts, so choosing that service has to raise the
	// question.
	config_set_uint(Profile(), "Video", "OutputCX", 1366);
	config_set_uint(Profile(), "Video", "OutputCY", 768);
	OpenDialog();
	Choose("Twitch");
	// Remembered as the position to return to after the refusal. Twitch has no limits, so this
	// first choice uses up no answer.
	const int twitch = StreamUi().service->currentIndex();
	dialogs->answers.push_back(QMessageBox::No);
	Choose("YouTube");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// The question proposes 1280x720 in place of 1366x768, from the accepted sizes 1920x1080,
	// 1280x720 and 854x480.
	EXPECT_TRUE(dialogs->boxes[0].text.contains(
		LocaleString("Basic.Settings.Output.Warn.EnforceResolutionFPS.Resolution").arg("1280x720")));
	EXPECT_EQ(StreamUi().service->currentIndex(), twitch);
	EXPECT_TRUE(Video().outputResolution->isEditable());
}

TEST_F(StreamPage, AcceptingTheLimitsRestrictsTheVideoPage)
{
	config_set_uint(Profile(), "Video", "OutputCX", 1366);
	config_set_uint(Profile(), "Video", "OutputCY", 768);
	OpenDialog();
	dialogs->answers.push_back(QMessageBox::Yes);
	Choose("YouTube");
	// A limited service allows only its own sizes, so the box no longer takes typed text.
	EXPECT_FALSE(Video().outputResolution->isEditable());
	EXPECT_EQ(Items(Video().outputResolution), QStringList({"1920x1080", "1280x720", "854x480"}));
	EXPECT_EQ(Video().outputResolution->currentText(), "1280x720");
	EXPECT_TRUE(VUKBasicSettingsTestAccess::VideoChanged(*dialog));

	// A service without limits gives the editable list back.
	Choose("Twitch");
	EXPECT_TRUE(Video().outputResolution->isEditable());
	// The size is not set back to 1366x768: once accepted, the smaller size stays, although the
	// limit is gone.
	EXPECT_EQ(Video().outputResolution->currentText(), "1280x720");
}

TEST_F(StreamPage, MultitrackVideoIsOfferedForRtmpCustomServersAndSupportingServices)
{
	// Entry 0 is Twitch. A configuration address is what makes a listed service support multitrack
	// video; YouTube has none and hides the group below.
	ServiceCatalogue()[0].multitrackConfigurationUrl = "http://127.0.0.1:9/config";
	OpenDialog();
	QGroupBox *group = StreamUi().multitrackVideoGroupBox;
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	StreamUi().customServer->setText("rtmp://custom.test");
	EXPECT_FALSE(group->isHidden());
	EXPECT_EQ(StreamUi().multitrackVideoInfo->text().toStdString(),
		  "Multitrack Video automatically optimizes your settings to encode and send multiple video qualities "
		  "to your custom server. Selecting this option will send your custom server information about your "
		  "computer and software setup.");
	// The group follows the protocol as the address is typed: offered for rtmp, hidden for srt.
	StreamUi().customServer->setText("srt://custom.test:9000");
	EXPECT_TRUE(group->isHidden());

	Choose("Twitch");
	EXPECT_FALSE(group->isHidden());
	EXPECT_EQ(StreamUi().enableMultitrackVideo->text(),
		  LocaleString("Basic.Settings.Stream.EnableMultitrackVideo").arg("Multi Stream"));
	StreamUi().enableMultitrackVideo->setChecked(true);
	Choose("YouTube");
	EXPECT_TRUE(group->isHidden());
	// Hiding the group also clears its box, so a choice made for Twitch does not carry over unseen
	// to YouTube.
	EXPECT_FALSE(StreamUi().enableMultitrackVideo->isChecked());
}

TEST_F(StreamPage, SavingAServiceWithoutMultitrackRemovesTheStoredChoice)
{
	// Stored as true before the dialog opens, so that the save has a value to remove. Amazon IVS
	// offers no multitrack video in this catalogue.
	config_set_bool(Profile(), "Stream1", "EnableMultitrackVideo", true);
	const CountingOutputHandler &outputs = RunningOutputs();
	OpenDialog();
	Choose("Amazon IVS");
	ClickButton(QDialogButtonBox::Apply);
	// Checks that the value is gone from the profile; reading it back as false would not tell a
	// removed value from a stored false.
	EXPECT_FALSE(config_has_user_value(Profile(), "Stream1", "EnableMultitrackVideo"));
	// The Output page's save recreates them too when its own widgets changed.
	EXPECT_GE(outputs.updates, 1) << "the outputs are recreated";
}

TEST_F(StreamPage, SavesTheMultitrackOverrideAsJsonAndTheLayerCount)
{
	RunningOutputs();
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	StreamUi().customServer->setText("rtmp://custom.test");
	StreamUi().multitrackVideoConfigOverride->setPlainText("{\"a\": 1}");
	StreamUi().whipSimulcastTotalLayers->setValue(3);
	ClickButton(QDialogButtonBox::Apply);
	// The profile holds the override as a JSON object with the typed text under "text". It is
	// parsed here, which returns the quotes and braces of the text as they were typed.
	VUKDataAutoRelease stored =
		vuk_data_create_from_json(config_get_string(Profile(), "Stream1", "MultitrackVideoConfigOverride"));
	ASSERT_TRUE(stored);
	EXPECT_STREQ(vuk_data_get_string(stored, "text"), "{\"a\": 1}");
	EXPECT_EQ(config_get_int(Profile(), "Stream1", "WHIPSimulcastTotalLayers"), 3);
}

TEST_F(StreamPage, OnlyAChangedLayerCountOrMultitrackChoiceRemakesTheOutputs)
{
	const CountingOutputHandler &outputs = RunningOutputs();
	OpenDialog();
	StreamUi().key->setText("new key");
	ClickButton(QDialogButtonBox::Apply);
	// A new key alone must leave the outputs as they are; the layer count below is the change that
	// calls for new ones, exactly once.
	EXPECT_EQ(outputs.updates, 0);

	StreamUi().whipSimulcastTotalLayers->setValue(2);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(outputs.updates, 1);
}

TEST_F(StreamPage, RunningOutputsDisableTheMultitrackGroupButKeepItsValues)
{
	// Both the stored choice and the active output have to be there before the dialog opens. The
	// group is then locked, but it still shows what the profile says.
	config_set_bool(Profile(), "Stream1", "EnableMultitrackVideo", true);
	RunningOutputs();
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	StreamUi().customServer->setText("rtmp://custom.test");
	EXPECT_FALSE(StreamUi().multitrackVideoGroupBox->isHidden());
	EXPECT_FALSE(StreamUi().enableMultitrackVideo->isEnabled());
	EXPECT_FALSE(StreamUi().multitrackVideoMaximumVideoTracksAuto->isEnabled());
	EXPECT_TRUE(StreamUi().enableMultitrackVideo->isChecked());
}

TEST_F(StreamPage, PageIsHookedForChangeTracking)
{
	OpenDialog();
	EXPECT_FALSE(VUKBasicSettingsTestAccess::Stream1Changed(*dialog));
	StreamUi().key->setText("typed");
	EXPECT_TRUE(VUKBasicSettingsTestAccess::Stream1Changed(*dialog));
	// The change is recorded twice: for the page, so that it gets saved, and on the widget itself.
	EXPECT_TRUE(WidgetChanged(StreamUi().key));
	EXPECT_TRUE(ApplyButton()->isEnabled());
}

TEST_F(StreamPage, FormStartsOnTheAccountPageWithTheFieldsRanges)
{
	// The dialog is made directly and not through OpenDialog, since this test looks at the form's
	// ranges and texts.
	dialog = std::make_unique<VUKBasicSettings>(window.get());
	Ui::VUKBasicSettingsStream &s = StreamUi();
	EXPECT_EQ(s.multitrackVideoMaximumAggregateBitrate->maximum(), 1000000);
	EXPECT_EQ(s.multitrackVideoMaximumAggregateBitrate->singleStep(), 50);
	EXPECT_EQ(s.multitrackVideoMaximumAggregateBitrate->suffix(), " Kbps");
	EXPECT_EQ(s.multitrackVideoMaximumVideoTracks->maximum(), 100);
	// The spin box clamps: 9 lies above the range and becomes 4, which shows the maximum.
	s.whipSimulcastTotalLayers->setValue(9);
	EXPECT_EQ(s.whipSimulcastTotalLayers->value(), 4);
	EXPECT_EQ(s.service->maxVisibleItems(), 20);
	EXPECT_EQ(dialog->findChild<QWidget *>("streamPage"),
		  Frame().settingsPages->widget(VUKBasicSettings::StreamPage));
}

// A service that takes only H.264 and AAC against advanced-mode encoders of other codecs.
class StreamCodecs : public StreamPage {
      protected:
	// Everything is registered and stored before a test opens the dialog. The profile streams HEVC
	// with AAC audio, so by default only the video encoder clashes with Amazon IVS, entry 1 of the
	// catalogue.
	void SetUp() override
	{
		StreamPage::SetUp();
		RegisterIdleEncoderType("vuk_nvenc_hevc_tex", VUK_ENCODER_VIDEO, "hevc", "NVENC HEVC");
		// The H.264 encoder of the same vendor must exist as well, because the question offers it
		// as the replacement for the HEVC one.
		RegisterIdleEncoderType("vuk_nvenc_h264_tex", VUK_ENCODER_VIDEO, "h264", "NVENC H.264");
		RegisterIdleEncoderType("vuk_x264", VUK_ENCODER_VIDEO, "h264", "x264");
		RegisterIdleEncoderType("ffmpeg_aac", VUK_ENCODER_AUDIO, "aac", "FFmpeg AAC");
		RegisterIdleEncoderType("ffmpeg_opus", VUK_ENCODER_AUDIO, "opus", "FFmpeg Opus");
		ServiceCatalogue()[1].videoCodecs = {"h264"};
		ServiceCatalogue()[1].audioCodecs = {"aac"};
		config_set_string(Profile(), "Output", "Mode", "Advanced");
		config_set_string(Profile(), "AdvOut", "Encoder", "vuk_nvenc_hevc_tex");
		config_set_string(Profile(), "AdvOut", "AudioEncoder", "ffmpeg_aac");
	}
};

TEST_F(StreamCodecs, AsksToSwitchAnEncoderTheServiceRefuses)
{
	OpenDialog();
	// Twitch accepts the HEVC encoder without a question, so the one box counted below belongs to
	// Amazon IVS.
	Choose("Twitch");
	dialogs->answers.push_back(QMessageBox::Yes);
	Choose("Amazon IVS");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Title"));
	// The arguments are the service, the encoder it refuses and the one proposed instead.
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Msg")
						  .arg("Amazon IVS", "NVENC HEVC", "NVENC H.264"));
	EXPECT_EQ(StreamUi().service->currentText(), "Amazon IVS");
}

TEST_F(StreamCodecs, NamesBothPairsWhenVideoAndAudioAreRefused)
{
	// Replaces the AAC encoder chosen in SetUp, so that now both encoders are refused.
	config_set_string(Profile(), "AdvOut", "AudioEncoder", "ffmpeg_opus");
	OpenDialog();
	dialogs->answers.push_back(QMessageBox::Yes);
	Choose("Amazon IVS");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// A single box covers both. Its message has five arguments: the service, the two refused
	// encoders, then their two replacements, video before audio each time.
	EXPECT_EQ(dialogs->boxes[0].text,
		  LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Msg2")
			  .arg("Amazon IVS", "NVENC HEVC", "FFmpeg Opus", "NVENC H.264", "FFmpeg AAC"));
}

TEST_F(StreamCodecs, SimpleModeProposesTheOtherAudioCodec)
{
	config_set_string(Profile(), "Output", "Mode", "Simple");
	// x264 produces H.264, which the service takes, so the message is about the audio codec alone.
	config_set_string(Profile(), "SimpleOutput", "StreamEncoder", "x264");
	config_set_string(Profile(), "SimpleOutput", "StreamAudioEncoder", "opus");
	OpenDialog();
	dialogs->answers.push_back(QMessageBox::Yes);
	Choose("Amazon IVS");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text,
		  LocaleString("Basic.Settings.Output.Warn.ServiceCodecCompatibility.Msg")
			  .arg("Amazon IVS", LocaleString("Basic.Settings.Output.Simple.Codec.Opus"),
			       LocaleString("Basic.Settings.Output.Simple.Codec.AAC")));
}

TEST_F(StreamCodecs, RefusingTakesTheServiceBack)
{
	OpenDialog();
	Choose("Twitch");
	const int twitch = StreamUi().service->currentIndex();
	dialogs->answers.push_back(QMessageBox::No);
	Choose("Amazon IVS");
	// The previous service returns without a second question, as the single box confirms.
	EXPECT_EQ(StreamUi().service->currentIndex(), twitch);
	EXPECT_EQ(dialogs->boxes.size(), 1u);
}

TEST_F(StreamCodecs, RefusingAfterEditingTheCustomServerRestoresTheAddress)
{
	// Custom servers are checked against the output type of their protocol: SRT takes only H.264.
	RegisterStreamOutputType("srt_only_h264", "SRT", "h264", "aac");
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	// No output type for RTMP is registered in this test, so nothing limits its codecs and the
	// HEVC encoder passes.
	StreamUi().customServer->setText("rtmp://accepted.test");
	Deliver();
	EXPECT_TRUE(dialogs->boxes.empty());
	dialogs->answers.push_back(QMessageBox::No);
	StreamUi().customServer->setText("srt://refused.test:9000");
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// The service entry stays the same in this case, so what is taken back is the address: the
	// last accepted one returns to the field.
	EXPECT_EQ(StreamUi().customServer->text(), "rtmp://accepted.test");
}

TEST_F(StreamCodecs, StreamingListsFollowTheAcceptedCodecs)
{
	// The two old types differ from the others by their last argument. The video one then drops
	// out of the lists, while the audio one is still offered.
	RegisterIdleEncoderType("old_h264", VUK_ENCODER_VIDEO, "h264", "Old", 0x1);
	RegisterIdleEncoderType("old_aac", VUK_ENCODER_AUDIO, "aac", "Old AAC", 0x1);
	const AcceptedCodecs h264 = std::vector<std::string>{"h264"};
	const AcceptedCodecs aac = std::vector<std::string>{"aac"};
	const StreamEncoderLists lists = BuildStreamEncoderLists(h264, aac, false);
	const std::vector<EncoderEntry> video = {{"NVENC H.264", "vuk_nvenc_h264_tex"}, {"x264", "vuk_x264"}};
	EXPECT_EQ(lists.advancedVideo, video);
	const std::vector<EncoderEntry> audio = {{"FFmpeg AAC", "ffmpeg_aac"}, {"Old AAC", "old_aac"}};
	EXPECT_EQ(lists.advancedAudio, audio);
	// The recording list is not narrowed to the stream's codecs: its four entries are "none" and
	// the three video encoders of SetUp, HEVC included.
	ASSERT_EQ(lists.recordingVideo.size(), 4u);
	EXPECT_EQ(lists.recordingVideo[0].data, "none");
	EXPECT_FALSE(Listed(lists.recordingVideo, "old_h264"));
	const std::vector<EncoderEntry> simpleAudio = {
		{LocaleString("Basic.Settings.Output.Simple.Codec.AAC.Default"), "aac"}};
	EXPECT_EQ(lists.simpleAudio, simpleAudio);
	// With the last argument true, no recording list is built at all.
	EXPECT_TRUE(BuildStreamEncoderLists(h264, aac, true).recordingVideo.empty());
}

// A service type of its own, carried by an output type that speaks its protocol.
class StreamServiceTypes : public StreamPage {
      protected:
	void SetUp() override
	{
		StreamPage::SetUp();
		RegisterWhipServiceType();
		// Null codec lists set no limit on what the output takes, and its WHIP protocol is what
		// lets the service type appear in the list.
		RegisterStreamOutputType("whip_output", "WHIP", nullptr, nullptr);
	}
};

TEST_F(StreamServiceTypes, ListsTypesWhoseProtocolAnOutputSpeaks)
{
	OpenDialog();
	const int index = StreamUi().service->findText("WHIP");
	ASSERT_NE(index, -1);
	// Before the show-all entry, which stays last.
	EXPECT_EQ(index, StreamUi().service->count() - 2);
}

TEST_F(StreamServiceTypes, WhipTakesABearerTokenAndLayers)
{
	OpenDialog();
	Choose("WHIP");
	EXPECT_FALSE(StreamUi().whipSimulcastGroupBox->isHidden());
	EXPECT_EQ(StreamUi().streamKeyLabel->text(), LocaleString("Basic.AutoConfig.StreamPage.BearerToken"));
	EXPECT_EQ(StreamUi().serverStackedWidget->currentIndex(), 1);
	// The surrounding spaces are trimmed on saving, as they are for the custom RTMP server.
	StreamUi().customServer->setText(" https://whip.test/endpoint ");
	StreamUi().key->setText("token");
	ClickButton(QDialogButtonBox::Apply);

	EXPECT_EQ(std::string(vuk_service_get_type(window->GetService())), "whip_custom");
	EXPECT_EQ(SavedSetting("server"), "https://whip.test/endpoint");
	// The key field is shared by both kinds of service, but here its text is saved under
	// bearer_token, and no "key" setting may be left beside it.
	EXPECT_EQ(SavedSetting("bearer_token"), "token");
	EXPECT_FALSE(SavedHas("key"));

	// A new dialog has to load everything back from the saved service, including the token into
	// the key field.
	dialog.reset();
	OpenDialog();
	EXPECT_EQ(StreamUi().service->currentText(), "WHIP");
	EXPECT_EQ(StreamUi().key->text(), "token");
	EXPECT_EQ(StreamUi().customServer->text(), "https://whip.test/endpoint");
}

TEST_F(StreamPage, RefusingToIgnoreTheLimitsClearsTheBoxAgain)
{
	// 1280x720 is one of YouTube's accepted sizes, so opening the dialog raises no question and
	// the single box below comes from the click.
	config_set_uint(Profile(), "Video", "OutputCX", 1280);
	config_set_uint(Profile(), "Video", "OutputCY", 720);
	StoreService(R"({"type":"rtmp_common","settings":{"service":"YouTube","server":"rtmp://a.test/live"}})");
	OpenDialog();
	ASSERT_TRUE(dialogs->boxes.empty());
	dialogs->answers.push_back(QMessageBox::No);
	// click() stands for the user's action and emits clicked, which setChecked would not.
	StreamUi().ignoreRecommended->click();
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.Stream.IgnoreRecommended.Warn.Title"));
	EXPECT_FALSE(StreamUi().ignoreRecommended->isChecked());
}

// Used for advanced encoder ids and for simple mode names alike: the encoder refused and the one
// expected in its place.
struct FallbackCase {
	const char *from;
	const char *to;
};

TEST_F(StreamPage, AListTheLimitsFixedOutlivesABaseChangeAndGoesWhenTheLimitsAreIgnored)
{
	config_set_uint(Profile(), "Video", "BaseCX", 1920);
	config_set_uint(Profile(), "Video", "BaseCY", 1080);
	config_set_uint(Profile(), "Video", "OutputCX", 1280);
	config_set_uint(Profile(), "Video", "OutputCY", 720);
	OpenDialog();
	Choose("YouTube");
	const QStringList limited = {"1920x1080", "1280x720", "854x480"};
	ASSERT_EQ(Items(Video().outputResolution), limited);

	// Normally a new base size refills the output list. The service's sizes must outlast that,
	// with the box still closed to typing.
	Video().baseResolution->lineEdit()->setText("1280x720");
	Deliver();
	EXPECT_FALSE(Video().outputResolution->isEditable());
	EXPECT_EQ(Items(Video().outputResolution), limited);
	EXPECT_EQ(Video().outputResolution->currentText(), "1280x720");

	// A QPointer turns null when its object is deleted, so it can show later that the locked box
	// was replaced and not merely refilled.
	const QPointer<QComboBox> locked = Video().outputResolution;
	dialogs->answers.push_back(QMessageBox::Yes);
	StreamUi().ignoreRecommended->click();
	Deliver();
	EXPECT_TRUE(locked.isNull());
	// The form's pointer is read again because it now refers to a new box; a pointer kept from
	// before would dangle.
	QComboBox *output = Video().outputResolution;
	EXPECT_TRUE(output->isEditable());
	EXPECT_EQ(output->objectName(), "outputResolution");
	// The new box has to take over what was tied to the old one: its name, the label's buddy, its
	// place in the layout and a validator for typed sizes.
	EXPECT_EQ(Video().outputResLabel->buddy(), output);
	EXPECT_EQ(Video().outputResLayout->indexOf(output), 0);
	EXPECT_NE(output->lineEdit()->validator(), nullptr);
	EXPECT_EQ(output->currentText(), "1280x720");
	// The 11 sizes are worked out from the base again, so they begin with 1280x720 and no longer
	// with the service's 1920x1080.
	ASSERT_EQ(output->count(), 11);
	EXPECT_EQ(output->itemText(0), "1280x720");

	// The new box is tracked as the form's was.
	output->lineEdit()->setText("1024x768");
	Deliver();
	// 1024x768 divided by 256 gives 4:3. The label only follows if the new box's signals are
	// connected.
	EXPECT_EQ(Video().scaledAspect->text(), LocaleString("AspectRatio").arg(4).arg(3));
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "OutputCX"), 1024u);
	EXPECT_EQ(config_get_uint(Profile(), "Video", "OutputCY"), 768u);
}

TEST_F(StreamPage, TheStreamTracksFollowTheCustomServerAsItIsTyped)
{
	OpenDialog();
	QStackedWidget *tracks = AdvOutput().advStreamTrackWidget;
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	const std::pair<const char *, QWidget *> cases[] = {
		{"srt://127.0.0.1:9000", AdvOutput().streamMultiTracks},
		{"rtmp://127.0.0.1/live", AdvOutput().streamSingleTracks},
		{"rist://127.0.0.1:9000", AdvOutput().streamMultiTracks},
		{"SRT://127.0.0.1:9000", AdvOutput().streamSingleTracks},
	};
	for (const auto &[url, page] : cases) {
		// Checked right after the text is set, without delivering events, so the page has to
		// switch within the signal itself.
		StreamUi().customServer->setText(url);
		EXPECT_EQ(tracks->currentWidget(), page) << url;
	}

	// The address stays in the custom field while Twitch is chosen, so coming back to the custom
	// entry brings the multitrack page back without typing.
	StreamUi().customServer->setText("srt://127.0.0.1:9000");
	Choose("Twitch");
	EXPECT_EQ(tracks->currentWidget(), AdvOutput().streamSingleTracks);
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	EXPECT_EQ(tracks->currentWidget(), AdvOutput().streamMultiTracks);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(tracks->currentWidget(), AdvOutput().streamMultiTracks);
}

TEST_F(StreamPage, ACustomServerOnTheLiveProducerHostLinksToItsKeyPage)
{
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	UrlPushButton *link = StreamUi().getStreamKeyButton;
	StreamUi().customServer->setText("rtmps://live-upload.fbcdn.net:443/rtmp/");
	EXPECT_FALSE(link->isHidden());
	EXPECT_EQ(link->targetUrl(), QUrl("https://www.facebook.com/live/producer"));
	// The host is compared with case, so the same name in capitals gets no link.
	StreamUi().customServer->setText("rtmps://live-upload.FBCDN.net:443/rtmp/");
	EXPECT_TRUE(link->isHidden());
	StreamUi().customServer->setText("rtmp://127.0.0.1/live");
	EXPECT_TRUE(link->isHidden());
}

TEST_F(StreamPage, TheCustomEntryShowsOneServerField)
{
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	EXPECT_FALSE(StreamUi().customServer->isHidden());
	EXPECT_TRUE(StreamUi().serviceCustomServer->isHidden());
	EXPECT_TRUE(StreamUi().serviceCustomServerLabel->isHidden());
	dialog.reset();

	// Opened on the custom server, before any server list was filled.
	StoreService(R"({"type":"rtmp_custom","settings":{"server":"rtmp://127.0.0.1/live"}})");
	OpenDialog();
	EXPECT_EQ(StreamUi().customServer->text(), "rtmp://127.0.0.1/live");
	EXPECT_TRUE(StreamUi().serviceCustomServer->isHidden());
	EXPECT_TRUE(StreamUi().serviceCustomServerLabel->isHidden());
}

// The VOD track rows as the Stream page adds them to both output modes.
struct VodTrackRows {
	// Each pointer stays null when its row is absent, which is how tests recognise a page without
	// VOD tracks. The layouts own the widgets, so the pointers are good only until the rows are
	// removed.
	QCheckBox *simple = nullptr;
	QCheckBox *advanced = nullptr;
	QWidget *tracks = nullptr;
};

// The rows are added by the dialog and are not members of the form, so they are found by position:
// below the Advanced box in simple mode, and in row 2 of the advanced layout, with the check box
// in the label column.
VodTrackRows FindVodTrackRows(Ui::VUKBasicSettingsOutput &o, Ui::VUKBasicSettingsOutputAdv &a)
{
	VodTrackRows rows;
	int row = -1;
	QFormLayout::ItemRole role = QFormLayout::FieldRole;
	o.simpleStreamingLayout->getWidgetPosition(o.simpleOutAdvanced, &row, &role);
	if (QLayoutItem *item = o.simpleStreamingLayout->itemAt(row + 1, QFormLayout::SpanningRole))
		rows.simple = qobject_cast<QCheckBox *>(item->widget());
	if (QLayoutItem *label = a.advOutTopLayout->itemAt(2, QFormLayout::LabelRole))
		rows.advanced = qobject_cast<QCheckBox *>(label->widget());
	if (QLayoutItem *field = a.advOutTopLayout->itemAt(2, QFormLayout::FieldRole))
		rows.tracks = field->widget();
	return rows;
}

// Searches by the number shown, so it does not rely on the order of the buttons. Returns null when
// no button has it.
QRadioButton *VodTrackButton(QWidget *tracks, int number)
{
	for (QRadioButton *button : tracks->findChildren<QRadioButton *>())
		if (button->text() == QString::number(number))
			return button;
	return nullptr;
}

TEST_F(StreamPage, TwitchAddsTheVodTrackRowsWhichSaveTheirChoices)
{
	config_set_bool(Profile(), "AdvOut", "VodTrackEnabled", true);
	config_set_uint(Profile(), "AdvOut", "VodTrackIndex", 3);
	config_set_bool(Profile(), "SimpleOutput", "VodTrackEnabled", false);
	// 1280x720 satisfies YouTube, so choosing it near the end asks nothing and needs no scripted
	// answer.
	UseSizesWithinTheLimits();
	StoreService(R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"auto"}})");
	OpenDialog();
	Ui::VUKBasicSettingsOutput &o = Output();
	Ui::VUKBasicSettingsOutputAdv &a = AdvOutput();
	// Counted with the VOD row in place; after its removal exactly one row fewer is expected.
	const int advancedRows = a.advOutTopLayout->rowCount();
	VodTrackRows rows = FindVodTrackRows(o, a);
	ASSERT_NE(rows.simple, nullptr);
	ASSERT_NE(rows.advanced, nullptr);
	ASSERT_NE(rows.tracks, nullptr);
	EXPECT_EQ(rows.simple->text(), LocaleString("Basic.Settings.Output.Simple.TwitchVodTrack"));
	EXPECT_FALSE(rows.simple->isChecked());
	// The simple row follows the Advanced box, so the check accepts either state that the profile
	// loaded.
	EXPECT_EQ(rows.simple->isHidden(), !o.simpleOutAdvanced->isChecked());
	EXPECT_EQ(rows.advanced->text(), LocaleString("Basic.Settings.Output.Adv.TwitchVodTrack"));
	EXPECT_EQ(rows.advanced->layoutDirection(), Qt::RightToLeft);
	EXPECT_TRUE(rows.advanced->isChecked());
	EXPECT_TRUE(rows.tracks->isEnabled());
	ASSERT_NE(VodTrackButton(rows.tracks, 3), nullptr);
	EXPECT_TRUE(VodTrackButton(rows.tracks, 3)->isChecked());
	EXPECT_FALSE(ApplyButton()->isEnabled());

	o.simpleOutAdvanced->setChecked(true);
	EXPECT_FALSE(rows.simple->isHidden());
	rows.simple->click();
	// Must come before the next click, which disables the track buttons: click() does nothing on a
	// disabled button, and track 3 would stay chosen.
	VodTrackButton(rows.tracks, 5)->click();
	rows.advanced->click();
	EXPECT_FALSE(rows.tracks->isEnabled());
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(config_get_bool(Profile(), "SimpleOutput", "VodTrackEnabled"));
	EXPECT_FALSE(config_get_bool(Profile(), "AdvOut", "VodTrackEnabled"));
	// The index is saved even though the option is now off, so switching it on again would bring
	// track 5 back.
	EXPECT_EQ(config_get_uint(Profile(), "AdvOut", "VodTrackIndex"), 5u);

	// Another service takes the rows away; the profile keeps what they saved.
	Choose("YouTube");
	EXPECT_EQ(a.advOutTopLayout->rowCount(), advancedRows - 1);
	// The earlier pointers refer to widgets that were taken away, so the rows are looked up again
	// and must not be found.
	rows = FindVodTrackRows(o, a);
	EXPECT_EQ(rows.simple, nullptr);
	EXPECT_EQ(rows.advanced, nullptr);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_uint(Profile(), "AdvOut", "VodTrackIndex"), 5u);
}

TEST_F(StreamPage, TheCustomServerHasVodTrackRowsOnlyWhenTheUserAsksForThem)
{
	UseSizesWithinTheLimits();
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	EXPECT_EQ(FindVodTrackRows(Output(), AdvOutput()).advanced, nullptr);
	dialog.reset();

	// This option lives in the user's settings and not in the profile, and it is set while no
	// dialog is open, so the next one sees it.
	config_set_bool(User(), "General", "EnableCustomServerVodTrack", true);
	OpenDialog();
	Choose(LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"));
	const VodTrackRows custom = FindVodTrackRows(Output(), AdvOutput());
	ASSERT_NE(custom.advanced, nullptr);
	// Between the custom server and Twitch the same rows stay.
	Choose("Twitch");
	// Comparing the pointers shows that the row was kept and not rebuilt, so a choice made in it
	// survives the switch.
	EXPECT_EQ(FindVodTrackRows(Output(), AdvOutput()).advanced, custom.advanced);
	Choose("YouTube");
	EXPECT_EQ(FindVodTrackRows(Output(), AdvOutput()).advanced, nullptr);
}

TEST_F(StreamPage, WithoutAConnectedAccountNeitherTheChatAddOnNorTheBandwidthTestIsSaved)
{
	config_set_int(Profile(), "Twitch", "AddonChoice", 1);
	StoreService(R"({"type":"rtmp_common","settings":{"service":"Twitch","server":"auto","bwtest":true}})");
	OpenDialog();
	Ui::VUKBasicSettingsStream &s = StreamUi();
	EXPECT_EQ(s.twitchAddonDropdown->currentIndex(), 1);
	EXPECT_TRUE(s.bandwidthTestEnable->isChecked());
	// The page shows the new choice, but with no account connected saving must not write it: the
	// profile keeps 1 and not 2.
	s.twitchAddonDropdown->setCurrentIndex(2);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_int(Profile(), "Twitch", "AddonChoice"), 1);
	VUKDataAutoRelease saved = vuk_service_get_settings(window->GetService());
	// The stored service had bwtest on and the box was checked, yet the saved one goes without it.
	EXPECT_FALSE(vuk_data_get_bool(saved, "bwtest"));
}

TEST(ServiceCodecs, AdvancedVideoFallsBackToTheSameVendorsH264)
{
	// Each HEVC or AV1 id maps to the H.264 encoder of the same vendor. Ids are compared with
	// case, so the capitals in the last entry make it unknown, and unknown ids fall back to
	// vuk_x264.
	const FallbackCase cases[] = {
		{"vuk_nvenc_hevc_tex", "vuk_nvenc_h264_tex"},
		{"kol_av1_nvenc", "vuk_nvenc_h264_tex"},
		{"av1_texture_amf", "h264_texture_amf"},
		{"vuk_qsv11_av1", "vuk_qsv11"},
		{"com.apple.videotoolbox.videoencoder.ave.hevc", "com.apple.videotoolbox.videoencoder.ave.avc"},
		{"anything", "vuk_x264"},
		{"VUK_QSV11_AV1", "vuk_x264"},
	};
	for (const FallbackCase &c : cases)
		EXPECT_EQ(FallbackVideoEncoderId(c.from), c.to) << c.from;
}

TEST(ServiceCodecs, SimpleVideoAndAudioFallBack)
{
	// A vendor's HEVC or AV1 name falls back to that vendor's H.264, and nvenc, already H.264,
	// goes on to x264. x264 is the end of the line and stands for itself.
	const FallbackCase video[] = {{"nvenc_hevc", "nvenc"}, {"amd_av1", "amd"}, {"apple_hevc", "apple_h264"},
				      {"qsv_av1", "qsv"},      {"x264", "x264"},   {"nvenc", "x264"}};
	for (const FallbackCase &c : video)
		EXPECT_EQ(FallbackSimpleVideoEncoder(c.from), c.to) << c.from;
	// Audio has two codecs in simple mode, and each one is the other's replacement.
	EXPECT_EQ(FallbackSimpleAudioCodec("opus"), "aac");
	EXPECT_EQ(FallbackSimpleAudioCodec("aac"), "opus");
}

TEST(ServiceCodecs, AbsentListAcceptsEveryCodec)
{
	// No list at all means no limit, which differs from a list that simply lacks the codec.
	EXPECT_TRUE(CodecAccepted(std::nullopt, "hevc"));
	const AcceptedCodecs h264 = std::vector<std::string>{"h264"};
	EXPECT_TRUE(CodecAccepted(h264, "h264"));
	// Codec names are compared with case, so H264 does not match h264. Against an existing list, a
	// null name is refused as well.
	EXPECT_FALSE(CodecAccepted(h264, "H264"));
	EXPECT_FALSE(CodecAccepted(h264, nullptr));
}

} // namespace
