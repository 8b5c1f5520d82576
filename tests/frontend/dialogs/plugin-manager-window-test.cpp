// The plug-in manager window: sort order, missing and muted boxes, the restart notice, the
// sections, and the manager's dialog run with its one restart question.
#include "dialogs/plugin-manager-window.hpp"
#include "support/test-paths.hpp"

#include "app/plugin-manager.hpp"
#include "app/startup-options.hpp"
#include "app/vuk-translator.hpp"
#include "support/frontend/core-with-modules.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/plugin-records.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// The window is checked against a running core that has one module file, other.so, so a record
// named "other" is usable and invented names count as missing. Some tests build the window
// directly from records and read its widgets. Others go through PluginManager::OpenDialog, which
// blocks, so answer_window must be called first to queue the clicks. The restart question then
// goes to the scripted dialog provider, and the module list file shows what was saved.
class PluginWindow : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		// The translator has to be installed before a test builds a window, since Qt looks up a
		// text at the moment it is translated.
		translator = std::make_unique<VUKTranslator>();
		app->installTranslator(translator.get());
		fs::create_directories(root / "plugins");
		// The copy's new file name is what makes "other" a module the core can find.
		fs::copy_file(std::string(test_paths::modules) + "/patched.so", root / "plugins/other.so");
		StartCoreWithModules(*app, root / "plugins", studio_config / "plugin_config");
	}
	void TearDown() override
	{
		app->removeTranslator(translator.get());
		// Google Test runs TearDown even when SetUp failed, for instance on the file copy, so the
		// core may not be up at this point.
		if (vuk_initialized())
			vuk_shutdown();
		FrontendTest::TearDown();
	}

	// Looks only inside the module list frame, so check boxes elsewhere in the window are not
	// counted. Qt returns siblings in the order they were added, which the tests read as the row
	// order.
	static QList<QCheckBox *> Boxes(QWidget &window)
	{
		return window.findChild<QFrame *>("modulesList")->findChildren<QCheckBox *>();
	}
	static QLabel *RestartNotice(QWidget &window) { return window.findChild<QLabel *>("manageRestartLabel"); }

	std::unique_ptr<VUKTranslator> translator;
};

} // namespace

TEST_F(PluginWindow, ListsModulesByNameWithUpperCaseFirstAndMarksMissingOnes)
{
	VUK::PluginManagerWindow window({make_module("beta", "beta"), make_module("Alpha", "Alpha"),
					 make_module("alpha", "alpha2"), make_module("", "other")},
					nullptr);
	std::vector<std::string> labels;
	std::vector<bool> usable;
	for (QCheckBox *box : Boxes(window)) {
		labels.push_back(box->text().toStdString());
		usable.push_back(box->isEnabled());
	}
	// The records go in as beta, Alpha, alpha and one without a display name, and come out sorted.
	// The nameless one is labelled with its module name, "other", and is the only one the core
	// has, so it alone is enabled and has no "(missing)" mark.
	EXPECT_EQ(labels, (std::vector<std::string>{"Alpha (missing)", "alpha (missing)", "beta (missing)", "other"}));
	EXPECT_EQ(usable, (std::vector<bool>{false, false, false, true}));
	std::vector<std::string> sorted;
	// The window's records are sorted in the same order as the rows, so a row number also indexes
	// window.modules. The name "alpha2" tells the lower-case record from the upper-case one.
	for (const PluginManagerModule &module : window.modules)
		sorted.push_back(module.module_name);
	EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "alpha2", "beta", "other"}));
	EXPECT_EQ(window.windowTitle(), "Plugin Manager");
	EXPECT_EQ(window.findChild<QLabel *>("label")->text(), "Installed Plugins");
	EXPECT_EQ(window.size(), QSize(861, 400));
}

TEST_F(PluginWindow, AnEmptyListShowsTheTitleOnly)
{
	VUK::PluginManagerWindow window({}, nullptr);
	EXPECT_TRUE(Boxes(window).empty());
	// isHidden reports whether the label itself was hidden. isVisible would be false in any case,
	// because the window is never shown.
	EXPECT_TRUE(RestartNotice(window)->isHidden());
}

TEST_F(PluginWindow, TheRestartNoticeShowsWhileAChoiceDiffersFromTheLaunch)
{
	// The third argument makes the record disabled both now and at launch, so the window opens
	// without a difference to report.
	PluginManagerModule muted = make_module("Other", "other", false);
	VUK::PluginManagerWindow window({muted}, nullptr);
	QCheckBox *box = Boxes(window).at(0);
	EXPECT_EQ(box->property("class").toString(), "text-muted");
	EXPECT_FALSE(box->isChecked());
	EXPECT_TRUE(RestartNotice(window)->isHidden());
	EXPECT_EQ(RestartNotice(window)->property("class").toString(), "frame-notice");
	box->setChecked(true);
	EXPECT_FALSE(RestartNotice(window)->isHidden());
	// A tick is written into window.modules at once, while enabledAtLaunch stays as the value to
	// compare with. Going back to the launch value therefore hides the notice again.
	EXPECT_TRUE(window.modules[0].enabled);
	EXPECT_FALSE(window.modules[0].enabledAtLaunch);
	box->setChecked(false);
	EXPECT_TRUE(RestartNotice(window)->isHidden());

	VUK::PluginManagerWindow differing({make_module("Other", "other", true)}, nullptr);
	// The property is expected to be unset or empty here, as both read as an empty string.
	EXPECT_EQ(Boxes(differing).at(0)->property("class").toString(), "");
}

TEST_F(PluginWindow, OnlyTheManageSectionCanBeChosen)
{
	VUK::PluginManagerWindow window({}, nullptr);
	auto *sections = window.findChild<QListWidget *>("sectionList");
	ASSERT_EQ(sections->count(), 3);
	const char *texts[] = {"Discover", "Installed", "Updates"};
	for (int i = 0; i < 3; i++) {
		QListWidgetItem *item = sections->item(i);
		EXPECT_EQ(item->text(), texts[i]);
		// Row 1, "Installed", is the one section that can be selected; the other two are disabled
		// and carry the "Coming soon" tip.
		const bool usable = i == 1;
		EXPECT_EQ(bool(item->flags() & Qt::ItemIsSelectable), usable) << texts[i];
		EXPECT_EQ(bool(item->flags() & Qt::ItemIsEnabled), usable) << texts[i];
		EXPECT_EQ(item->toolTip(), usable ? "" : "Coming soon") << texts[i];
	}
	EXPECT_EQ(sections->currentRow(), 1);
	// Clearing a selection leaves the current row as it is, so the isSelected check below is what
	// shows that the window selects its row again.
	sections->clearSelection();
	EXPECT_EQ(sections->currentRow(), 1);
	EXPECT_TRUE(sections->item(1)->isSelected());
}

namespace {

// Answers the modal window once it runs: ticks the boxes at the given rows, then presses a button.
void answer_window(std::vector<int> rows, QDialogButtonBox::StandardButton button)
{
	// The timer must be set before OpenDialog blocks, and it fires once an event loop runs. The
	// window may not be modal by then, so the wait keeps processing events until one is. Rows and
	// button are captured by value because this function has returned by the time the lambda runs.
	QTimer::singleShot(0, [rows, button]() {
		QWidget *modal = nullptr;
		vuk_test::wait_until([&]() {
			QCoreApplication::processEvents();
			modal = QApplication::activeModalWidget();
			return modal != nullptr;
		});
		ASSERT_NE(modal, nullptr);
		const auto boxes = modal->findChild<QFrame *>("modulesList")->findChildren<QCheckBox *>();
		// The rows count in the window's sorted order, not in the order of the manager's list.
		for (int row : rows)
			boxes.at(row)->toggle();
		modal->findChild<QDialogButtonBox *>("buttonBox")->button(button)->click();
	});
}

} // namespace

TEST_F(PluginWindow, AcceptingWritesTheSortedListAndAsksOnceForTheRestart)
{
	PluginManager &manager = *app->GetPluginManager();
	manager.modules = {make_module("zeta", "zeta"), make_module("", "other"), make_module("Alpha", "alpha")};
	// zeta now differs from its launch state before the window opens. Sorted, the rows are Alpha,
	// other and zeta, so ticking row 1 disables "other" and makes a second difference.
	manager.modules[0].enabled = false;
	dialogs->answers = {QMessageBox::Yes};
	answer_window({1}, QDialogButtonBox::Ok);
	manager.OpenDialog();

	std::vector<std::string> names;
	for (const PluginManagerModule &module : manager.modules)
		names.push_back(module.module_name);
	EXPECT_EQ(names, (std::vector<std::string>{"alpha", "other", "zeta"}));
	EXPECT_FALSE(manager.modules[1].enabled);
	ASSERT_EQ(dialogs->boxes.size(), 1u) << "two changed choices, one question";
	EXPECT_EQ(dialogs->boxes[0].title, "Restart");
	EXPECT_EQ(dialogs->boxes[0].text, "VUK Studio needs to be restarted. Do you want to restart now?");
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
	EXPECT_TRUE(startupOptions.restartRequested);
	// Comparing positions in the file checks the saved order without depending on the rest of its
	// layout.
	const std::string file = ReadFile(manager.GetModulesFilePath());
	EXPECT_LT(file.find("\"alpha\""), file.find("\"other\""));
	EXPECT_LT(file.find("\"other\""), file.find("\"zeta\""));
}

TEST_F(PluginWindow, AcceptingWithoutChangeAsksNothingAndCancelKeepsEverything)
{
	PluginManager &manager = *app->GetPluginManager();
	manager.modules = {make_module("", "other"), make_module("Alpha", "alpha")};
	// Writes the list unsorted, "other" before "alpha", to have a file to compare with.
	manager.SaveModuleList();
	const std::string before = ReadFile(manager.GetModulesFilePath());

	// Row 0 is Alpha once the window has sorted its records. After Cancel the manager's list keeps
	// its old order and the file its old content.
	answer_window({0}, QDialogButtonBox::Cancel);
	manager.OpenDialog();
	EXPECT_EQ(manager.modules[0].module_name, "other");
	EXPECT_TRUE(manager.modules[0].enabled);
	EXPECT_EQ(ReadFile(manager.GetModulesFilePath()), before);
	EXPECT_TRUE(dialogs->boxes.empty());

	// No box is ticked, yet accepting still saves the sorted list, with "alpha" first, so the file
	// changes. No choice differs from the launch, so no question follows.
	answer_window({}, QDialogButtonBox::Ok);
	manager.OpenDialog();
	EXPECT_EQ(manager.modules[0].module_name, "alpha") << "an accepted window's order is kept";
	EXPECT_NE(ReadFile(manager.GetModulesFilePath()), before);
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_FALSE(startupOptions.restartRequested);
}
