// The scene and source list toolbars' buttons carry their actions' dynamic properties for the theme.
#include "../main-window/main-window-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class ToolBarStyling : public MainWindowMadeTest {};

} // namespace

// Looks up each button through its toolbar and action, so a case fails if the action was left off
// the toolbar as well as if the class was not copied.
TEST_F(ToolBarStyling, ButtonsCarryTheClassOfTheirAction)
{
	struct ButtonCase {
		QToolBar *toolbar;
		QAction *action;
		const char *styleClass;
	};
	Ui::VUKBasic *form = window->Form();
	const ButtonCase cases[] = {
		{form->scenesToolbar, form->actionAddScene, "icon-plus"},
		{form->scenesToolbar, form->actionRemoveScene, "icon-trash"},
		{form->scenesToolbar, form->actionSceneUp, "icon-up"},
		{form->sourcesToolbar, form->actionAddSource, "icon-plus"},
	};
	for (const ButtonCase &c : cases) {
		QWidget *button = c.toolbar->widgetForAction(c.action);
		ASSERT_NE(button, nullptr) << c.styleClass;
		EXPECT_EQ(button->property("class").toString(), c.styleClass);
	}
}

TEST_F(ToolBarStyling, EveryDynamicPropertyOfEveryActionReachesItsButton)
{
	int copied = 0;
	for (QToolBar *toolbar : {window->Form()->scenesToolbar, window->Form()->sourcesToolbar}) {
		for (QAction *action : toolbar->actions()) {
			QWidget *button = toolbar->widgetForAction(action);
			// A null widget would be dereferenced below, so an action without one is passed over.
			if (!button)
				continue;
			for (const QByteArray &name : action->dynamicPropertyNames()) {
				EXPECT_EQ(button->property(name.constData()), action->property(name.constData()))
					<< action->objectName().toStdString() << " " << name.toStdString();
				// Counts properties rather than buttons: a button with two of them adds two.
				copied++;
			}
			// property() gives an invalid QVariant for a name that was not set, so this shows that
			// a plain action leaves its button without a class.
			if (action->dynamicPropertyNames().isEmpty()) {
				EXPECT_FALSE(button->property("class").isValid()) << action->objectName().toStdString();
			}
		}
	}
	// Without this floor, empty toolbars or actions without properties would pass with nothing
	// compared.
	EXPECT_GE(copied, 8);
}
