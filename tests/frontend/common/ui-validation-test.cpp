// The questions before an output starts: no video sources, and stream settings that cannot connect.
#include "common/ui-validation.hpp"
#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/modal-answer.hpp"

#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class UIValidationTest : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		// The core sources and the window are optionals so that they can be built here, after
		// StartAppInit, and not together with the fixture object.
		core.emplace();
		window.emplace();
		// Shown because the question about missing sources is asked only for a visible window.
		window->show();
	}
	void TearDown() override
	{
		// Taken down in the reverse order of SetUp: the window, the core sources, then the base.
		window.reset();
		core.reset();
		FrontendTest::TearDown();
	}

	std::optional<CoreSources> core;
	std::optional<QWidget> window;
};

} // namespace

TEST_F(UIValidationTest, WithoutVideoSourcesAVisibleWindowAsksAndFollowsTheAnswer)
{
	// An audio source alone does not count as video, so the question still comes up.
	core->AddAudio("Mic");
	// Used up in order: No makes the first call return false, Yes makes the second return true.
	dialogs->answers = {QMessageBox::No, QMessageBox::Yes};
	EXPECT_FALSE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.title, "No Sources");
	EXPECT_TRUE(box.text.startsWith("It looks like"));
	EXPECT_TRUE(box.text.contains("\n\nYou can add sources"));
	EXPECT_EQ(box.buttons, (std::vector<std::pair<QMessageBox::StandardButton, QString>>{{QMessageBox::Yes, "Yes"},
											     {QMessageBox::No, "No"}}));
	EXPECT_EQ(box.roles, (std::vector{QMessageBox::YesRole, QMessageBox::NoRole}));
}

TEST_F(UIValidationTest, AsksOnlyWhenNoVideoSourceAndTheWindowIsVisible)
{
	// Without a window nothing is asked and the start goes on.
	EXPECT_TRUE(UIValidation::ConfirmNoSources(nullptr));
	window->hide();
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(dialogs->boxes.empty());

	// Visible again, so that only the video source can be the reason for the missing question.
	window->show();
	core->AddVideo("Camera");
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(dialogs->boxes.empty());
}

namespace {

// A service type whose connection details are its settings' "server" and "key"; its instances
// count themselves, so a test sees the reference it handed over released.
struct StreamServiceType {
	// Holds the characters that the registration and get_name point to, so the object must outlive
	// every use of the registered type.
	std::string id;
	// Read on every query and not copied at creation, so a test can change it after registering
	// the type.
	bool canConnect = true;
	// Goes up in create and down in destroy; 0 means that no instance is left.
	int live = 0;
};

struct StreamService {
	StreamServiceType *type;
	// A counted reference of the instance's own, taken in create and released in destroy.
	vuk_data *settings;
};

// The type object travels as type_data, because the callbacks are plain function pointers and can
// capture nothing.
void RegisterStreamServiceType(StreamServiceType &type, const char *id)
{
	// Set before c_str is taken below, since assigning afterwards could move the characters.
	type.id = id;
	vuk_service_info info = {};
	info.id = type.id.c_str();
	info.type_data = &type;
	info.get_name = [](void *typeData) { return static_cast<StreamServiceType *>(typeData)->id.c_str(); };
	info.create = [](vuk_data *settings, vuk_service *service) -> void * {
		auto *serviceType = static_cast<StreamServiceType *>(vuk_service_get_type_data(service));
		serviceType->live++;
		// Keeps the settings alive after the caller has released its own reference, as the test of
		// missing settings does straight after creating the service.
		vuk_data_addref(settings);
		return new StreamService{serviceType, settings};
	};
	info.destroy = [](void *data) {
		auto *service = static_cast<StreamService *>(data);
		service->type->live--;
		vuk_data_release(service->settings);
		delete service;
	};
	info.get_protocol = [](void *) { return "RTMP"; };
	info.can_try_to_connect = [](void *data) { return static_cast<StreamService *>(data)->type->canConnect; };
	// Answers from the settings: kind 0 gives the server, kind 2 the key, and other kinds give
	// null.
	info.get_connect_info = [](void *data, uint32_t kind) -> const char * {
		vuk_data *settings = static_cast<StreamService *>(data)->settings;
		return kind == 0   ? vuk_data_get_string(settings, "server")
		       : kind == 2 ? vuk_data_get_string(settings, "key")
				   : nullptr;
	};
	vuk_register_service(&info);
}

struct StreamSettingsCase {
	const char *type;
	const char *server;
	const char *key;
	const char *text;
};

} // namespace

TEST_F(UIValidationTest, NamesTheMissingStreamSettingAndReleasesTheService)
{
	StreamServiceType custom, common;
	RegisterStreamServiceType(custom, "rtmp_custom");
	RegisterStreamServiceType(common, "rtmp_common");
	// Both types refuse to connect, which is what makes the check look for a missing setting and
	// ask.
	custom.canConnect = common.canConnect = false;
	// An empty server is tried with both types, an empty key only with "rtmp_common". The last
	// case lacks both and expects one joint text, not two boxes.
	const StreamSettingsCase cases[] = {
		{"rtmp_custom", "", "key", "The stream server is missing. Open Settings to enter a server address."},
		{"rtmp_common", "rtmp://127.0.0.1/live", "",
		 "The stream key is missing. Open Settings to enter a stream key."},
		{"rtmp_common", "", "key", "The stream server is missing. Open Settings to enter a server address."},
		{"rtmp_common", "", "",
		 "The stream server and the stream key are missing. Open Settings to enter them."},
	};
	for (const StreamSettingsCase &c : cases) {
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "server", c.server);
		vuk_data_set_string(settings, "key", c.key);
		vuk_service *service = vuk_service_create(c.type, "Stream", settings, nullptr);
		vuk_data_release(settings);
		ASSERT_NE(service, nullptr);
		// Emptied for each case, so the size of 1 below counts this case's box alone.
		dialogs->boxes.clear();
		dialogs->answers = {QMessageBox::Open};

		EXPECT_EQ(UIValidation::ConfirmStreamSettings(&*window, service),
			  StreamSettingsCheck::OpenStreamSettings)
			<< c.text;
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		const RecordedBox &box = dialogs->boxes[0];
		EXPECT_EQ(box.icon, QMessageBox::Warning);
		EXPECT_EQ(box.title, "Missing Stream Setup");
		EXPECT_EQ(box.text, c.text);
		EXPECT_EQ(box.buttons, (std::vector<std::pair<QMessageBox::StandardButton, QString>>{
					       {QMessageBox::Open, "Open Settings"}, {QMessageBox::Cancel, "Cancel"}}));
		EXPECT_EQ(box.roles, (std::vector{QMessageBox::NoRole, QMessageBox::NoRole}));
		EXPECT_EQ(box.defaultButton, QMessageBox::Open);
		EXPECT_EQ(box.escapeButton, QMessageBox::Cancel);
		// ConfirmStreamSettings takes over the reference it is given, so the test never releases
		// the service; a count above 0 would mean a leaked one.
		EXPECT_EQ(custom.live + common.live, 0) << "the reference taken over is released";
	}
}

TEST_F(UIValidationTest, StreamSettingsAnswersFollowTheButtonAndAConnectableServiceGoesOn)
{
	StreamServiceType type;
	RegisterStreamServiceType(type, "rtmp_common");
	// Makes a fresh service on every call and hands its only reference over. The given answer
	// replaces any left unused by an earlier call.
	auto check = [&](QMessageBox::StandardButton answer) {
		dialogs->answers = {answer};
		return UIValidation::ConfirmStreamSettings(
			&*window, vuk_service_create("rtmp_common", "Stream", nullptr, nullptr));
	};

	// The prepared answer Open would give OpenStreamSettings. ContinueStart shows that it was not
	// even consulted.
	EXPECT_EQ(check(QMessageBox::Open), StreamSettingsCheck::ContinueStart);
	EXPECT_TRUE(dialogs->boxes.empty()) << "a service that can connect asks nothing";
	EXPECT_EQ(type.live, 0);

	type.canConnect = false;
	EXPECT_EQ(check(QMessageBox::Cancel), StreamSettingsCheck::CancelStart);
	// Neither Open nor Cancel was chosen, and the start then goes on; only an explicit Cancel
	// stops it.
	EXPECT_EQ(check(QMessageBox::NoButton), StreamSettingsCheck::ContinueStart);
	// One box for Cancel and one for NoButton; the first call, which could connect, added none.
	EXPECT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(type.live, 0);
}

TEST_F(UIValidationTest, TheRealStreamBoxGivesTheSettingsOnEnterAndCancelsOnEscape)
{
	StreamServiceType type;
	RegisterStreamServiceType(type, "rtmp_common");
	type.canConnect = false;
	// Without a provider the real QMessageBox comes up instead of a recorded one. The returned
	// value is held until the test ends.
	auto scripted = SetDialogProvider(nullptr);
	const std::pair<Qt::Key, StreamSettingsCheck> cases[] = {
		{Qt::Key_Return, StreamSettingsCheck::OpenStreamSettings},
		{Qt::Key_Escape, StreamSettingsCheck::CancelStart},
	};
	for (const auto &[key, check] : cases) {
		QString shownText;
		// Armed before the check, which does not return until its box is closed. The copy "key =
		// key" is there because C++17 lambdas cannot capture a structured binding by its name.
		AnswerNextModal([&shownText, key = key](QWidget *box) {
			shownText = static_cast<QMessageBox *>(box)->text();
			QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
			// The key goes to the box itself and not to a button, so the default and escape
			// buttons decide the result.
			QApplication::sendEvent(box, &press);
		});
		EXPECT_EQ(UIValidation::ConfirmStreamSettings(
				  &*window, vuk_service_create("rtmp_common", "Stream", nullptr, nullptr)),
			  check);
		EXPECT_EQ(shownText, "The stream server and the stream key are missing. Open Settings to enter them.");
		EXPECT_EQ(type.live, 0);
	}
}
