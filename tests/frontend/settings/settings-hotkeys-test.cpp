// The Hotkeys page: key capture of the edits, the rows of a binding, the page's groups and pairs,
// the filters, the duplicate marks and what saving writes to the core and the profile.
#include "settings-fixture.hpp"

#include "settings/hotkey-widget.hpp"
#include "support/frontend/core-sources.hpp"
#include "support/wait-until.hpp"

#include "libvuk/util/signal.h"
#include "libvuk/vuk.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace {

// Runs the hotkey widgets both on their own and inside the settings dialog, and compares what they
// show with the bindings the core holds. The fixture's helpers register hotkeys and their owners
// and note the handles in lists that TearDown empties into the core's unregister and release
// calls. Page tests register and bind first and then call ShowPage, after which rows are looked up
// by description in the form layout. Edits stay in the widgets until Apply takes them to the core
// and, for frontend hotkeys, to the profile.
constexpr vuk_key_combination_t CtrlOne = {VUK_KEY_MODIFIER_CONTROL, VUK_KEY_1};
constexpr vuk_key_combination_t CtrlTwo = {VUK_KEY_MODIFIER_CONTROL, VUK_KEY_2};
constexpr vuk_key_combination_t ShiftA = {VUK_KEY_MODIFIER_SHIFT, VUK_KEY_A};

// The tests look at bindings and not at presses, so both callbacks merely fill the argument that
// registration takes.
void IgnorePress(void *, vuk_hotkey_id, vuk_hotkey_t *, bool) {}
bool IgnorePairPress(void *, vuk_hotkey_pair_id, vuk_hotkey_t *, bool)
{
	return false;
}

// Services may share a name, where the core keeps source names apart.
vuk_service_info ServiceType()
{
	// The members not set below stay null through the empty initializer.
	vuk_service_info info = {};
	info.id = "settings_test_hotkey_service";
	info.get_name = [](void *) { return "Hotkey service"; };
	// The service itself serves as its own data pointer, so nothing is allocated here and destroy
	// has nothing to free.
	info.create = [](vuk_data *, vuk_service *service) -> void * { return service; };
	info.destroy = [](void *) {};
	info.get_protocol = [](void *) { return "RTMP"; };
	return info;
}

bool SameCombinations(const std::vector<vuk_key_combination_t> &a, const std::vector<vuk_key_combination_t> &b)
{
	// The form of std::equal with both ends also compares the lengths, so a missing or extra
	// binding fails instead of being read past the end. Order counts as well: the same two
	// combinations swapped are not equal.
	return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameCombination);
}

// The buttons of a binding row, in the row's order after its edit.
enum RowColumn { Revert = 1, Clear, Add, Remove };

// Goes from the widget's layout to the row and then to the item in that column. Index 0 is the
// edit, which is why the enum starts at 1. Since itemAt gives null past the end, a row or column
// that does not exist yields nullptr, as does an item that is no push button.
QPushButton *RowButton(VUKHotkeyWidget *widget, RowColumn column, int row)
{
	QLayoutItem *rowItem = widget->layout()->itemAt(row);
	QLayout *rowLayout = rowItem ? rowItem->layout() : nullptr;
	QLayoutItem *item = rowLayout ? rowLayout->itemAt(column) : nullptr;
	return item ? qobject_cast<QPushButton *>(item->widget()) : nullptr;
}

class HotkeysPage : public SettingsTest {
      protected:
	// Both types must be registered before a test calls AddOwner or AddService, which create their
	// objects by these ids. The base set-up has to come first.
	void SetUp() override
	{
		SettingsTest::SetUp();
		CoreSources::Register("settings_test_hotkey_owner", VUK_SOURCE_VIDEO);
		const vuk_service_info service = ServiceType();
		vuk_register_service(&service);
	}

	// Hotkeys and pairs go before the sources and services some of them were registered on, so an
	// unregister call does not follow the release of its owner. The base tear-down comes last,
	// mirroring SetUp.
	void TearDown() override
	{
		for (vuk_hotkey_id id : registered)
			vuk_hotkey_unregister(id);
		for (vuk_hotkey_pair_id id : pairs)
			vuk_hotkey_pair_unregister(id);
		for (vuk_source *source : owners)
			vuk_source_release(source);
		for (vuk_service *service : services)
			vuk_service_release(service);
		SettingsTest::TearDown();
	}

	// The name is the key under which saving writes the binding in the profile's Hotkeys section.
	// The description is what the row lookups below search for.
	vuk_hotkey_id AddFrontend(const char *name, const char *description)
	{
		const vuk_hotkey_id id = vuk_hotkey_register_frontend(name, description, IgnorePress, nullptr);
		registered.push_back(id);
		return id;
	}

	vuk_hotkey_id AddSourceHotkey(vuk_source *source, const char *name, const char *description)
	{
		const vuk_hotkey_id id = vuk_hotkey_register_source(source, name, description, IgnorePress, nullptr);
		registered.push_back(id);
		return id;
	}

	// The reference stays with the owners list and is released in TearDown, so a test must not
	// release the returned pointer itself.
	vuk_source *AddOwner(const char *name)
	{
		vuk_source *source = vuk_source_create("settings_test_hotkey_owner", name, nullptr, nullptr);
		owners.push_back(source);
		return source;
	}

	vuk_service *AddService(const char *name)
	{
		vuk_service *service = vuk_service_create("settings_test_hotkey_service", name, nullptr, nullptr);
		services.push_back(service);
		return service;
	}

	// The scene is kept through its source, which lets the one release loop in TearDown serve
	// scenes and plain sources alike.
	vuk_source *AddSceneOwner(const char *name)
	{
		vuk_scene *scene = vuk_scene_create(name);
		vuk_source *source = vuk_scene_get_source(scene);
		owners.push_back(source);
		return source;
	}

	// Loading replaces the whole list and does not add to it: a hotkey holding CtrlOne that is
	// given CtrlOne and CtrlTwo ends up with two bindings, not three. The list is taken by value
	// so that data() points to a modifiable array.
	void Bind(vuk_hotkey_id id, std::vector<vuk_key_combination_t> combos)
	{
		vuk_hotkey_load_bindings(id, combos.data(), combos.size());
	}

	// Selects the page and waits for its first build.
	void ShowPage()
	{
		// A test may have opened the dialog already to check its state before the first visit, and
		// that dialog must be kept.
		if (!dialog)
			OpenDialog();
		// The page constant doubles as the list's row number, so the order of the list and the
		// constants have to agree.
		Frame().listWidget->setCurrentRow(VUKBasicSettings::HotkeysPage);
		// The wait holds the thread the dialog lives on, so the condition has to run the event
		// loop itself for the page to finish loading. A timeout ends this helper through the
		// assertion, which needs a function returning void.
		ASSERT_TRUE(vuk_test::wait_until([this] {
			QCoreApplication::processEvents();
			return VUKBasicSettingsTestAccess::HotkeysLoaded(*dialog);
		}));
		Deliver();
	}

	// The rows sit in a container widget in the first spanning row of the page's form. The
	// container is looked up on each call and not remembered, because a rebuild can replace what
	// it holds. Until there is one the result is null, which the searches below take as an empty
	// page.
	QFormLayout *Rows()
	{
		QLayoutItem *item = HotkeysUi().hotkeyFormLayout->itemAt(0, QFormLayout::SpanningRole);
		QWidget *container = item ? item->widget() : nullptr;
		return container ? qobject_cast<QFormLayout *>(container->layout()) : nullptr;
	}

	// The layout row of the hotkey whose full description is given, -1 when not listed.
	int RowIndex(const QString &description)
	{
		QFormLayout *rows = Rows();
		for (int row = 0; rows && row < rows->rowCount(); row++) {
			QLayoutItem *item = rows->itemAt(row, QFormLayout::LabelRole);
			auto *label = item ? qobject_cast<VUKHotkeyLabel *>(item->widget()) : nullptr;
			// The comparison uses the stored full name because the visible text can differ from
			// it: it is cut after 80 characters, and the halves of a pair get " *" appended.
			// Heading rows have no item in the label role and are passed over.
			if (label && label->property("fullName").toString() == description)
				return row;
		}
		return -1;
	}

	VUKHotkeyLabel *Label(const QString &description)
	{
		const int row = RowIndex(description);
		// A row number from RowIndex proves that the label exists, so the item needs no further
		// check here.
		return row < 0 ? nullptr
			       : qobject_cast<VUKHotkeyLabel *>(Rows()->itemAt(row, QFormLayout::LabelRole)->widget());
	}

	// Reaches the edits of a hotkey through its label. The result is null when the description is
	// not listed, so tests that go straight on to its edits rely on the row being there.
	VUKHotkeyWidget *Widget(const QString &description)
	{
		VUKHotkeyLabel *label = Label(description);
		return label ? label->widget.data() : nullptr;
	}

	// The rows of bold owner headings with this text.
	std::vector<int> Headings(const QString &text)
	{
		// All matches are collected, not just the first, so a test can tell one shared heading
		// from two headings with the same text.
		std::vector<int> found;
		QFormLayout *rows = Rows();
		for (int row = 0; rows && row < rows->rowCount(); row++) {
			QLayoutItem *item = rows->itemAt(row, QFormLayout::SpanningRole);
			auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
			if (label && label->text() == text && label->styleSheet().contains("bold"))
				found.push_back(row);
		}
		return found;
	}

	// The edit may own its warning action while it is hidden, so visibility is what counts and not
	// the number of actions. Another visible action on the edit would make this true as well.
	static bool WarningShown(VUKHotkeyEdit *edit)
	{
		const auto actions = edit->actions();
		return std::any_of(actions.begin(), actions.end(), [](QAction *action) { return action->isVisible(); });
	}

	// The four lists hold what TearDown must give back, each with the call that fits its kind; a
	// pair has its own id type and is unregistered as a whole.
	std::vector<vuk_hotkey_id> registered;
	std::vector<vuk_hotkey_pair_id> pairs;
	std::vector<vuk_source *> owners;
	std::vector<vuk_service *> services;
};

TEST_F(HotkeysPage, TheEditRecordsKeysAndExtraButtonsButNotRepeatsOrMainClicks)
{
	// The edit is not shown and has no focus; sendEvent hands the events straight to it, so
	// neither is needed.
	VUKHotkeyEdit edit(nullptr);
	// The spy keeps counting through the whole test, so the numbers below are running totals.
	QSignalSpy changes(&edit, &VUKHotkeyEdit::KeyChanged);

	struct KeyCase {
		Qt::Key key;
		Qt::KeyboardModifiers modifiers;
		bool repeat;
		vuk_key_combination_t expected;
	};
	// The cases run in this order on one edit, and the expected value is its state after the
	// event. That is why the held B expects the Control+Shift+A left by the case before it.
	const KeyCase keys[] = {
		// Qt reports a modifier key's own press with its modifier flipped, as the platform sends it.
		{Qt::Key_Shift, Qt::NoModifier, false, {VUK_KEY_MODIFIER_SHIFT, VUK_KEY_NONE}},
		{Qt::Key_A,
		 Qt::ControlModifier | Qt::ShiftModifier,
		 false,
		 {VUK_KEY_MODIFIER_CONTROL | VUK_KEY_MODIFIER_SHIFT, VUK_KEY_A}},
		// Held down: nothing new is recorded.
		{Qt::Key_B, Qt::NoModifier, true, {VUK_KEY_MODIFIER_CONTROL | VUK_KEY_MODIFIER_SHIFT, VUK_KEY_A}},
	};
	for (const KeyCase &c : keys) {
		QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
		QCoreApplication::sendEvent(&edit, &press);
		EXPECT_TRUE(SameCombination(edit.key, c.expected)) << c.key;
	}
	// Three presses give two signals, one for Shift alone and one for Control+Shift+A; the repeat
	// adds none.
	EXPECT_EQ(changes.count(), 2);
	EXPECT_FALSE(edit.text().isEmpty());

	for (Qt::MouseButton ignored : {Qt::LeftButton, Qt::RightButton}) {
		QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), ignored, ignored,
				  Qt::NoModifier);
		QCoreApplication::sendEvent(&edit, &click);
	}
	EXPECT_EQ(edit.key.key, VUK_KEY_A);
	QMouseEvent middle(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::MiddleButton, Qt::MiddleButton,
			   Qt::NoModifier);
	QCoreApplication::sendEvent(&edit, &middle);
	// The middle button replaces the whole combination, so the Control and Shift recorded before
	// are gone, and the signal count goes from 2 to 3.
	EXPECT_TRUE(SameCombination(edit.key, {0, VUK_KEY_MOUSE3}));
	EXPECT_EQ(changes.count(), 3);

	// The same combination again is no change.
	edit.HandleNewKey({0, VUK_KEY_MOUSE3});
	EXPECT_EQ(changes.count(), 3);
	EXPECT_TRUE(edit.changed);
	// Reset returns to the loaded combination, which is empty for an edit built without one.
	edit.ResetKey();
	EXPECT_TRUE(EmptyCombination(edit.key));
	EXPECT_FALSE(edit.changed);
}

TEST_F(HotkeysPage, ClearRevertAddAndRemoveWorkOnTheirRow)
{
	// The parent is declared first so that the widget is destroyed before it and drops out of its
	// children. In the other order the parent would delete an object that lives on the stack.
	QWidget parent;
	// Id 0 stands for no registered hotkey. That is enough here because the test does not call
	// Apply, and the starting combination is passed in directly.
	VUKHotkeyWidget widget(&parent, 0, "row", nullptr, {ShiftA});
	VUKHotkeyEdit *edit = widget.edits.at(0);
	QPushButton *revert = RowButton(&widget, Revert, 0);
	QPushButton *clear = RowButton(&widget, Clear, 0);
	ASSERT_TRUE(revert && clear);
	// Revert is enabled when the edit differs from its loaded key, Clear when the edit holds a
	// key; ShiftA loaded and shown gives the first state.
	EXPECT_FALSE(revert->isEnabled());
	EXPECT_TRUE(clear->isEnabled());
	// A single row cannot be removed.
	EXPECT_FALSE(RowButton(&widget, Remove, 0)->isEnabled());

	clear->click();
	EXPECT_TRUE(EmptyCombination(edit->key));
	EXPECT_TRUE(revert->isEnabled());
	EXPECT_FALSE(clear->isEnabled());
	EXPECT_TRUE(widget.Changed());
	revert->click();
	EXPECT_TRUE(SameCombination(edit->key, ShiftA));
	EXPECT_FALSE(revert->isEnabled());
	// Changed follows the comparison with the loaded key, so going back to ShiftA takes the mark
	// away again.
	EXPECT_FALSE(widget.Changed());

	RowButton(&widget, Add, 0)->click();
	// The size is asserted because the next lines index the second edit. The bound row keeps its
	// edit object, and the new empty one comes below it.
	ASSERT_EQ(widget.edits.size(), 2u);
	EXPECT_EQ(widget.edits[0].data(), edit);
	EXPECT_TRUE(EmptyCombination(widget.edits[1]->key));
	EXPECT_TRUE(RowButton(&widget, Remove, 0)->isEnabled());

	// The new empty row goes without marking a change; the bound one marks it.
	RowButton(&widget, Remove, 1)->click();
	ASSERT_EQ(widget.edits.size(), 1u);
	EXPECT_FALSE(widget.Changed());
	EXPECT_FALSE(RowButton(&widget, Remove, 0)->isEnabled());

	// The rows are now ShiftA and an empty one, and removing row 0 leaves the empty one. The
	// pointers edit, revert and clear belong to the removed row and must not be used after this.
	RowButton(&widget, Add, 0)->click();
	RowButton(&widget, Remove, 0)->click();
	ASSERT_EQ(widget.edits.size(), 1u);
	EXPECT_TRUE(widget.Changed());
	// One row is still there, but a row without a key contributes no combination, so the list
	// comes out empty.
	std::vector<vuk_key_combination_t> left;
	widget.GetCombinations(left);
	EXPECT_TRUE(left.empty());
}

TEST_F(HotkeysPage, ApplyWritesTheBindingsAndOnlyOutsideChangesRebuildTheRows)
{
	const vuk_hotkey_id id = AddFrontend("Test.Apply", "Apply me");
	Bind(id, {ShiftA});
	QWidget parent;
	VUKHotkeyWidget widget(&parent, id, "Test.Apply", nullptr, HotkeyBindings(id));
	ASSERT_EQ(widget.edits.size(), 1u);
	VUKHotkeyEdit *edit = widget.edits[0];
	edit->HandleNewKey(CtrlOne);
	// The widget's own write also changes the core's bindings. Deliver runs before the checks, so
	// a rebuild set off by that write would show up as a different edit pointer.
	widget.Apply();
	Deliver();
	EXPECT_TRUE(SameCombinations(HotkeyBindings(id), {CtrlOne}));
	EXPECT_EQ(widget.edits.at(0).data(), edit);
	EXPECT_FALSE(widget.Changed());
	// Applying makes CtrlOne the loaded key, so a later revert would lead to it and not to the
	// former ShiftA.
	EXPECT_TRUE(SameCombination(edit->loadedKey, CtrlOne));

	// This change bypasses the widget, which must follow it: two rows, both taken as loaded and
	// therefore unchanged. The old edit pointer is not used past this point.
	Bind(id, {CtrlOne, CtrlTwo});
	Deliver();
	ASSERT_EQ(widget.edits.size(), 2u);
	EXPECT_TRUE(SameCombination(widget.edits[1]->key, CtrlTwo));
	EXPECT_FALSE(widget.Changed());
}

TEST_F(HotkeysPage, RowsAreGroupedByOwnerWithPairsMarkedAndLongTextsCut)
{
	const QString longText = QString(100, 'x');
	// The temporary byte array lives until the end of this statement, which covers the
	// registration call.
	AddFrontend("Test.Long", longText.toUtf8().constData());
	pairs.push_back(vuk_hotkey_pair_register_frontend("Test.Mute", "Mute", "Test.Unmute", "Unmute", IgnorePairPress,
							  IgnorePairPress, nullptr, nullptr));
	// Owners and keys are added in another order than the page shows. The first service key, for
	// one, is registered before the source and scene keys, so a page listing by registration would
	// fail below.
	vuk_source *firstCam = AddOwner("Cam");
	vuk_source *scene = AddSceneOwner("Scene A");
	vuk_source *secondCam = AddOwner("Cam");
	vuk_service *firstIngest = AddService("Ingest");
	vuk_service *otherIngest = AddService("Ingest");
	registered.push_back(
		vuk_hotkey_register_service(firstIngest, "ingest.one", "First ingest key", IgnorePress, nullptr));
	AddSourceHotkey(secondCam, "cam.two", "Second cam key");
	AddSourceHotkey(scene, "scene.key", "Scene key");
	AddSourceHotkey(firstCam, "cam.one", "First cam key");
	registered.push_back(
		vuk_hotkey_register_service(otherIngest, "ingest.two", "Other ingest key", IgnorePress, nullptr));
	ShowPage();

	VUKHotkeyLabel *longLabel = Label(longText);
	ASSERT_TRUE(longLabel);
	// Of the 100 characters 80 remain, followed by three dots; the tooltip keeps the full text.
	EXPECT_EQ(longLabel->text(), QString(80, 'x') + "...");
	EXPECT_EQ(longLabel->toolTip(), longText);

	VUKHotkeyLabel *mute = Label("Mute");
	VUKHotkeyLabel *unmute = Label("Unmute");
	ASSERT_TRUE(mute && unmute);
	EXPECT_EQ(mute->text(), "Mute *");
	EXPECT_EQ(unmute->text(), "Unmute *");
	EXPECT_EQ(mute->pairPartner.data(), unmute);
	EXPECT_TRUE(mute->toolTip().contains("Unmute"));
	EXPECT_TRUE(unmute->toolTip().contains("'Mute'"));

	// Groups come in their fixed order whatever the registration order; within one, owners go by
	// name (the core named the second camera "Cam 2"), and two owners named alike share one heading
	// and keep their registration order.
	const std::vector<int> sceneHeading = Headings("Scene A");
	const std::vector<int> camHeading = Headings("Cam");
	const std::vector<int> secondCamHeading = Headings("Cam 2");
	const std::vector<int> ingestHeading = Headings("Ingest");
	// The sizes are asserted because the comparisons below read element 0 of each list.
	ASSERT_EQ(sceneHeading.size(), 1u);
	ASSERT_EQ(camHeading.size(), 1u);
	ASSERT_EQ(secondCamHeading.size(), 1u);
	ASSERT_EQ(ingestHeading.size(), 1u);
	EXPECT_LT(RowIndex("Mute"), sceneHeading[0]);
	EXPECT_EQ(RowIndex("Scene key"), sceneHeading[0] + 1);
	EXPECT_LT(RowIndex("Scene key"), camHeading[0]);
	EXPECT_EQ(RowIndex("First cam key"), camHeading[0] + 1);
	EXPECT_EQ(RowIndex("Second cam key"), secondCamHeading[0] + 1);
	EXPECT_LT(RowIndex("Second cam key"), ingestHeading[0]);
	EXPECT_EQ(RowIndex("First ingest key"), ingestHeading[0] + 1);
	// The shared heading is followed by both keys, so the second service's key is two rows below
	// it with no heading between.
	EXPECT_EQ(RowIndex("Other ingest key"), ingestHeading[0] + 2);
}

TEST_F(HotkeysPage, FiltersMatchTextInAnyCaseAndExactCombinations)
{
	const vuk_hotkey_id mute = AddFrontend("Test.Mute", "Mute");
	const vuk_hotkey_id unmute = AddFrontend("Test.Unmute", "Unmute");
	AddFrontend("Test.Other", "Something else");
	// Both bindings use the key 1 and differ just in Shift, which tells an exact comparison from
	// one that looks at the key alone.
	Bind(mute, {CtrlOne});
	Bind(unmute, {{VUK_KEY_MODIFIER_CONTROL | VUK_KEY_MODIFIER_SHIFT, VUK_KEY_1}});
	ShowPage();

	HotkeysUi().hotkeyFilterSearch->setText("MUTE");
	// isHidden reports the row's own state, while isVisible would also be false whenever a parent
	// is not on screen. "MUTE" is found in "Mute" and, as a part, in "Unmute".
	EXPECT_FALSE(Label("Mute")->isHidden());
	EXPECT_FALSE(Label("Unmute")->isHidden());
	EXPECT_TRUE(Label("Something else")->isHidden());
	EXPECT_TRUE(Widget("Something else")->isHidden());

	// The key filter asks for the exact combination, modifiers included.
	HotkeysUi().hotkeyFilterInput->HandleNewKey(CtrlOne);
	EXPECT_FALSE(Label("Mute")->isHidden());
	EXPECT_TRUE(Label("Unmute")->isHidden());

	// The one button has to clear the text filter and the key filter, since either one left over
	// could keep rows hidden.
	HotkeysUi().hotkeyFilterReset->click();
	EXPECT_TRUE(HotkeysUi().hotkeyFilterSearch->text().isEmpty());
	EXPECT_TRUE(EmptyCombination(HotkeysUi().hotkeyFilterInput->key));
	EXPECT_FALSE(Label("Something else")->isHidden());
	EXPECT_FALSE(Label("Unmute")->isHidden());
}

TEST_F(HotkeysPage, SharedCombinationsAreMarkedExceptBetweenTheHalvesOfAPair)
{
	const vuk_hotkey_id first = AddFrontend("Test.First", "First");
	const vuk_hotkey_id second = AddFrontend("Test.Second", "Second");
	const vuk_hotkey_pair_id pair = vuk_hotkey_pair_register_frontend(
		"Test.Mute", "Mute", "Test.Unmute", "Unmute", IgnorePairPress, IgnorePairPress, nullptr, nullptr);
	pairs.push_back(pair);
	Bind(first, {CtrlOne});
	Bind(second, {CtrlOne});
	ShowPage();
	// Registering a pair returns the id of the pair, while Bind takes that of a single hotkey, so
	// the halves get their keys through the page.
	Widget("Mute")->edits.at(0)->HandleNewKey(CtrlTwo);
	Widget("Unmute")->edits.at(0)->HandleNewKey(CtrlTwo);

	VUKHotkeyEdit *firstEdit = Widget("First")->edits.at(0);
	VUKHotkeyEdit *secondEdit = Widget("Second")->edits.at(0);
	EXPECT_TRUE(firstEdit->hasDuplicate);
	EXPECT_TRUE(secondEdit->hasDuplicate);
	EXPECT_TRUE(WarningShown(firstEdit));
	// Both halves hold CtrlTwo, yet neither is marked, because a pair may share one combination.
	EXPECT_FALSE(Widget("Mute")->edits.at(0)->hasDuplicate);
	EXPECT_FALSE(WarningShown(Widget("Unmute")->edits.at(0)));

	// Clicking the mark filters the page by its combination.
	for (QAction *action : firstEdit->actions())
		if (action->isVisible())
			action->trigger();
	EXPECT_TRUE(SameCombination(HotkeysUi().hotkeyFilterInput->key, CtrlOne));
	EXPECT_TRUE(Label("Mute")->isHidden());
	EXPECT_FALSE(Label("Second")->isHidden());

	// CtrlOne is now held by one hotkey alone. The mark of the first edit must go although that
	// edit itself was not touched.
	secondEdit->HandleNewKey(ShiftA);
	EXPECT_FALSE(firstEdit->hasDuplicate);
	EXPECT_FALSE(WarningShown(firstEdit));
}

TEST_F(HotkeysPage, SavingWritesFrontendBindingsToTheProfileAndOthersOnlyToTheCore)
{
	const vuk_hotkey_id frontend = AddFrontend("Test.Frontend", "Frontend key");
	const vuk_hotkey_id cleared = AddFrontend("Test.Cleared", "Cleared key");
	vuk_source *owner = AddOwner("Owner");
	const vuk_hotkey_id sourceKey = AddSourceHotkey(owner, "owner.key", "Owner key");
	Bind(cleared, {ShiftA});
	ShowPage();

	// The three edits cover a frontend hotkey that gains a key, a source's hotkey and a frontend
	// hotkey that loses its key.
	Widget("Frontend key")->edits.at(0)->HandleNewKey(CtrlOne);
	Widget("Owner key")->edits.at(0)->HandleNewKey(CtrlTwo);
	Widget("Cleared key")->edits.at(0)->ClearKey();
	EXPECT_TRUE(VUKBasicSettingsTestAccess::HotkeysChanged(*dialog));
	EXPECT_TRUE(ApplyButton()->isEnabled());
	ClickButton(QDialogButtonBox::Apply);

	EXPECT_TRUE(SameCombinations(HotkeyBindings(frontend), {CtrlOne}));
	EXPECT_TRUE(SameCombinations(HotkeyBindings(sourceKey), {CtrlTwo}));
	EXPECT_TRUE(HotkeyBindings(cleared).empty());
	const std::string saved = config_get_string(Profile(), "Hotkeys", "Test.Frontend");
	// The checks look for parts of the JSON and so do not depend on the order of its fields.
	EXPECT_NE(saved.find("\"bindings\""), std::string::npos) << saved;
	EXPECT_NE(saved.find("\"key\":\"VUK_KEY_1\""), std::string::npos) << saved;
	EXPECT_NE(saved.find("\"control\":true"), std::string::npos) << saved;
	// A hotkey without keys is written as an explicit empty list, not left out.
	EXPECT_EQ(std::string(config_get_string(Profile(), "Hotkeys", "Test.Cleared")), "{\"bindings\":[]}");
	EXPECT_FALSE(config_has_user_value(Profile(), "Hotkeys", "owner.key"));
	EXPECT_FALSE(VUKBasicSettingsTestAccess::HotkeysChanged(*dialog));
}

TEST_F(HotkeysPage, SavingWritesTheReplayBuffersHotkeysWhenTheHandlerHasOne)
{
	AddFrontend("Test.Frontend", "Frontend key");
	// The raw pointer serves to fill in the replay buffer; the reset below passes ownership to the
	// window, so the handler must not be deleted here.
	auto *handler = new StubOutputHandler(window.get());
	handler->replayBuffer =
		VUKOutputAutoRelease(vuk_output_create("replay_buffer", "Replay Buffer", nullptr, nullptr));
	window->outputHandler.reset(handler);
	ShowPage();
	Widget("Frontend key")->edits.at(0)->HandleNewKey(CtrlOne);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(config_has_user_value(Profile(), "Hotkeys", "ReplayBuffer"));

	// The entry from the first save is removed along with the handler, otherwise it would look
	// like a new write. CtrlTwo is then a real change, whereas CtrlOne again would leave the page
	// unchanged.
	window->outputHandler.reset();
	config_remove_value(Profile(), "Hotkeys", "ReplayBuffer");
	Widget("Frontend key")->edits.at(0)->HandleNewKey(CtrlTwo);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(config_has_user_value(Profile(), "Hotkeys", "ReplayBuffer"));
}

// Saving the other pages first can register hotkeys (a new audio device here, the outputs' replay
// buffer in the program): the rows rebuilt for them must not drop the page's edits.
TEST_F(HotkeysPage, EditsSurviveHotkeysThatSavingTheOtherPagesRegisters)
{
	// The type is registered before ShowPage opens the dialog, so that the device choice made
	// below can be offered.
	const vuk_source_info microphone = AudioCaptureType("wasapi_input_capture");
	vuk_register_source(&microphone);
	const vuk_hotkey_id frontend = AddFrontend("Test.Frontend", "Frontend key");
	ShowPage();
	Widget("Frontend key")->edits.at(0)->HandleNewKey(CtrlOne);
	QComboBox *device = Audio().auxAudioDevice2;
	device->setCurrentIndex(device->findData("first"));
	ASSERT_TRUE(VUKBasicSettingsTestAccess::AudioChanged(*dialog));

	int registrations = 0;
	// Keeping the callback in a variable gives connect and disconnect the same function pointer.
	// The disconnect must happen before the counter goes out of scope, as the handler holds its
	// address.
	const signal_callback_t count = [](void *data, calldata_t *) { ++*static_cast<int *>(data); };
	signal_handler_connect(vuk_get_signal_handler(), "hotkey_register", count, &registrations);
	ClickButton(QDialogButtonBox::Apply);
	signal_handler_disconnect(vuk_get_signal_handler(), "hotkey_register", count, &registrations);
	Deliver();

	// Shows that saving did register hotkeys; without that the rest could pass with no rebuild
	// having been asked for.
	EXPECT_GT(registrations, 0);
	EXPECT_TRUE(SameCombinations(HotkeyBindings(frontend), {CtrlOne}));
	const char *saved = config_get_string(Profile(), "Hotkeys", "Test.Frontend");
	EXPECT_NE(std::string(saved ? saved : "").find("\"key\":\"VUK_KEY_1\""), std::string::npos);
	// Looked up anew, since the rows may have been rebuilt and the widget edited above replaced.
	VUKHotkeyWidget *widget = Widget("Frontend key");
	ASSERT_NE(widget, nullptr);
	EXPECT_FALSE(widget->Changed());
	EXPECT_TRUE(SameCombination(widget->edits.at(0)->key, CtrlOne));
	EXPECT_FALSE(VUKBasicSettingsTestAccess::HotkeysChanged(*dialog));
	// Empties the output channels so that a source set there while saving is not still held when
	// tear-down starts.
	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		vuk_set_output_source(channel, nullptr);
}

TEST_F(HotkeysPage, AHotkeyGoingAwayLeavesThePageAndAnUnvisitedPageSavesNothing)
{
	AddFrontend("Test.Stays", "Stays");
	const vuk_hotkey_id leaving = AddFrontend("Test.Leaves", "Leaves");
	// The dialog opens without the Hotkeys page being selected. As the rows are built on the first
	// visit, Apply finds none and writes no entry.
	OpenDialog();
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(VUKBasicSettingsTestAccess::HotkeyRowCount(*dialog), 0u);
	EXPECT_FALSE(config_has_user_value(Profile(), "Hotkeys", "Test.Stays"));

	ShowPage();
	ASSERT_GE(RowIndex("Leaves"), 0);
	vuk_hotkey_unregister(leaving);
	// TearDown would otherwise unregister this hotkey a second time.
	registered.erase(std::find(registered.begin(), registered.end(), leaving));
	// The row does not have to vanish within the unregister call, so the test keeps running events
	// until the lookup returns -1.
	ASSERT_TRUE(vuk_test::wait_until([this] {
		QCoreApplication::processEvents();
		Deliver();
		return RowIndex("Leaves") < 0;
	}));
	EXPECT_GE(RowIndex("Stays"), 0);
}

} // namespace
