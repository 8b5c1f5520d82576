// The locale strings, the error, question and notice boxes and the help box: recorded through the
// dialog seam, and once each as real boxes answered by a timer.
#include "app/run-program.hpp"
#include "app/startup-options.hpp"
#include "common/dialog-provider.hpp"
#include "common/error-box.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/vuk-message-box.hpp"
#include "app/vuk-translator.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/modal-answer.hpp"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

using Buttons = std::vector<std::pair<QMessageBox::StandardButton, QString>>;

// Checks what the boxes ask for and what they answer, in two ways. By default the fixture's dialog
// provider records each request in dialogs->boxes and takes scripted replies from
// dialogs->answers. After SetDialogProvider(nullptr) real boxes open and block their caller, so
// AnswerNextModal has to be armed before the call that shows the box. Locale lines are added to
// the English file before the application starts, and the translator is installed after that. The
// last tests cover the startup help and the event filter.
class MessageBoxes : public FrontendTest {
      protected:
	// Starts the application with these lines added to the English locale, and its translator.
	void StartWithLocale(const std::string &extra)
	{
		const auto locale = run_dir / "data/vuk-studio/locale/en-US.ini";
		WriteFile(locale, ReadFile(locale) + extra);
		StartAppInit();
		app->installTranslator(&translator);
	}

	// A member and not a local of StartWithLocale: installTranslator keeps only the pointer, so
	// the object has to last beyond that call.
	VUKTranslator translator;
};

// Records the context and word of every lookup, answering each word in capitals.
class ContextRecordingTranslator : public QTranslator {
      public:
	// No translation file is loaded, so the base class would report an empty translator, and
	// installTranslator returns false for an empty one.
	bool isEmpty() const override { return false; }
	QString translate(const char *context, const char *sourceText, const char *, int) const override
	{
		lookups.emplace_back(context, sourceText);
		return QString::fromUtf8(sourceText).toUpper();
	}
	// Mutable because translate() is const in the base class but has to record here.
	mutable std::vector<std::pair<std::string, std::string>> lookups;
};

void press_key(QWidget *widget, Qt::Key key)
{
	QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
	QApplication::sendEvent(widget, &press);
}

void click_button(QWidget *box, const QString &text)
{
	// Matches the label exactly as shown, so a translated button must be asked for by its
	// translated word.
	for (QPushButton *button : box->findChildren<QPushButton *>())
		if (button->text() == text) {
			button->click();
			return;
		}
	// A non-fatal failure: the test is marked as failed, but the box has not been answered.
	ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

TEST_F(MessageBoxes, LocaleStringsFallBackToTheKey)
{
	StartWithLocale("Test.Present=\"Présent\"\n");
	EXPECT_EQ(LocaleString("Test.Present"), QString::fromUtf8("Présent"));
	const char *absent = "Test.Absent";
	EXPECT_EQ(LocaleText(absent), absent);
	EXPECT_EQ(LocaleString(absent), "Test.Absent");
}

TEST_F(MessageBoxes, QuestionAddsTheTranslatedButtonsOfItsTableOnly)
{
	StartWithLocale("Yes=\"Oui\"\nNo=\"Non\"\n");
	dialogs->answers.push_back(QMessageBox::No);
	EXPECT_EQ(VUKMessageBox::question(nullptr, "Title", "Text",
					  QMessageBox::Yes | QMessageBox::No | QMessageBox::Help, QMessageBox::No),
		  QMessageBox::No);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.title, "Title");
	EXPECT_EQ(box.text, "Text");
	// Help was requested too, but it is not in the table of translated buttons and is dropped
	// without a trace.
	EXPECT_EQ(box.buttons, (Buttons{{QMessageBox::Yes, "Oui"}, {QMessageBox::No, "Non"}}));
	EXPECT_EQ(box.defaultButton, QMessageBox::No);

	// A default that is not among the buttons leaves the choice to the toolkit.
	VUKMessageBox::question(nullptr, "Title", "Text", QMessageBox::Yes, QMessageBox::No);
	EXPECT_EQ(dialogs->boxes[1].defaultButton, QMessageBox::NoButton);
}

TEST_F(MessageBoxes, QuestionButtonsComeInTableOrder)
{
	StartWithLocale("");
	// With every bit set, the order of the result can come only from the table, and any button
	// outside the table has to be left out.
	VUKMessageBox::question(nullptr, "Title", "Text", QMessageBox::StandardButtons(0xffffffff));
	std::vector<QMessageBox::StandardButton> ids;
	for (const auto &button : dialogs->boxes.at(0).buttons)
		ids.push_back(button.first);
	EXPECT_EQ(ids, (std::vector<QMessageBox::StandardButton>{
			       QMessageBox::Ok, QMessageBox::Open, QMessageBox::Save, QMessageBox::Cancel,
			       QMessageBox::Close, QMessageBox::Discard, QMessageBox::Apply, QMessageBox::Reset,
			       QMessageBox::Yes, QMessageBox::No, QMessageBox::Abort, QMessageBox::Retry,
			       QMessageBox::Ignore}));
}

TEST_F(MessageBoxes, ButtonWordsAreLookedUpInTheMessageBoxContext)
{
	StartApp();
	ContextRecordingTranslator recorder;
	app->installTranslator(&recorder);
	recorder.lookups.clear(); // the application's own lookup on installing
	VUKMessageBox::question(nullptr, "Title", "Text", QMessageBox::StandardButtons(0xffffffff));
	VUKMessageBox::warning(nullptr, "Title", "Text");
	app->removeTranslator(&recorder);

	// Thirteen words from the question in table order, then the single OK of the warning.
	const char *words[] = {"OK",    "Open", "Save", "Cancel", "Close", "Discard", "Apply",
			       "Reset", "Yes",  "No",   "Abort",  "Retry", "Ignore",  "OK"};
	std::vector<std::pair<std::string, std::string>> expected;
	for (const char *word : words)
		expected.emplace_back("VUKMessageBox", word);
	EXPECT_EQ(recorder.lookups, expected);
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	// Index 12 is the last of the thirteen buttons. The capitals show that the translator's
	// answer, and not the source word, reached the label.
	EXPECT_EQ(dialogs->boxes[0].buttons.at(12), std::make_pair(QMessageBox::Ignore, QString("IGNORE")));
	EXPECT_EQ(dialogs->boxes[1].buttons, (Buttons{{QMessageBox::Ok, "OK"}}));
}

TEST_F(MessageBoxes, NoticesHaveOneTranslatedAcceptButton)
{
	StartWithLocale("OK=\"D'accord\"\n");
	VUKMessageBox::information(nullptr, "Note", "Something");
	VUKMessageBox::warning(nullptr, "Careful", "Something");
	VUKMessageBox::critical(nullptr, "Failed", "Something");
	ASSERT_EQ(dialogs->boxes.size(), 3u);
	const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(dialogs->boxes[i].icon, icons[i]);
		EXPECT_EQ(dialogs->boxes[i].buttons, (Buttons{{QMessageBox::Ok, "D'accord"}}));
		EXPECT_EQ(dialogs->boxes[i].roles, std::vector{QMessageBox::AcceptRole});
	}
}

TEST_F(MessageBoxes, ErrorBoxFormatsItsTextUnderTheUntranslatedTitleError)
{
	StartWithLocale("Error=\"Erreur\"\n");
	ErrorBox(nullptr, "Failed to open %s: %d", "global.ini", -2);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Critical);
	// The locale offers "Erreur", but the title does not go through it.
	EXPECT_EQ(box.title, "Error");
	EXPECT_EQ(box.text, "Failed to open global.ini: -2");
	// The empty label means that ErrorBox hands over no word of its own for the button.
	EXPECT_EQ(box.buttons, (Buttons{{QMessageBox::Ok, QString()}}));
	EXPECT_EQ(box.defaultButton, QMessageBox::NoButton);
}

TEST_F(MessageBoxes, ErrorBoxCutsAt8191BytesOnACharacterBoundary)
{
	StartWithLocale("Error=\"Erreur\"\n");
	struct Case {
		std::string text;
		std::string shown;
	};
	// At most 8191 bytes are shown, and a character that would be split is dropped whole. With
	// 8190 letters and a two-byte character, the cut would keep only its first byte, so 8190 bytes
	// remain. With 8189 letters the same character ends exactly at 8191 and stays, and only the
	// "b" after it is lost.
	const Case cases[] = {
		{std::string(10000, 'a'), std::string(8191, 'a')},
		{std::string(8191, 'a'), std::string(8191, 'a')},
		// A two-byte character on bytes 8190 and 8191, a three-byte one on 8189 to 8191, a four-byte
		// one on 8188 to 8191.
		{std::string(8190, 'a') + "é" + "b", std::string(8190, 'a')},
		{std::string(8189, 'a') + "€", std::string(8189, 'a')},
		{std::string(8188, 'a') + "\U0001F600", std::string(8188, 'a')},
		{std::string(8189, 'a') + "é" + "b", std::string(8189, 'a') + "é"},
	};
	for (const Case &c : cases) {
		// Emptied for each case so that index 0 is the box of this case.
		dialogs->boxes.clear();
		ErrorBox(nullptr, "%s", c.text.c_str());
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].text.toStdString(), c.shown) << "length " << c.text.size();
		EXPECT_EQ(dialogs->boxes[0].title, "Error");
	}
}

TEST_F(MessageBoxes, RealBoxesAnswerByTheirButtonsAndEscape)
{
	StartWithLocale("");
	// From here on the boxes are real, and each call blocks until the answer armed before it
	// closes the box.
	auto scripted = SetDialogProvider(nullptr);

	AnswerNextModal([](QWidget *box) { press_key(box, Qt::Key_Escape); });
	// No escape button is named in the call, yet Escape has to count as No.
	EXPECT_EQ(VUKMessageBox::question(nullptr, "Title", "Text", QMessageBox::Yes | QMessageBox::No),
		  QMessageBox::No);

	AnswerNextModal([](QWidget *box) { click_button(box, "Yes"); });
	EXPECT_EQ(VUKMessageBox::question(nullptr, "Title", "Text"), QMessageBox::Yes);

	QStringList titles;
	// All four answers are armed in advance, one for each box below. The list of titles then shows
	// that each box was met once and in order.
	for (int i = 0; i < 4; i++)
		AnswerNextModal([&titles](QWidget *box) {
			titles << box->windowTitle();
			click_button(box, "OK");
		});
	VUKMessageBox::information(nullptr, "Note", "Text");
	VUKMessageBox::warning(nullptr, "Careful", "Text");
	VUKMessageBox::critical(nullptr, "Failed", "Text");
	ErrorBox(nullptr, "%s", "broken");
	EXPECT_EQ(titles, (QStringList{"Note", "Careful", "Failed", "Error"}));
}

TEST_F(MessageBoxes, RealBoxesKeepTheRequestedDefaultAndEscapeOfCustomButtons)
{
	StartApp();
	auto scripted = SetDialogProvider(nullptr);
	MessageBoxRequest request;
	request.title = "Custom";
	// Both buttons have the same role, so the role cannot tell them apart: only the default and
	// escape ids of the request decide what Return and Escape give.
	request.buttons = {{QMessageBox::Open, "Settings", QMessageBox::NoRole},
			   {QMessageBox::Cancel, "Stop", QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Open;
	request.escapeButton = QMessageBox::Cancel;

	AnswerNextModal([](QWidget *box) { press_key(box, Qt::Key_Return); });
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::Open);
	AnswerNextModal([](QWidget *box) { press_key(box, Qt::Key_Escape); });
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::Cancel);
}

TEST_F(MessageBoxes, AnEndingSessionCancelsTheOpenBoxAndAnswersLaterOnesAtOnce)
{
	StartApp();
	auto scripted = SetDialogProvider(nullptr);
	MessageBoxRequest request;
	request.title = "Scene Collection Could Not Be Read";
	request.buttons = {{QMessageBox::Ok, QString()}, {QMessageBox::Cancel, QString()}};
	request.defaultButton = QMessageBox::Ok;
	request.escapeButton = QMessageBox::Cancel;

	bool wasOpen = false;
	// The answer presses nothing. Setting the flag while the box is open has to close it, with the
	// escape button as its result.
	AnswerNextModal([&](QWidget *) {
		wasOpen = true;
		SetDialogsCancelledForShutdown(true);
	});
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::Cancel);
	EXPECT_TRUE(wasOpen);
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

	// Shown, a box would wait for an answer nobody gives: the test would end at the deadline.
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::Cancel);
	// Without an escape button there is nothing to stand for cancelling, so the answer is
	// NoButton, even though the request still has a Cancel button.
	request.escapeButton = QMessageBox::NoButton;
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::NoButton);
	QDialog window;
	// The flag holds for the provider's other dialogs too, each giving its own form of a cancelled
	// answer.
	EXPECT_EQ(GetDialogProvider().RunDialog(window), QDialog::Rejected);
	EXPECT_FALSE(GetDialogProvider().ShowNamePrompt({}).accepted);
	EXPECT_TRUE(GetDialogProvider().ShowOpenFileChooser({}).isEmpty());

	// The flag has to be cleared first, or the next box would again be answered without being
	// shown. Return then picks the default, Ok.
	SetDialogsCancelledForShutdown(false);
	AnswerNextModal([](QWidget *box) { press_key(box, Qt::Key_Return); });
	EXPECT_EQ(GetDialogProvider().ShowMessageBox(request), QMessageBox::Ok) << "a new session shows boxes again";
}

TEST_F(MessageBoxes, HelpIsShownInABoxAndExitsWithZero)
{
	char name[] = "vuk64";
	char help[] = "--help";
	// Null-terminated like the arguments of main; the count of 2 leaves the terminator out.
	char *argv[] = {name, help, nullptr};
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
	// Key events are created as accepted. Clearing the flag makes clear that the true result below
	// comes from the filter's return value.
	press.ignore();
	EXPECT_TRUE(QCoreApplication::sendEvent(&watched, &press));
	// The filter lets the release through to a plain QObject, which does not handle key events, so
	// sendEvent returns false.
	EXPECT_FALSE(QCoreApplication::sendEvent(&watched, &release));
	EXPECT_EQ(calls, 2);
}

TEST_F(MessageBoxes, EventFilterWithoutACallablePassesEveryEvent)
{
	StartApp();
	QObject watched;
	VUKEventFilter filter(nullptr);
	watched.installEventFilter(&filter);
	QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
	press.ignore();
	// The missing callable must not be called. The event goes on to the watched object, which does
	// not handle it.
	EXPECT_FALSE(QCoreApplication::sendEvent(&watched, &press));
}
