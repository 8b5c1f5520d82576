// The stream page: its lists, the rows each service shows, when it is complete, and what its check
// stores.
#include "wizard-fixture.hpp"

#include "app/themes/theme-types.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "wizards/auto-config-stream-page.hpp"

#include <nlohmann/json.hpp>

#include "ui_AutoConfigStreamPage.h"

namespace {

// Fixture for a stream page in a fresh wizard. Page and form point into that wizard, which
// TearDown destroys before the base fixture takes its own parts down.
class AutoConfigStream : public WizardTest {
      protected:
	void SetUp() override
	{
		WizardTest::SetUp();
		wizard = MakeWizard();
		page = wizard->streamPage;
		form = page->Form();
	}
	void TearDown() override
	{
		wizard.reset();
		WizardTest::TearDown();
	}

	// Selects a service as a user would, so the page's change handling runs. Selecting the entry
	// that is already current changes nothing and triggers nothing. A failed ASSERT leaves only
	// this helper, not the calling test.
	void Choose(const QString &service)
	{
		const int index = form->service->findText(service, Qt::MatchExactly | Qt::MatchCaseSensitive);
		ASSERT_NE(index, -1) << service.toStdString();
		form->service->setCurrentIndex(index);
	}
	// Returns every entry in display order, the special ones at the start and end included.
	std::vector<QString> Services() const
	{
		std::vector<QString> names;
		for (int i = 0; i < form->service->count(); i++)
			names.push_back(form->service->itemText(i));
		return names;
	}

	std::unique_ptr<AutoConfig> wizard;
	AutoConfigStreamPage *page = nullptr;
	Ui::AutoConfigStreamPage *form = nullptr;
};

} // namespace

TEST_F(AutoConfigStream, ListsTheCommonServicesBetweenCustomAndShowAll)
{
	EXPECT_EQ(Services(), (std::vector<QString>{"Custom...", "Twitch", "Amazon IVS", "YouTube", "Show All..."}));
	// The two special entries are told apart from services by their item data, not by their
	// translated text.
	EXPECT_EQ(form->service->itemData(0).toInt(), AutoConfigStreamPage::customEntry);
	EXPECT_EQ(form->service->itemData(4).toInt(), AutoConfigStreamPage::showAllEntry);
}

TEST_F(AutoConfigStream, ShowAllRebuildsTheListSortedAndKeepsTheService)
{
	// A service other than the first entry is selected beforehand, so that a rebuild which loses
	// the selection is noticed.
	Choose("YouTube");
	Choose("Show All...");
	// The order ignores case: "dacast" stands between "Amazon IVS" and "Twitch", where a plain
	// byte comparison would put it behind "Zeta". Custom stays on top and Show All is gone.
	EXPECT_EQ(Services(), (std::vector<QString>{"Custom...", "Amazon IVS", "dacast", "Twitch", "YouTube", "Zeta"}));
	EXPECT_EQ(form->service->currentText(), "YouTube");
	// Closes the list in case the rebuild left it open, so that no popup outlasts the test.
	form->service->hidePopup();
}

TEST_F(AutoConfigStream, TheServiceDecidesTheRowsShown)
{
	struct Case {
		QString service;
		bool bandwidthTest;
		bool twitchAuto;
		bool serverRow, customServer, region, bitrateRow, multitrack;
	};
	// The rows show the rules. The server row belongs to custom servers and to listed services
	// without a bandwidth test; the bitrate row appears only without the test. Regions need
	// Twitch, the test and no automatic server, all three together. Multitrack depends on Twitch
	// alone.
	const Case cases[] = {
		{"Custom...", true, true, true, true, false, false, false},
		{"Custom...", false, true, true, true, false, true, false},
		{"Twitch", true, false, false, false, true, false, true},
		{"Twitch", true, true, false, false, false, false, true},
		{"Twitch", false, true, true, false, false, true, true},
		{"YouTube", true, true, false, false, false, false, false},
		{"YouTube", false, true, true, false, false, true, false},
	};
	for (const Case &c : cases) {
		wizard->twitchAutoServer = c.twitchAuto;
		form->doBandwidthTest->setChecked(c.bandwidthTest);
		// Neighbouring cases often use the same service, and twitchAutoServer is a plain field
		// that tells the page nothing. The detour over another service forces a real change, so
		// the rows are worked out from the new values.
		Choose("Amazon IVS");
		Choose(c.service);
		const std::string name = c.service.toStdString() + (c.bandwidthTest ? " with" : " without") +
					 " the test" + (c.twitchAuto ? ", automatic server" : "");
		// Uses isHidden because it reports the widget's own setting. The opposite check,
		// isVisible, would also be false merely because the wizard window is not on screen.
		EXPECT_EQ(!form->serverLabel->isHidden(), c.serverRow) << name;
		EXPECT_EQ(!form->serverStackedWidget->isHidden(), c.serverRow) << name;
		const bool customShown = form->serverStackedWidget->currentWidget() == form->customPage;
		// Which stacked page is current matters only while the row is shown, so a leftover custom
		// page in a hidden row does not count.
		EXPECT_EQ(c.serverRow && customShown, c.customServer) << name;
		EXPECT_EQ(!form->region->isHidden(), c.region) << name;
		EXPECT_EQ(!form->bitrate->isHidden(), c.bitrateRow) << name;
		EXPECT_EQ(!form->bitrateLabel->isHidden(), c.bitrateRow) << name;
		EXPECT_EQ(!form->useMultitrackVideo->isHidden(), c.multitrack) << name;
		EXPECT_EQ(wizard->regionFilter, c.region) << name;
	}
}

TEST_F(AutoConfigStream, CompletenessFollowsKeyCustomServerAndRegions)
{
	// Set before the two selections, because the page reads it when the service changes. YouTube
	// comes first so that choosing Twitch is a change in any case.
	wizard->twitchAutoServer = false;
	form->doBandwidthTest->setChecked(true);
	Choose("YouTube");
	Choose("Twitch");
	form->key->setText("live_1");
	EXPECT_FALSE(page->isComplete()) << "a region must be chosen";
	form->regionEU->setChecked(true);
	EXPECT_TRUE(page->isComplete());
	form->key->clear();
	EXPECT_FALSE(page->isComplete()) << "a listed service needs a key";

	Choose("Custom...");
	EXPECT_FALSE(page->isComplete());
	// The key is still empty here, cleared above, so this one blank alone makes the page complete.
	// The check does not trim; trimming happens only when the page is validated.
	form->customServer->setText(" ");
	EXPECT_TRUE(page->isComplete()) << "blanks count, and a custom server needs no key";
}

TEST_F(AutoConfigStream, ServicesGetTheirLinksAndKeyLabels)
{
	Choose("YouTube");
	EXPECT_FALSE(form->moreInfoButton->isHidden());
	EXPECT_EQ(form->moreInfoButton->targetUrl(), QUrl("https://info.test/youtube"));
	EXPECT_FALSE(form->streamKeyButton->isHidden());
	EXPECT_EQ(form->streamKeyButton->targetUrl(), QUrl("https://keys.test/youtube"));
	EXPECT_EQ(form->streamKeyLabel->text(), "Stream Key");

	Choose("Twitch");
	EXPECT_TRUE(form->moreInfoButton->isHidden());
	EXPECT_TRUE(form->streamKeyButton->isHidden());
	// "Multi Stream" is 12 characters long, so only the start of the longer information text is
	// compared.
	EXPECT_EQ(form->multitrackVideoInfo->text().left(12), "Multi Stream") << "the service's own name";
	EXPECT_EQ(form->useMultitrackVideo->text(), "Use Multi Stream");

	Choose("Custom...");
	EXPECT_TRUE(form->moreInfoButton->isHidden());
	const ThemeEntry *theme = App()->GetTheme();
	// The expected icon follows the theme that is active during the test; without a theme the one
	// for light backgrounds is expected.
	const QString icon = theme && theme->isDark ? "help_light.svg" : "help.svg";
	// Compared character by character, including the tabs inside the style attribute, so a change
	// of whitespace in the label's markup fails here.
	EXPECT_EQ(form->streamKeyLabel->text(),
		  "<html>Stream Key <img src=':/res/images/" + icon +
			  "' style=' \t\t\t\tvertical-align: bottom;  \t\t\t\t' /></html>");
	EXPECT_FALSE(form->streamKeyLabel->toolTip().isEmpty());
}

TEST_F(AutoConfigStream, ACustomServerOnTheLiveProducersHostsLinksToItsKeyPage)
{
	Choose("Custom...");
	struct LinkCase {
		QString server;
		QString link; // empty: no button
	};
	// The second address shows that surrounding blanks are ignored and that another subdomain
	// matches too. The third differs in upper case and gets no button, so the host comparison is
	// case sensitive.
	const LinkCase cases[] = {
		{"rtmps://live-api-s.fbcdn.net:443/rtmp/", "https://www.facebook.com/live/producer"},
		{"  rtmps://edge.fbcdn.net/rtmp ", "https://www.facebook.com/live/producer"},
		{"rtmps://live.FBCDN.net/rtmp", ""},
		{"rtmp://mine.test/app", ""},
	};
	for (const LinkCase &c : cases) {
		form->customServer->setText(c.server);
		EXPECT_EQ(form->streamKeyButton->isHidden(), c.link.isEmpty()) << c.server.toStdString();
		if (!c.link.isEmpty()) {
			EXPECT_EQ(form->streamKeyButton->targetUrl(), QUrl(c.link)) << c.server.toStdString();
		}
	}
	// Leaves a matching address in the custom field on purpose before switching, to prove that the
	// hidden field does not decide the link of a listed service.
	form->customServer->setText("rtmps://live-api-s.fbcdn.net:443/rtmp/");
	Choose("YouTube");
	EXPECT_EQ(form->streamKeyButton->targetUrl(), QUrl("https://keys.test/youtube")) << "only the custom entry";
}

TEST_F(AutoConfigStream, TheShowButtonTogglesTheKeysEcho)
{
	EXPECT_EQ(form->key->echoMode(), QLineEdit::Password);
	// Two clicks cover both directions. The button's text names what the next click will do:
	// "Hide" while the key is readable, "Show" while it is masked.
	form->show->click();
	EXPECT_EQ(form->key->echoMode(), QLineEdit::Normal);
	EXPECT_EQ(form->show->text(), "Hide");
	form->show->click();
	EXPECT_EQ(form->key->echoMode(), QLineEdit::Password);
	EXPECT_EQ(form->show->text(), "Show");
}

TEST_F(AutoConfigStream, TheCheckStoresTheChoicesAndTheServiceLimitedBitrate)
{
	struct Case {
		QString service;
		bool bandwidthTest;
		int spinBox;
		int32_t startBitrate;
		AutoConfig::ServiceKind kind;
	};
	// Without the test the spin box decides, up to the service's limit: 4000 stays 4000 for
	// YouTube, but 9000 is cut to 6000. With the test the spin box's 4000 is ignored, and the
	// start is 10000 for Twitch and the limit of 6000 for YouTube.
	const Case cases[] = {
		{"YouTube", false, 4000, 4000, AutoConfig::ServiceKind::OtherService},
		{"YouTube", false, 9000, 6000, AutoConfig::ServiceKind::OtherService},
		{"YouTube", true, 4000, 6000, AutoConfig::ServiceKind::OtherService},
		{"Twitch", true, 4000, 10000, AutoConfig::ServiceKind::Twitch},
		{"Amazon IVS", false, 3000, 3000, AutoConfig::ServiceKind::AmazonIVS},
	};
	for (const Case &c : cases) {
		// Assigned anew in each pass: YouTube with the bandwidth test asks a question that must be
		// accepted, and an answer that was not used must not pile up for the next case.
		dialogs->answers = {QMessageBox::Yes};
		form->doBandwidthTest->setChecked(c.bandwidthTest);
		Choose(c.service);
		form->bitrate->setValue(c.spinBox);
		// Blanks and a line break around the key show that it is stored untrimmed, unlike a custom
		// server address.
		form->key->setText(" key \n");
		EXPECT_TRUE(page->validatePage()) << c.service.toStdString();
		EXPECT_EQ(wizard->startBitrate, c.startBitrate) << c.service.toStdString();
		EXPECT_EQ(wizard->videoBitrate, c.startBitrate) << c.service.toStdString();
		EXPECT_EQ(wizard->serviceKind, c.kind) << c.service.toStdString();
		EXPECT_EQ(wizard->serviceName, c.service.toStdString());
		EXPECT_EQ(wizard->streamKey, " key \n") << "stored as typed";
		EXPECT_EQ(wizard->runBandwidthTest, c.bandwidthTest);
		// Compared with what the form shows, so these checks do not depend on which server the
		// service lists first.
		EXPECT_EQ(wizard->serverName, form->server->currentText().toStdString());
		EXPECT_EQ(wizard->serverUrl, form->server->currentData().toString().toStdString());
	}
}

TEST_F(AutoConfigStream, TheCheckTrimsACustomServer)
{
	form->doBandwidthTest->setChecked(false);
	Choose("Custom...");
	form->customServer->setText("  rtmp://mine.test/app \t");
	EXPECT_TRUE(page->validatePage());
	EXPECT_TRUE(wizard->customService);
	// A custom server has no separate display name: the trimmed address serves as both name and
	// URL.
	EXPECT_EQ(wizard->serverName, "rtmp://mine.test/app");
	EXPECT_EQ(wizard->serverUrl, "rtmp://mine.test/app");
	EXPECT_EQ(wizard->serviceKind, AutoConfig::ServiceKind::OtherService);
	EXPECT_TRUE(dialogs->boxes.empty()) << "no bandwidth test, no warning";
}

TEST_F(AutoConfigStream, ABandwidthTestOfAnUnknownServiceNeedsTheUsersWord)
{
	struct Case {
		QString service;
		bool asked;
	};
	const Case cases[] = {{"Twitch", false}, {"Amazon IVS", false}, {"YouTube", true}, {"Custom...", true}};
	form->doBandwidthTest->setChecked(true);
	// One assignment is enough, as only the last case reads this field.
	form->customServer->setText("rtmp://mine.test");
	for (const Case &c : cases) {
		Choose(c.service);
		// The provider collects its boxes, so those of earlier cases have to go before this case's
		// are counted.
		dialogs->boxes.clear();
		// Refusing makes the two outcomes visible: a page that asks returns false, one that does
		// not ask returns true.
		dialogs->answers = {QMessageBox::No};
		EXPECT_EQ(page->validatePage(), !c.asked) << c.service.toStdString();
		// An ASSERT, because the lines below index the first box.
		ASSERT_EQ(dialogs->boxes.size(), c.asked ? 1u : 0u) << c.service.toStdString();
		if (!c.asked)
			continue;
		EXPECT_EQ(dialogs->boxes[0].title, "Stream warning");
		// The question names no default button, so the page leaves that choice to the message box.
		EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
		// The page stores its values before it asks, so a refusal stops the wizard from moving on
		// but undoes nothing.
		EXPECT_TRUE(wizard->runBandwidthTest) << "the values stay stored when refused";
	}
}

TEST_F(AutoConfigStream, MultitrackIsRecordedOnlyForTwitch)
{
	form->doBandwidthTest->setChecked(false);
	// Twitch has to come first. Its pass stores true, and only then can the unticked box on
	// YouTube show that the value is left alone rather than written as false.
	Choose("Twitch");
	form->key->setText("k");
	form->useMultitrackVideo->setChecked(true);
	ASSERT_TRUE(page->validatePage());
	EXPECT_TRUE(wizard->tryMultitrack);
	Choose("YouTube");
	form->useMultitrackVideo->setChecked(false);
	ASSERT_TRUE(page->validatePage());
	EXPECT_TRUE(wizard->tryMultitrack) << "other services keep what Twitch stored";
}

namespace {

using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Twitch asks the loopback server for its multitrack configuration.
class AutoConfigStreamMultitrack : public AutoConfigStream {
      protected:
	void SetUp() override
	{
		AutoConfigStream::SetUp();
		// Redirects the request to the loopback server before a test validates the page. The tests
		// rely on the first catalogue entry being Twitch.
		ServiceCatalogue()[0].multitrackConfigurationUrl = server.Url("/go-live");
		form->doBandwidthTest->setChecked(false);
		// The bitrate to fall back on: a start bitrate of 2500 in a test means that no multitrack
		// total was used.
		form->bitrate->setValue(2500);
		form->key->setText("live_key");
		Choose("Twitch");
		form->useMultitrackVideo->setChecked(true);
	}

	// Builds the body of a configuration answer. Only the two lists vary between tests; the
	// metadata around them stays fixed.
	static std::string Answer(const nlohmann::json &ingests, const nlohmann::json &encoders)
	{
		const nlohmann::json answer = {
			{"meta", {{"service", "Twitch"}, {"schema_version", "2025-01-25"}, {"config_id", "c1"}}},
			{"ingest_endpoints", ingests},
			{"encoder_configurations", encoders}};
		return answer.dump();
	}

	// One encoder entry with a fixed type and size, so that a test only has to give the settings
	// that carry the bitrate.
	static nlohmann::json Encoder(const nlohmann::json &settings)
	{
		return {{"type", "vuk_x264"}, {"width", 1280}, {"height", 720}, {"settings", settings}};
	}

	// Destroyed only after TearDown has dropped the wizard, so the page never outlives the server
	// it asks.
	LoopbackHttpServer server;
};

} // namespace

TEST_F(AutoConfigStreamMultitrack, TakesTheRtmpIngestsAndTheIntegerBitratesOfTheConfiguration)
{
	const nlohmann::json ingests = nlohmann::json::array({
		{{"protocol", "RTMP"}, {"url_template", "rtmp://one.test/app/{stream_key}"}},
		{{"protocol", "rtmps"}, {"url_template", "rtmps://two.test/app/{stream_key}?x=1"}},
		{{"protocol", "RTMP"}, {"url_template", "rtmp://three.test/app"}},
		{{"protocol", "RTMP"}, {"url_template", "rtmp://x"}},
		{{"protocol", "SRT"}, {"url_template", "srt://four.test/{stream_key}"}},
	});
	// Only whole numbers count: 3000 + 1000 = 4000. The fraction 1500.5, the text "900" and the
	// entry without a bitrate are skipped rather than rounded, converted or treated as errors.
	const nlohmann::json encoders = nlohmann::json::array({
		Encoder({{"bitrate", 3000}}),
		Encoder({{"bitrate", 1500.5}}),
		Encoder({{"bitrate", "900"}}),
		Encoder({{"rate_control", "CBR"}}),
		Encoder({{"bitrate", 1000u}}),
	});
	server.Respond({200, {"Content-Type: application/json"}, Answer(ingests, encoders)});

	ASSERT_TRUE(page->validatePage());
	// Exactly one request, checked with an ASSERT because its body is read next.
	ASSERT_EQ(server.Requests().size(), 1u);
	const nlohmann::json sent = nlohmann::json::parse(server.Requests()[0].body);
	EXPECT_EQ(sent["authentication"], "live_key");
	// The two limits must be present and null. A const JSON object may not be indexed with a key
	// it lacks, so leaving them out would break the test instead of passing it.
	EXPECT_TRUE(sent["preferences"]["maximum_aggregate_bitrate"].is_null());
	EXPECT_TRUE(sent["preferences"]["maximum_video_tracks"].is_null());
	EXPECT_EQ(sent["preferences"]["vod_track_audio"], false);

	EXPECT_EQ(wizard->multitrackServers, (StringPairs{{"rtmp://one.test/app", "rtmp://one.test/app"},
							  {"rtmps://two.test/app", "rtmps://two.test/app"},
							  {"rtmp://three.test/app", "rtmp://three.test/app"},
							  {"rtmp://x", "rtmp://x"}}));
	// The total from the configuration replaces the spin box's 2500 in all three values.
	EXPECT_EQ(wizard->startBitrate, 4000);
	EXPECT_EQ(wizard->videoBitrate, 4000);
	EXPECT_EQ(wizard->multitrackTargetBitrate, 4000);
	EXPECT_TRUE(wizard->multitrackEnabled);
	EXPECT_TRUE(dialogs->boxes.empty());

	// Another pass appends the servers again.
	server.Respond({200, {}, Answer(ingests, nlohmann::json::array())});
	// This answer has no encoders and so gives no total. The same four ingests are added to the
	// four already there, which makes 8. The start bitrate returns to 2500, while the multitrack
	// target keeps the first pass's 4000.
	ASSERT_TRUE(page->validatePage());
	EXPECT_EQ(wizard->multitrackServers.size(), 8u);
	EXPECT_EQ(wizard->startBitrate, 2500) << "no total: the spin box's bitrate";
	EXPECT_EQ(wizard->multitrackTargetBitrate, 4000) << "an earlier total is not reset";
	EXPECT_TRUE(wizard->multitrackEnabled);
}

TEST_F(AutoConfigStreamMultitrack, AFailedRequestLeavesNoMultitrackValuesAndNoMessage)
{
	struct Case {
		const char *name;
		ScriptedResponse response;
	};
	// One failure at the HTTP level and one answer with status 200 whose JSON breaks off, so both
	// ways of getting no configuration are covered.
	const Case cases[] = {
		{"server error", {500, {}, "broken"}},
		{"unreadable answer", {200, {}, "{\"meta\":"}},
	};
	for (const Case &c : cases) {
		server.Respond(c.response);
		// Validation still succeeds, so the user can go on without multitrack values. Both cases
		// share one wizard, so the second also relies on the first having stored nothing.
		EXPECT_TRUE(page->validatePage()) << c.name;
		EXPECT_TRUE(wizard->multitrackServers.empty()) << c.name;
		EXPECT_EQ(wizard->startBitrate, 2500) << c.name;
		EXPECT_FALSE(wizard->multitrackTargetBitrate) << c.name;
		EXPECT_FALSE(wizard->multitrackEnabled) << c.name;
		EXPECT_TRUE(dialogs->boxes.empty()) << c.name;
	}
	// One request per case: a failure is not retried.
	EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(AutoConfigStreamMultitrack, IsAskedOnlyForTwitchWithMultitrackChosen)
{
	// Each pass lacks one of the two conditions: first Twitch with the box unticked, then the box
	// ticked for another service. Neither may reach the server.
	form->useMultitrackVideo->setChecked(false);
	ASSERT_TRUE(page->validatePage());
	Choose("Amazon IVS");
	form->useMultitrackVideo->setChecked(true);
	ASSERT_TRUE(page->validatePage());
	EXPECT_TRUE(server.Requests().empty());
	EXPECT_FALSE(wizard->multitrackEnabled);
}
