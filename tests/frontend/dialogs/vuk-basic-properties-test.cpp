// The source properties window over a source type of the test's own: edits reach the source at
// once, Cancel and the close question restore or keep them, OK records one undo step, and the
// main window keeps one window that closes when its source goes.
#include "dialogs/vuk-basic-properties.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk.h"

#include "ui_VUKBasicProperties.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The fixture registers four source types, opens the properties window through a real main window
// and drives it by its child widgets, as a user would. Edits run from the text field into the
// source's settings, and the types' update callback counts them in one shared record. No event
// loop runs here, so queued calls and deferred deletions happen when a test delivers them. The
// tests then compare the settings, the undo stack, the message boxes shown and whether the window
// still exists.
struct PropertiesSourceCalls {
	int updates = 0;
	std::string lastLabel;
};

// The callbacks below are lambdas without captures, stored as plain function pointers, so they can
// reach a record only if it lives outside the fixture.
PropertiesSourceCalls properties_source_calls;

// Registers one input type. The two get_properties lambdas differ in one flag; they are written
// twice because a lambda used as a function pointer cannot capture deferred.
void register_properties_source(const char *id, uint32_t flags, bool deferred)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = [](void *) { return "Properties test source"; };
	// The source pointer doubles as the instance data, so nothing is allocated and destroy has
	// nothing to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.get_width = [](void *) -> uint32_t { return 64; };
	info.get_height = [](void *) -> uint32_t { return 32; };
	info.video_render = [](void *, gs_effect *) {};
	info.update = [](void *, vuk_data *settings) {
		properties_source_calls.updates++;
		// The text is copied into a std::string, so it stays readable after the settings object
		// has gone.
		properties_source_calls.lastLabel = vuk_data_get_string(settings, "label");
	};
	if (deferred)
		info.get_properties = [](void *) {
			vuk_properties *props = vuk_properties_create();
			vuk_properties_set_flags(props, VUK_PROPERTIES_DEFER_UPDATE);
			vuk_properties_add_text(props, "label", "Label", VUK_TEXT_DEFAULT);
			return props;
		};
	else
		info.get_properties = [](void *) {
			vuk_properties *props = vuk_properties_create();
			vuk_properties_add_text(props, "label", "Label", VUK_TEXT_DEFAULT);
			return props;
		};
	vuk_register_source(&info);
}

// A transition mixes its two sources; this one draws and mixes nothing.
void register_properties_transition()
{
	vuk_source_info info = {};
	info.id = "props_transition";
	info.type = VUK_SOURCE_TYPE_TRANSITION;
	info.output_flags = VUK_SOURCE_VIDEO;
	info.get_name = [](void *) { return "Properties test transition"; };
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.video_render = [](void *, gs_effect *) {};
	info.audio_render = [](void *, uint64_t *, vuk_source_audio_mix *, uint32_t, size_t, size_t) { return false; };
	// The same "label" field as in the input types, so Edit finds a line edit for transitions too.
	info.get_properties = [](void *) {
		vuk_properties *props = vuk_properties_create();
		vuk_properties_add_text(props, "label", "Label", VUK_TEXT_DEFAULT);
		return props;
	};
	vuk_register_source(&info);
}

// Holds the main window and the source being edited. A test calls Open first, since Edit, Click
// and Settings use the window and the source that it sets up.
class BasicPropertiesWindow : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		// The record outlives a single test, so counts from the test before are dropped here.
		properties_source_calls = {};
		// Video sources take their updates at the next video tick: the audio types count them at once.
		register_properties_source("props_video", VUK_SOURCE_VIDEO, false);
		register_properties_source("props_audio", VUK_SOURCE_AUDIO, false);
		register_properties_source("props_deferred", VUK_SOURCE_AUDIO, true);
		register_properties_transition();
		window = std::make_unique<VUKBasic>();
	}
	void TearDown() override
	{
		// Goes before the main window does. If the properties window has already gone, data() is
		// null and the delete does nothing.
		delete window->properties.data();
		window.reset();
		// Gives up the fixture's source before the base class tears down what it set up.
		source = nullptr;
		MainWindowCoreTest::TearDown();
	}

	// Opens the window the way the main window does, over a new source with "label" set to "old".
	VUKBasicProperties *Open(const char *id = "props_audio")
	{
		VUKDataAutoRelease settings(vuk_data_create());
		vuk_data_set_string(settings, "label", "old");
		VUKSourceAutoRelease created(vuk_source_create(id, "edited", settings, nullptr));
		// The reference in created ends with this function, so the fixture keeps its own for the
		// test to use.
		source = created.Get();
		window->CreatePropertiesWindow(source);
		// Delivers the calls that were queued while the source and the window were made, so none
		// of them turns up in the middle of a test.
		QCoreApplication::sendPostedEvents();
		// Reset last, so a test counts only the updates that follow the opening.
		properties_source_calls = {};
		return window->properties;
	}

	// Types into the first line edit of the properties view. A failed assertion leaves only this
	// helper; the calling test goes on.
	void Edit(const char *text)
	{
		auto *field = window->properties->View()->widget()->findChild<QLineEdit *>();
		ASSERT_NE(field, nullptr);
		field->setText(text);
		// In Qt, setText does not emit textEdited, which stands for typing by the user, so the
		// signal is sent by hand.
		emit field->textEdited(field->text());
	}

	void Click(QDialogButtonBox::StandardButton which)
	{
		auto *box = window->properties->findChild<QDialogButtonBox *>("buttonBox");
		box->button(which)->click();
	}

	// Gives all settings as one JSON text, so a comparison also notices keys that were added or
	// dropped. The text is copied into the result before the settings are released.
	std::string Settings() const
	{
		VUKDataAutoRelease settings(vuk_source_get_settings(source));
		return vuk_data_get_json(settings);
	}

	// Delivers the queued calls, then the deletions they asked for.
	static void Deliver()
	{
		QCoreApplication::sendPostedEvents();
		// Outside a running event loop the plain call above leaves deferred deletions waiting;
		// they have to be asked for by type.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	std::unique_ptr<VUKBasic> window;
	VUKSource source;
};

} // namespace

TEST_F(BasicPropertiesWindow, AnEditReachesTheSourcesSettingsAtOnce)
{
	Open();
	Edit("new");
	EXPECT_EQ(properties_source_calls.updates, 1);
	EXPECT_EQ(properties_source_calls.lastLabel, "new");
	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	EXPECT_STREQ(vuk_data_get_string(settings, "label"), "new");
}

TEST_F(BasicPropertiesWindow, CancelRestoresTheOpeningSettingsExactly)
{
	// With the first type the edit has already reached the source when Cancel is clicked; with the
	// second no update has been sent. Both must end at the opening settings.
	for (const char *id : {"props_audio", "props_deferred"}) {
		SCOPED_TRACE(id);
		Open(id);
		const std::string opened = Settings();
		Edit("new");
		Click(QDialogButtonBox::Cancel);
		EXPECT_EQ(Settings(), opened);
		EXPECT_TRUE(window->undoStack.UndoItems().empty());
		EXPECT_TRUE(dialogs->boxes.empty()) << "nothing to ask once restored";
		Deliver();
		EXPECT_TRUE(window->properties.isNull()) << "the window closed and went";
	}
}

TEST_F(BasicPropertiesWindow, OkKeepsTheEditsAndRecordsOneUndoStepThatUndoAndRedoApply)
{
	Open();
	Edit("new");
	Click(QDialogButtonBox::Ok);
	Deliver();
	EXPECT_TRUE(window->properties.isNull());
	ASSERT_EQ(window->undoStack.UndoItems().size(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Property Change on 'edited'");

	// The rename comes between the edit and the undo, so a step that looked its source up by the
	// old name would fail here.
	vuk_source_set_name(source, "renamed");
	window->undoStack.undo();
	VUKDataAutoRelease undone(vuk_source_get_settings(source));
	EXPECT_STREQ(vuk_data_get_string(undone, "label"), "old");
	window->undoStack.redo();
	VUKDataAutoRelease redone(vuk_source_get_settings(source));
	EXPECT_STREQ(vuk_data_get_string(redone, "label"), "new");
}

TEST_F(BasicPropertiesWindow, OkWithoutChangesRecordsNothing)
{
	Open();
	Click(QDialogButtonBox::Ok);
	Deliver();
	EXPECT_TRUE(window->properties.isNull());
	EXPECT_TRUE(window->undoStack.UndoItems().empty());
}

TEST_F(BasicPropertiesWindow, DeferredUpdatesReachTheSourceOnlyOnOk)
{
	Open("props_deferred");
	Edit("new");
	// The edit alone sends nothing; the single update counted below comes from OK and carries the
	// new text.
	EXPECT_EQ(properties_source_calls.updates, 0);
	Click(QDialogButtonBox::Ok);
	EXPECT_EQ(properties_source_calls.updates, 1);
	EXPECT_EQ(properties_source_calls.lastLabel, "new");
}

// One answer to the close question, with whether the window stays open and what "label" the source
// holds afterwards.
struct CloseQuestionCase {
	QMessageBox::StandardButton answer;
	bool staysOpen;
	const char *label;
};

TEST_F(BasicPropertiesWindow, ClosingWithChangesAsksWhetherToKeepThem)
{
	const CloseQuestionCase cases[] = {
		{QMessageBox::Cancel, true, "new"},
		{QMessageBox::Save, false, "new"},
		{QMessageBox::Discard, false, "old"},
	};
	for (const CloseQuestionCase &c : cases) {
		SCOPED_TRACE(c.label);
		dialogs->boxes.clear();
		Open();
		Edit("new");
		// The answer is queued before reject, because the question is asked and answered inside
		// that call.
		dialogs->answers.push_back(c.answer);
		window->properties->reject();
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].title, "Settings Changed");
		VUKDataAutoRelease settings(vuk_source_get_settings(source));
		EXPECT_STREQ(vuk_data_get_string(settings, "label"), c.label);
		// The window can still be asked after it closed, because no deferred deletion has been
		// delivered yet.
		EXPECT_EQ(window->properties->isVisible(), c.staysOpen);
		EXPECT_TRUE(window->undoStack.UndoItems().empty());
		// Removes the window at once, whether the answer left it open or closed, so that the next
		// pass starts afresh.
		delete window->properties.data();
	}
}

TEST_F(BasicPropertiesWindow, RestoreDefaultsEmptiesTheSettingsOnlyWhenConfirmed)
{
	Open();
	// The answers are used in order: the first click is refused, the second confirmed.
	dialogs->answers = {QMessageBox::No, QMessageBox::Yes};
	window->properties->findChild<QPushButton *>("defaultsButton")->click();
	EXPECT_NE(Settings(), "{}");
	window->properties->findChild<QPushButton *>("defaultsButton")->click();
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[1].title, "Reset Properties");
	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	EXPECT_STREQ(vuk_data_get_string(settings, "label"), "");
	// One update for two clicks: the refused one sent nothing to the source.
	EXPECT_EQ(properties_source_calls.updates, 1);
}

TEST_F(BasicPropertiesWindow, ARemovedSourceClosesTheWindow)
{
	Open();
	// The fixture still holds a reference, so the source is marked as removed but not destroyed;
	// the window has to react to the removal itself.
	vuk_source_remove(source);
	Deliver();
	EXPECT_TRUE(window->properties.isNull());
}

TEST_F(BasicPropertiesWindow, ARenameRetitlesTheWindow)
{
	Open();
	EXPECT_EQ(window->properties->windowTitle(), "Properties for 'edited'");
	vuk_source_set_name(source, "renamed");
	Deliver();
	EXPECT_EQ(window->properties->windowTitle(), "Properties for 'renamed'");
}

TEST_F(BasicPropertiesWindow, OpeningAnotherClosesTheOpenOne)
{
	// A QPointer turns null when its object is deleted, so the first window can be checked after
	// it has gone.
	QPointer<VUKBasicProperties> first = Open();
	QPointer<VUKBasicProperties> second = Open();
	Deliver();
	EXPECT_TRUE(first.isNull());
	EXPECT_FALSE(second.isNull());
	EXPECT_EQ(window->properties, second);
}

TEST_F(BasicPropertiesWindow, VideoInputsAndTransitionsShowThePreviewAndOnlyTransitionsThePreviewButton)
{
	Open("props_video");
	// isHidden tells whether the widget itself was hidden, whatever the state of its parents.
	EXPECT_FALSE(window->properties->findChild<QWidget *>("preview")->isHidden());
	EXPECT_TRUE(window->properties->findChild<QWidget *>("transitionButton")->isHidden());
	Open("props_audio");
	EXPECT_TRUE(window->properties->findChild<QWidget *>("preview")->isHidden());
	EXPECT_TRUE(window->properties->findChild<QWidget *>("transitionButton")->isHidden());
	Open("props_transition");
	EXPECT_FALSE(window->properties->findChild<QWidget *>("preview")->isHidden());
	auto *preview = window->properties->findChild<QPushButton *>("transitionButton");
	EXPECT_FALSE(preview->isHidden());
	// No expectation follows: the two clicks and the edit only have to run through on a
	// transition.
	preview->click();
	preview->click();
	Edit("new");
}

TEST_F(BasicPropertiesWindow, ClosingStoresTheWindowSize)
{
	Open();
	window->properties->resize(640, 480);
	Click(QDialogButtonBox::Cancel);
	// The size is read without delivering deferred deletions, so it must be stored on closing and
	// not later, when the window is destroyed.
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "PropertiesWindow", "cx"), 640);
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "PropertiesWindow", "cy"), 480);
}
