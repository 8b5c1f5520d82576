// The main window's form: its actions, menus and docks, their states and texts.
#include "dialogs/vuk-dock.hpp"
#include "frontend/main-window/main-window-fixture.hpp"

#include "ui_VUKBasic.h"

#include <QMainWindow>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Puts the generated form on a bare QMainWindow, so the tests see what the form itself sets up,
// without the main window's own code.
class MainForm : public MainWindowTest {
      protected:
	// Called by each test rather than from a set-up method, because one test has to name the
	// window before the form is applied to it.
	void Build()
	{
		window = std::make_unique<QMainWindow>();
		ui = std::make_unique<Ui::VUKBasic>();
		ui->setupUi(window.get());
	}
	void TearDown() override
	{
		// The form object only points at widgets that the window owns, so it goes first, and both
		// are gone before the base class tears down.
		ui.reset();
		window.reset();
		MainWindowTest::TearDown();
	}

	// Searches the whole tree below the window, so actions parented to a menu are found too. An
	// unknown name gives null.
	QAction *Action(const char *name) const { return window->findChild<QAction *>(name); }

	// The form's own actions carry names; menus' and docks' actions do not.
	QList<QAction *> NamedActions() const
	{
		QList<QAction *> named;
		for (QAction *action : window->findChildren<QAction *>())
			if (!action->objectName().isEmpty())
				named.append(action);
		return named;
	}

	// Every text the form sets, by object and property.
	std::map<QString, QString> Texts() const
	{
		// Keys join an object's name and a property, such as "actionMainUndo.text". Widgets use
		// ".widgetToolTip" where actions use ".toolTip", which keeps the two apart. Widgets
		// without a name would share one key, and the last one visited would win.
		std::map<QString, QString> texts;
		for (QAction *action : NamedActions()) {
			texts[action->objectName() + ".text"] = action->text();
			texts[action->objectName() + ".toolTip"] = action->toolTip();
			texts[action->objectName() + ".shortcut"] = action->shortcut().toString();
		}
		for (QMenu *menu : window->findChildren<QMenu *>())
			texts[menu->objectName() + ".title"] = menu->title();
		for (QDockWidget *dock : window->findChildren<QDockWidget *>())
			texts[dock->objectName() + ".title"] = dock->windowTitle();
		// Names beginning with "qt_" belong to parts that Qt makes inside its own widgets, and
		// their texts do not come from the form.
		for (QWidget *widget : window->findChildren<QWidget *>()) {
			// The status bar's figures are set by its code, in words already translated.
			if (widget->objectName().startsWith("qt_") || ui->statusbar->isAncestorOf(widget))
				continue;
			texts[widget->objectName() + ".widgetToolTip"] = widget->toolTip();
			texts[widget->objectName() + ".accessibleName"] = widget->accessibleName();
			if (auto *label = qobject_cast<QLabel *>(widget))
				texts[widget->objectName() + ".label"] = label->text();
			if (auto *button = qobject_cast<QAbstractButton *>(widget))
				texts[widget->objectName() + ".button"] = button->text();
		}
		// Combo box entries and the spin box suffix are not among the properties gathered above,
		// so they are read one by one.
		texts["previewScalingMode.0"] = ui->previewScalingMode->itemText(0);
		texts["previewScalingMode.1"] = ui->previewScalingMode->itemText(1);
		texts["transitionDuration.suffix"] = ui->transitionDuration->suffix();
		return texts;
	}

	// Declared before the form so that, without a teardown, the form would still be destroyed
	// first.
	std::unique_ptr<QMainWindow> window;
	std::unique_ptr<Ui::VUKBasic> ui;
};

using TranslatedMainForm = MainForm;

// Turns a menu into a list that can be compared in order: "-" for a separator, the menu's name for
// a submenu and the action's name otherwise. A submenu is entered under its menu's name because
// the action that opens it carries none.
QStringList MenuEntries(QMenu *menu)
{
	QStringList entries;
	for (QAction *action : menu->actions())
		entries.append(action->isSeparator() ? "-"
			       : action->menu()      ? action->menu()->objectName()
						     : action->objectName());
	return entries;
}

} // namespace

TEST_F(MainForm, CreatesItsActionsDocksAndMenus)
{
	Build();
	const QList<QAction *> actions = NamedActions();
	// Counts named actions only, so adding one to the form or removing one means changing this
	// number.
	EXPECT_EQ(actions.size(), 102);
	EXPECT_EQ(actions.front()->objectName(), "actionAddScene");
	EXPECT_EQ(window->findChildren<VUKDock *>().size(), 4);
	EXPECT_EQ(window->objectName(), "VUKBasic");
	EXPECT_EQ(window->dockOptions(), QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

	QStringList menus;
	// Each entry of the menu bar must open a menu, since the result of menu() is used without a
	// check. The comparison below also fixes their order.
	for (QAction *action : ui->menubar->actions())
		menus.append(action->menu()->objectName());
	EXPECT_EQ(menus, (QStringList{"menu_File", "menuBasic_MainMenu_Edit", "viewMenu", "menuDocks", "profileMenu",
				      "sceneCollectionMenu", "menuTools", "menuBasic_MainMenu_Help"}));
	EXPECT_EQ(MenuEntries(ui->menuDocks), (QStringList{"lockDocks", "sideDocks", "resetDocks", "-"}));
	EXPECT_EQ(MenuEntries(ui->menuBasic_MainMenu_Edit),
		  (QStringList{"actionMainUndo", "actionMainRedo", "-", "actionCopySource", "actionPasteRef",
			       "actionPasteDup", "-", "actionCopyFilters", "actionPasteFilters", "-", "transformMenu",
			       "orderMenu", "scalingMenu", "actionLockPreview", "-", "actionAdvAudioProperties", "-"}));
	// These two actions are children of their menus and not of the window, so they are destroyed
	// along with the menu.
	EXPECT_EQ(Action("actionCopySource")->parent(), ui->menuBasic_MainMenu_Edit);
	EXPECT_EQ(Action("resetUI")->parent(), ui->viewMenu);
	// The form leaves the mixer's layout in place but empty.
	EXPECT_EQ(ui->mixerDock->widget()->layout()->count(), 0);
}

TEST_F(MainForm, NamedWindowKeepsItsName)
{
	// Does the work of Build() by hand, as the name has to be set before setupUi() runs. The form
	// gives its own name only to a window that has none.
	window = std::make_unique<QMainWindow>();
	window->setObjectName("Kept");
	ui = std::make_unique<Ui::VUKBasic>();
	ui->setupUi(window.get());
	EXPECT_EQ(window->objectName(), "Kept");
}

// The expected state of one action straight after set-up. The shortcut is in Qt's portable text
// form, such as "Ctrl+Shift+C", and is empty where the action has none.
struct ActionState {
	const char *name;
	bool checkable;
	bool checked;
	bool enabled;
	bool visible;
	const char *shortcut;
};

TEST_F(MainForm, ActionsStartInTheirStates)
{
	Build();
	// A disabled action still keeps its shortcut: actionPasteRef starts disabled yet reports
	// "Ctrl+V".
	const ActionState cases[] = {
		{"toggleListboxToolbars", true, true, true, true, ""},
		{"lockDocks", true, true, true, true, ""},
		{"sideDocks", true, true, true, true, ""},
		{"toggleContextBar", true, true, true, true, ""},
		{"actionAlwaysOnTop", true, false, true, true, ""},
		{"actionSceneGridMode", true, false, true, true, ""},
		{"actionMainUndo", false, false, false, true, ""},
		{"actionPasteRef", false, false, false, true, "Ctrl+V"},
		{"actionPasteFilters", false, false, false, true, ""},
		{"actionPreviewResetZoom", false, false, false, true, ""},
		// Qt reports a hidden action as disabled.
		{"actionReleaseNotes", false, false, false, false, ""},
		{"actionEditTransform", false, false, true, true, "Ctrl+E"},
		{"actionCopyTransform", false, false, true, true, "Ctrl+Shift+C"},
		{"actionPasteTransform", false, false, false, true, "Ctrl+Shift+V"},
		{"actionStretchToScreen", false, false, true, true, "Ctrl+S"},
		{"actionMoveToBottom", false, false, true, true, "Ctrl+End"},
		{"actionCopySource", false, false, true, true, "Ctrl+C"},
		{"actionFullscreenInterface", false, false, true, true, "F11"},
		{"actionRemoveSource", false, false, true, true, "Del"},
		{"actionAddScene", false, false, true, true, ""},
	};
	for (const ActionState &c : cases) {
		QAction *action = Action(c.name);
		ASSERT_NE(action, nullptr) << c.name;
		EXPECT_EQ(action->isCheckable(), c.checkable) << c.name;
		EXPECT_EQ(action->isChecked(), c.checked) << c.name;
		EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
		EXPECT_EQ(action->isVisible(), c.visible) << c.name;
		EXPECT_EQ(action->shortcut().toString(), c.shortcut) << c.name;
	}
	// With this context the shortcut fires only while the focus is in a widget that holds the
	// action or in one of that widget's children, not anywhere in the window.
	EXPECT_EQ(Action("actionRemoveScene")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
	EXPECT_FALSE(Action("actionRemoveScene")->isIconVisibleInMenu());
}

TEST_F(MainForm, StyleHooksCarryTheirClasses)
{
	Build();
	// The value is compared as one string, so in "btn-tool icon-plus" both the two classes and
	// their order count.
	const std::pair<const char *, const char *> cases[] = {
		{"actionAddScene", "icon-plus"},
		{"actionRemoveSource", "icon-trash"},
		{"actionSourceProperties", "icon-gear"},
		{"actionSceneUp", "icon-up"},
		{"actionSourceDown", "icon-down"},
		{"actionMixerToolbarAdvAudio", "icon-cogs"},
		{"actionSceneFilters", "icon-filter"},
		{"sourceInteractButton", "icon-touch"},
		{"transitionAdd", "btn-tool icon-plus"},
		{"transitionRemove", "btn-tool icon-trash"},
		{"transitionProps", "btn-tool icon-dots-vert"},
		{"previewLabel", "label-preview-title"},
		{"previewZoomOutButton", "icon-minus"},
		{"previewZoomInButton", "icon-plus"},
	};
	for (const auto &[name, value] : cases) {
		// Searched as a plain QObject because the names belong to actions, buttons and a label
		// alike.
		QObject *object = window->findChild<QObject *>(name);
		ASSERT_NE(object, nullptr) << name;
		EXPECT_EQ(object->property("class").toString(), value) << name;
	}
	EXPECT_TRUE(ui->previewZoomInButton->property("toolButton").toBool());
	EXPECT_TRUE(ui->sources->showDropIndicator());
	EXPECT_EQ(ui->sources->selectionMode(), QAbstractItemView::ExtendedSelection);
	EXPECT_EQ(ui->transitionDuration->value(), 300);
	// As the label's buddy, the spin box takes the focus when the label's mnemonic is pressed.
	EXPECT_EQ(ui->transitionDurationLabel->buddy(), ui->transitionDuration);
	EXPECT_EQ(ui->previewXScrollBar->minimum(), -200);
	EXPECT_EQ(ui->previewXScrollBar->pageStep(), 100);
}

// Runs the translation a second time over a finished form. Texts must be set in place: entries
// added again would take the scaling list from 2 to 4, and repeated menu entries would show in the
// Edit menu's list.
TEST_F(TranslatedMainForm, TranslatingAgainChangesNothing)
{
	Build();
	const std::map<QString, QString> first = Texts();
	const QStringList edit = MenuEntries(ui->menuBasic_MainMenu_Edit);
	ui->retranslateUi(window.get());
	EXPECT_EQ(Texts(), first);
	EXPECT_EQ(MenuEntries(ui->menuBasic_MainMenu_Edit), edit);
	EXPECT_EQ(ui->previewScalingMode->count(), 2);
}

TEST_F(TranslatedMainForm, EveryFormKeyHasAnEnglishText)
{
	Build();
	// With the translator out, retranslating leaves the bare keys in the widgets, and Texts() then
	// collects them.
	app->removeTranslator(translator.get());
	ui->retranslateUi(window.get());
	const std::map<QString, QString> keys = Texts();
	// Put back as soon as the keys are collected, so the retranslation at the end of the test
	// finds it in place.
	app->installTranslator(translator.get());

	// Texts that are not keys, and shortcuts, which the locale does not name.
	const QStringList literal = {"", "100%", "TextLabel", " ms", "Ondel Playground"};
	for (const auto &[where, key] : keys) {
		if (literal.contains(key) || where.endsWith(".shortcut"))
			continue;
		const char *text = nullptr;
		// The result tells whether the key was found; the text itself only fills the out parameter
		// and is not looked at.
		EXPECT_TRUE(app->TranslateString(key.toUtf8().constData(), &text))
			<< where.toStdString() << " shows its key";
	}
	// Brings the real texts back over the keys, which shows that the form can go from one to the
	// other and return.
	ui->retranslateUi(window.get());
	EXPECT_EQ(ui->actionMainUndo->text(), "Undo");
	EXPECT_EQ(ui->actionRemoveSource->toolTip(), "Remove Selected Source(s)");
}
