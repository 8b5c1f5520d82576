// The name prompts: trimming, cancelling, the option form, and the real dialog's field.
#include "common/dialog-provider.hpp"
#include "common/name-dialog.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/modal-answer.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Checks the name prompts at three depths. First the static prompt functions run against replies
// queued in dialogs->nameAnswers, and the requests they built are read back from
// dialogs->namePrompts. Then a NameDialog is prepared and inspected without being run. Finally
// real prompts are driven by AnswerNextModal, which must be armed before the blocking call.
// Trimming belongs to the prompt functions, so it shows in the first and last group.
class NamePrompts : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
	}
};

NamePromptAnswer ok(const QString &text, bool option = false)
{
	return {true, text, option};
}

void type_text(QWidget *widget, const QString &text)
{
	// The unknown key carries no editing command, so the field simply inserts the text of the
	// event.
	QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
	QApplication::sendEvent(widget, &press);
}

} // namespace

TEST_F(NamePrompts, TheNameComesBackWithoutLeadingAndTrailingBlanks)
{
	struct Case {
		QString entered;
		std::string name;
	};
	// Spaces and tabs are cut at both ends only, so "a b" keeps its inner space. No-break spaces
	// stay, and a name of blanks alone is still accepted, as an empty string.
	const Case cases[] = {
		{"  Scene\t", "Scene"},
		{"   ", ""},
		{"\t a b \t", "a b"},
		{QString::fromUtf8("\u00a0Name\u00a0"), "\u00a0Name\u00a0"},
	};
	for (const Case &c : cases) {
		dialogs->nameAnswers.push_back(ok(c.entered));
		// A value that no case expects, so a name left unwritten would show, even where the result
		// is empty.
		std::string name = "before";
		EXPECT_TRUE(NameDialog::PromptForName(nullptr, "Title", "Text", name, "Proposal"));
		EXPECT_EQ(name, c.name);
	}
	const NamePromptRequest &request = dialogs->namePrompts.at(0);
	EXPECT_EQ(request.title, "Title");
	EXPECT_EQ(request.text, "Text");
	EXPECT_EQ(request.defaultText, "Proposal");
	EXPECT_FALSE(request.withOption);
}

TEST_F(NamePrompts, CancelLeavesTheNameAndTheOptionAlone)
{
	std::string name = "kept";
	bool option = true;
	// The refused reply carries a different text and option state, so anything copied from it
	// would show in the checks below.
	dialogs->nameAnswers.push_back({false, "typed", false});
	EXPECT_FALSE(NameDialog::PromptForName(nullptr, "Title", "Text", name));
	dialogs->nameAnswers.push_back({false, "typed", false});
	EXPECT_FALSE(NameDialog::PromptForNameWithOption(nullptr, "Title", "Text", name, "Wizard", option));
	EXPECT_EQ(name, "kept");
	EXPECT_TRUE(option);
}

TEST_F(NamePrompts, TheOptionFormShowsAndReturnsTheBoxState)
{
	std::string name;
	bool option = true;
	// The option works both ways: its value on entry sets the box (true), and the reply overwrites
	// it (false).
	dialogs->nameAnswers.push_back(ok(" Profile ", false));
	EXPECT_TRUE(NameDialog::PromptForNameWithOption(nullptr, "Title", "Text", name, "Wizard", option, "Untitled"));
	EXPECT_EQ(name, "Profile");
	EXPECT_FALSE(option);
	const NamePromptRequest &request = dialogs->namePrompts.at(0);
	EXPECT_TRUE(request.withOption);
	EXPECT_EQ(request.optionText, "Wizard");
	EXPECT_TRUE(request.optionChecked);
	EXPECT_EQ(request.defaultText, "Untitled");
}

TEST_F(NamePrompts, ThePlainDialogSelectsItsProposalAndKeeps170Characters)
{
	NameDialog dialog(nullptr);
	NamePromptRequest request;
	request.title = "Add Scene";
	request.text = "Please enter the name";
	request.defaultText = "Scene 2";
	dialog.Prepare(request);
	EXPECT_EQ(dialog.windowTitle(), "Add Scene");
	EXPECT_EQ(dialog.findChild<QLabel *>()->text(), "Please enter the name");
	// The dialog is never shown, so isVisible() would be false either way; isHidden() tells
	// whether the box was hidden explicitly.
	EXPECT_TRUE(dialog.findChild<QCheckBox *>()->isHidden());
	EXPECT_EQ(dialog.width(), 555);
	EXPECT_TRUE(dialog.isModal());

	QLineEdit *field = dialog.findChild<QLineEdit *>();
	EXPECT_EQ(field->selectedText(), "Scene 2");
	// The selected proposal is replaced by the first key: "Scene 2" becomes "X", not "Scene 2X".
	type_text(field, "X");
	EXPECT_EQ(dialog.Text(), "X");

	QApplication::clipboard()->setText(QString(200, 'n'));
	// Selecting everything makes the paste replace the "X", so all 170 places are free for the 200
	// pasted characters and the rest is cut.
	field->selectAll();
	field->paste();
	EXPECT_EQ(dialog.Text(), QString(170, 'n'));
}

TEST_F(NamePrompts, TheOptionDialogAppendsToItsProposal)
{
	NameDialog dialog(nullptr);
	NamePromptRequest request;
	request.defaultText = "Profile";
	request.withOption = true;
	request.optionText = "Wizard";
	request.optionChecked = true;
	dialog.Prepare(request);
	QCheckBox *box = dialog.findChild<QCheckBox *>();
	EXPECT_FALSE(box->isHidden());
	EXPECT_EQ(box->text(), "Wizard");
	EXPECT_TRUE(dialog.OptionChecked());
	QLineEdit *field = dialog.findChild<QLineEdit *>();
	// With nothing selected and the cursor at the end, typing extends the proposal instead of
	// replacing it.
	EXPECT_TRUE(field->selectedText().isEmpty());
	type_text(field, "X");
	EXPECT_EQ(dialog.Text(), "ProfileX");
}

TEST_F(NamePrompts, TheRealPromptAnswersWithTheFieldOrNothing)
{
	auto scripted = SetDialogProvider(nullptr);
	AnswerNextModal([](QWidget *dialog) {
		dialog->findChild<QLineEdit *>()->setText("  Typed\t");
		dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
	});
	std::string name;
	EXPECT_TRUE(NameDialog::PromptForName(nullptr, "Title", "Text", name, "Proposal"));
	EXPECT_EQ(name, "Typed");

	AnswerNextModal([](QWidget *dialog) {
		QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
		QApplication::sendEvent(dialog, &escape);
	});
	EXPECT_FALSE(NameDialog::PromptForName(nullptr, "Title", "Text", name, "Other"));
	// Still the name from the first prompt: neither the cancelled field nor its proposal "Other"
	// reaches the caller.
	EXPECT_EQ(name, "Typed");
}

TEST_F(NamePrompts, TheRealOptionPromptHandsBackTheBoxAsLeft)
{
	auto scripted = SetDialogProvider(nullptr);
	bool shownChecked = false;
	AnswerNextModal([&shownChecked](QWidget *dialog) {
		QCheckBox *box = dialog->findChild<QCheckBox *>();
		// Read before the click, which switches the box from checked to unchecked.
		shownChecked = box->isChecked();
		box->click();
		// Moves the cursor to the end without selecting, so the typed text follows the proposal:
		// "Profile" and " 2 " give "Profile 2 ", trimmed to "Profile 2".
		dialog->findChild<QLineEdit *>()->end(false);
		type_text(dialog->findChild<QLineEdit *>(), " 2 ");
		dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
	});
	std::string name;
	bool option = true;
	EXPECT_TRUE(
		NameDialog::PromptForNameWithOption(nullptr, "Add Profile", "Name", name, "Wizard", option, "Profile"));
	EXPECT_TRUE(shownChecked);
	EXPECT_FALSE(option);
	EXPECT_EQ(name, "Profile 2");
}
