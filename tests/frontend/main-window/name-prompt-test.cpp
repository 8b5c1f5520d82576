// The name prompt: trimming, the empty-name and taken-name warnings and the repeated default.
#include "main-window-fixture.hpp"
#include "main-window/vuk-basic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NamePrompt : public MainWindowTest {
      protected:
	// Queues one reply of the fake dialogs. Replies are used in the order they were queued, one
	// for each prompt shown, so a test must queue as many as it expects prompts.
	void Answer(const char *text, bool accepted = true, bool option = false)
	{
		dialogs->nameAnswers.push_back({accepted, QString::fromUtf8(text), option});
	}
};

} // namespace

// Three replies drive three rounds. The blanks trim to an empty name, which is warned about
// without asking the validator. " taken\t" reaches it as "taken" and is refused, and "  name  "
// reaches it as "name" and ends the loop. Hence two validated names, three prompts and two
// warnings.
TEST_F(NamePrompt, TrimsTheNameAndAsksAgainUntilTheValidatorAgrees)
{
	Answer("   ");
	Answer(" taken\t");
	Answer("  name  ");
	std::vector<std::string> validated;
	const VUKPromptRequest request{"New Profile", "Name the profile", "Untitled", false, "", false};
	const VUKPromptResult result = VUKBasic::PromptForName(nullptr, request, [&](const VUKPromptResult &r) {
		validated.push_back(r.promptValue);
		return r.promptValue != "taken";
	});
	EXPECT_TRUE(result.success);
	EXPECT_EQ(result.promptValue, "name");
	EXPECT_EQ(validated, (std::vector<std::string>{"taken", "name"}));
	ASSERT_EQ(dialogs->namePrompts.size(), 3u);
	// A repeated prompt offers the request's default again, not the text that was just rejected.
	for (const NamePromptRequest &prompt : dialogs->namePrompts) {
		EXPECT_EQ(prompt.defaultText, "Untitled");
		EXPECT_EQ(prompt.title, "New Profile");
		EXPECT_FALSE(prompt.withOption);
	}
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].title, "Please enter a valid name");
	EXPECT_EQ(dialogs->boxes[1].title, "Name already exists");
}

// The validator refuses whatever it gets, so only the cancelled second reply can end the loop. The
// request starts with the option unticked; the first reply ticks it, and the second prompt must
// show it ticked.
TEST_F(NamePrompt, CancelEndsThePromptAndTheOptionCarriesOver)
{
	Answer("taken", true, true);
	Answer("", false, true);
	const VUKPromptRequest request{"Duplicate", "Name", "Copy", true, "Duplicate the settings", false};
	const VUKPromptResult result =
		VUKBasic::PromptForName(nullptr, request, [](const VUKPromptResult &) { return false; });
	EXPECT_FALSE(result.success);
	ASSERT_EQ(dialogs->namePrompts.size(), 2u);
	EXPECT_TRUE(dialogs->namePrompts[0].withOption);
	EXPECT_FALSE(dialogs->namePrompts[0].optionChecked);
	EXPECT_TRUE(dialogs->namePrompts[1].optionChecked);
	EXPECT_EQ(dialogs->namePrompts[1].optionText, "Duplicate the settings");
}

// The request asks for an option and even presets it, but its label is empty, and that alone keeps
// the option out of the prompt.
TEST_F(NamePrompt, AnOptionWithoutALabelIsNotShown)
{
	Answer("name");
	const VUKPromptRequest request{"T", "P", "d", true, "", true};
	VUKBasic::PromptForName(nullptr, request, [](const VUKPromptResult &) { return true; });
	ASSERT_EQ(dialogs->namePrompts.size(), 1u);
	EXPECT_FALSE(dialogs->namePrompts[0].withOption);
}
