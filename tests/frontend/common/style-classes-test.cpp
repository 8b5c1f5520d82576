// Class words: validation, adding and removing without duplicates, repolishing only on change;
// and the state filter's words for focus, hover and the enabled state.
#include "common/state-event-filter.hpp"
#include "common/style-classes.hpp"
#include "support/frontend/counting-style.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QFocusEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace {

class StyleClasses : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		style = std::make_unique<CountingStyle>();
		widget = std::make_unique<QPushButton>();
		widget->setStyle(style.get());
		// Drops whatever the set-up itself polished, so a test counts only the repolishing it
		// causes.
		style->polished = 0;
	}
	void TearDown() override
	{
		// The widget goes before the style, because QWidget does not own a style given to setStyle
		// and would otherwise be left with a dangling pointer.
		widget.reset();
		style.reset();
		FrontendTest::TearDown();
	}

	// A property that was never set reads as an empty string here too; a test that must tell the
	// two apart asks isValid.
	QString Classes() const { return widget->property("class").toString(); }
	// Sends the event directly, so the reason is exactly the one given and the widget needs no
	// real focus or visible window.
	void Send(QEvent::Type type, Qt::FocusReason reason)
	{
		QFocusEvent event(type, reason);
		QApplication::sendEvent(widget.get(), &event);
	}
	void Send(QEvent::Type type)
	{
		QEvent event(type);
		QApplication::sendEvent(widget.get(), &event);
	}

	std::unique_ptr<CountingStyle> style;
	std::unique_ptr<QPushButton> widget;
};

} // namespace

TEST_F(StyleClasses, AddingCleansTheListAndRepolishesOnlyOnChange)
{
	// The double space and the second "a" go away while "hover" is added: "a  b a" becomes "a b
	// hover", with a single repolish.
	widget->setProperty("class", "a  b a");
	AddClassToWidget(widget.get(), "hover");
	EXPECT_EQ(Classes(), "a b hover");
	EXPECT_EQ(style->polished, 1);
	// The word is already there and the list already clean, so nothing is written and the count
	// stays at 1.
	AddClassToWidget(widget.get(), "hover");
	EXPECT_EQ(Classes(), "a b hover");
	EXPECT_EQ(style->polished, 1);
}

TEST_F(StyleClasses, InvalidWordsChangeNothing)
{
	widget->setProperty("class", "x");
	// In turn: a leading digit, a space, an empty word, a leading hyphen and a character that is
	// not allowed. Neither adding nor removing may touch the property or repolish.
	for (const char *word : {"1abc", "has space", "", "-x", "x!"}) {
		AddClassToWidget(widget.get(), word);
		RemoveClassFromWidget(widget.get(), word);
		EXPECT_EQ(Classes(), "x") << word;
	}
	EXPECT_EQ(style->polished, 0);
	EXPECT_TRUE(IsValidClassName("a-B_9"));
}

TEST_F(StyleClasses, WordsAreCheckedFromSeveralThreadsAtOnce)
{
	std::vector<std::future<int>> counts;
	for (int t = 0; t < 8; t++)
		counts.push_back(std::async(std::launch::async, [] {
			int valid = 0;
			// Each round adds 1 for the valid word and 0 for "9word", which starts with a digit,
			// so every thread should end at exactly 200.
			for (int i = 0; i < 200; i++)
				valid += IsValidClassName("word-" + QString::number(i)) + IsValidClassName("9word");
			return valid;
		}));
	for (auto &count : counts)
		EXPECT_EQ(count.get(), 200);
}

TEST_F(StyleClasses, RemovingTakesEveryOccurrence)
{
	// Removing from a widget without the property must not create an empty one.
	RemoveClassFromWidget(widget.get(), "x");
	EXPECT_FALSE(widget->property("class").isValid());
	widget->setProperty("class", "x y x");
	RemoveClassFromWidget(widget.get(), "z");
	EXPECT_EQ(style->polished, 0);
	// Both occurrences of "x" leave in one change, hence one repolish and not two.
	RemoveClassFromWidget(widget.get(), "x");
	EXPECT_EQ(Classes(), "y");
	EXPECT_EQ(style->polished, 1);
}

TEST_F(StyleClasses, SettingTheSameClassesAgainDoesNothing)
{
	widget->setStyleSheet("QPushButton { margin: 1px; }");
	SetWidgetClasses(widget.get(), "a b");
	EXPECT_EQ(Classes(), "a b");
	EXPECT_EQ(widget->styleSheet(), "QPushButton { margin: 1px; }");
	// The count is taken here because the style sheet and the first setting may have polished;
	// only the repeated call is measured.
	const int polished = style->polished;
	SetWidgetClasses(widget.get(), "a b");
	EXPECT_EQ(style->polished, polished);
}

TEST_F(StyleClasses, TheStateFilterMirrorsFocusHoverAndEnabledStates)
{
	AddStateEventFilter(nullptr, widget.get());
	struct Step {
		std::function<void()> event;
		QString classes;
	};
	// Each step starts from the classes the one before it left, so the order matters. Losing focus
	// to a popup keeps "keyFocus", and getting it back from the popup leaves only "focus". While
	// the widget is disabled, hovering adds nothing, and enabling it does not bring a hover back.
	const Step steps[] = {
		{[&] { Send(QEvent::FocusIn, Qt::TabFocusReason); }, "focus keyFocus"},
		{[&] { Send(QEvent::FocusOut, Qt::PopupFocusReason); }, "keyFocus"},
		{[&] { Send(QEvent::FocusIn, Qt::PopupFocusReason); }, "focus"},
		{[&] { Send(QEvent::FocusOut, Qt::MouseFocusReason); }, ""},
		{[&] { Send(QEvent::FocusIn, Qt::MouseFocusReason); }, "focus"},
		{[&] { Send(QEvent::FocusOut, Qt::TabFocusReason); }, ""},
		{[&] { Send(QEvent::HoverEnter); }, "hover"},
		{[&] { Send(QEvent::HoverLeave); }, ""},
		{[&] { widget->setEnabled(false); }, "disabled"},
		{[&] { Send(QEvent::HoverEnter); }, "disabled"},
		{[&] { widget->setEnabled(true); }, ""},
	};
	int index = 0;
	for (const Step &step : steps) {
		step.event();
		EXPECT_EQ(Classes(), step.classes) << "step " << index;
		index++;
	}
}

TEST_F(StyleClasses, TheStateFilterFollowsTheCheckedStateOfAButton)
{
	// Needed first: setChecked has no effect on a button that is not checkable.
	widget->setCheckable(true);
	AddStateEventFilter(nullptr, widget.get());
	widget->setChecked(true);
	EXPECT_EQ(Classes(), "checked");
	widget->setChecked(false);
	EXPECT_EQ(Classes(), "");
}

TEST_F(StyleClasses, ButtonIconsTakeTheButtonTextColour)
{
	// Black differs from the palette's text colour, so a coloured pixel can come only from the
	// tint.
	QPixmap black(16, 16);
	black.fill(Qt::black);
	widget->setIcon(QIcon(black));
	widget->setIconSize(QSize(16, 16));
	QPalette palette = widget->palette();
	palette.setColor(QPalette::ButtonText, QColor(10, 200, 30));
	widget->setPalette(palette);
	TintButtonIcon(widget.get());
	const QImage tinted = widget->icon().pixmap(16, 16).toImage();
	// Pixel 8, 8 is the middle of the 16 by 16 icon, away from its edges.
	EXPECT_EQ(tinted.pixelColor(8, 8), QColor(10, 200, 30));
}

TEST_F(StyleClasses, AFilteredButtonTakesItsTextColourAfterAThemeSwitch)
{
	QPixmap black(16, 16);
	black.fill(Qt::black);
	widget->setIcon(QIcon(black));
	widget->setIconSize(QSize(16, 16));
	AddStateEventFilter(nullptr, widget.get());
	QPalette palette = widget->palette();
	palette.setColor(QPalette::ButtonText, QColor(200, 10, 30));
	widget->setPalette(palette);
	Send(QEvent::ThemeChange);
	// The tint runs after the event, from the event loop.
	EXPECT_EQ(widget->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::black));
	// Runs the deferred tint, which takes the text colour from the palette set above.
	QCoreApplication::processEvents();
	EXPECT_EQ(widget->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(200, 10, 30));
}
