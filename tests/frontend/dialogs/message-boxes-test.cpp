// The error, question and warning boxes and the help box, answered through the dialog seam.
#include "app/run-program.hpp"
#include "app/startup-options.hpp"
#include "dialogs/error-box.hpp"
#include "dialogs/vuk-event-filter.hpp"
#include "dialogs/vuk-message-box.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// The tests open boxes through the program's own calls and then read what the scripted dialog
// provider recorded, in the order of the calls, so no real box waits for a user. An answer has to
// be queued in the provider before the call that opens the box. The last test uses no box: it
// sends key events to a plain object and watches what its filter lets through.
class MessageBoxes : public FrontendTest {};

using Buttons = std::vector<std::pair<QMessageBox::StandardButton, QString>>;

} // namespace

TEST_F(MessageBoxes, ErrorBoxFormatsItsTextUnderTheTitleError)
{
	StartApp();
	ErrorBox(nullptr, "Failed to open %s: %d", "global.ini", -2);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Critical);
	EXPECT_EQ(box.title, "Error");
	EXPECT_EQ(box.text, "Failed to open global.ini: -2");
	// Ok is recorded with an empty text here, while the VUKMessageBox calls below give each button
	// a locale text.
	EXPECT_EQ(box.buttons, (Buttons{{QMessageBox::Ok, QString()}}));
}

TEST_F(MessageBoxes, ErrorBoxCutsItsTextAtTheBuffer)
{
	StartApp();
	const std::string long_text(10000, 'x');
	ErrorBox(nullptr, "%s", long_text.c_str());
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	// The 10000 characters come back as 8191, what an 8192-byte buffer holds beside its
	// terminating zero. The text is plain ASCII, so bytes and QString characters count the same.
	EXPECT_EQ(dialogs->boxes[0].text.size(), 8191);
}

TEST_F(MessageBoxes, QuestionButtonsCarryTheLocaleTextsAndTheAnswerComesBack)
{
	StartAppInit();
	// No differs from the default button Cancel, so the returned value must come from this queued
	// answer.
	dialogs->answers.push_back(QMessageBox::No);
	EXPECT_EQ(VUKMessageBox::question(nullptr, "Title", "Text",
					  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
					  QMessageBox::Cancel),
		  QMessageBox::No);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.title, "Title");
	EXPECT_EQ(box.text, "Text");
	EXPECT_EQ(box.buttons,
		  (Buttons{{QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancel"}}));
	EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);

	VUKMessageBox::warning(nullptr, "Careful", "Something");
	VUKMessageBox::information(nullptr, "Note", "Something else");
	ASSERT_EQ(dialogs->boxes.size(), 3u);
	EXPECT_EQ(dialogs->boxes[1].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[1].buttons, (Buttons{{QMessageBox::Ok, "OK"}}));
	EXPECT_EQ(dialogs->boxes[2].icon, QMessageBox::Information);
}

TEST_F(MessageBoxes, HelpIsShownInABoxAndExitsWithZero)
{
	char name[] = "vuk64";
	char help[] = "--help";
	char *argv[] = {name, help, nullptr};
	// No start of the app comes first: the help box must work from the argument vector alone.
	EXPECT_EQ(ShowStartupHelp(2, argv), 0);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Help");
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information);
	EXPECT_EQ(dialogs->boxes[0].text, StartupHelpText());
}

TEST_F(MessageBoxes, EventFilterConsumesWhatItsCallableSays)
{
	StartApp();
	QObject watched;
	int calls = 0;
	VUKEventFilter filter([&](QObject *object, QEvent *event) {
		calls++;
		EXPECT_EQ(object, &watched);
		return event->type() == QEvent::KeyPress;
	});
	watched.installEventFilter(&filter);
	QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
	QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
	// A new key event starts out accepted. Clearing the flag keeps it from being mistaken for the
	// result, as sendEvent reports what the filter returned.
	press.ignore();
	EXPECT_TRUE(QCoreApplication::sendEvent(&watched, &press));
	EXPECT_FALSE(QCoreApplication::sendEvent(&watched, &release));
	// The filter is called for both events, though it consumes only the press.
	EXPECT_EQ(calls, 2);
}
