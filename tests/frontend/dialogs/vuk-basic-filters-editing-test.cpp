// The filters window's editing: adding under a prompted name, removing, renaming in place, moving
// by buttons and by drag, resetting and settings changes, copying and pasting; and the undo and
// redo of each recorded edit.
#include "common/locale-string.hpp"
#include "vuk-basic-filters-fixture.hpp"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

using FilterEditing = FiltersWindowTest;

// Drives the filters window through its slots and private steps, then compares the filter chain in
// the core, the rows of the window's lists and the main window's undo stack. Names and
// confirmations come from queued answers, so no prompt waits for a user. The amount setting shows
// whether a filter was reset, copied or recreated with its settings. Filters looked up by name
// carry a reference that the test must release, while those from AttachFilter are only borrowed
// from their source.
long long amount_of(vuk_source *filter)
{
	vuk_data *settings = vuk_source_get_settings(filter);
	const long long amount = vuk_data_get_int(settings, "amount");
	// Getting the settings takes a reference, which has to be given back once the number is read.
	vuk_data_release(settings);
	return amount;
}

void set_amount(vuk_source *filter, long long amount)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "amount", amount);
	vuk_source_update(filter, settings);
	vuk_data_release(settings);
}

// A new strong reference; null when the source has no filter of that name.
vuk_source *filter_named(vuk_source *source, const char *name)
{
	return vuk_source_get_filter_by_name(source, name);
}

bool has_filter(vuk_source *source, const char *name)
{
	vuk_source *filter = filter_named(source, name);
	// After the release the pointer is only compared with null, never followed.
	vuk_source_release(filter);
	return filter != nullptr;
}

} // namespace

TEST_F(FilterEditing, AddingProposesAFreeNameAndPromptsAgainForAnEmptyOrTakenOne)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "Sharpen");
	// With Sharpen and Sharpen 2 taken, the first free name to propose is Sharpen 3.
	AttachFilter(source, "filters_test_sharpen", "Sharpen 2");
	VUKBasicFilters &window = Open(source);

	// The answers are used in order: spaces only count as empty, the second name is taken, the
	// third is accepted. That makes three prompts but only two warnings.
	AnswerName("   ");
	AnswerName("Sharpen 2");
	AnswerName("sharpen 2");
	VUKBasicFiltersTestAccess::AddNewFilter(window, "filters_test_sharpen");

	ASSERT_EQ(dialogs->namePrompts.size(), 3u);
	// A refused entry does not become the next default; the proposal is the same each time.
	for (const NamePromptRequest &prompt : dialogs->namePrompts) {
		EXPECT_EQ(prompt.title, LocaleString("Basic.Filters.AddFilter.Title"));
		EXPECT_EQ(prompt.text, LocaleString("Basic.Filters.AddFilter.Text"));
		EXPECT_EQ(prompt.defaultText, "Sharpen 3");
	}
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Warning);
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("NoNameEntered.Text"));
	EXPECT_EQ(dialogs->boxes[1].text, LocaleString("NameExists.Text"));
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"Sharpen", "Sharpen 2", "sharpen 2"}))
		<< "names differing in case are different";
	EXPECT_EQ(RowNames(Form().effectFilters), ChainNames(source));
	// The new filter's row becomes the current one.
	EXPECT_EQ(Form().effectFilters->currentRow(), 2);
	// The two refused names leave no entry; only the completed add is recorded.
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	EXPECT_EQ(main->undoStack.UndoItems().front().name, LocaleString("Undo.Add").arg("sharpen 2"));
}

TEST_F(FilterEditing, CancellingThePromptOrAnEmptyTypeAddsNothing)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	VUKBasicFilters &window = Open(source);
	VUKBasicFiltersTestAccess::AddNewFilter(window, "filters_test_blur");
	EXPECT_EQ(dialogs->namePrompts.size(), 1u) << "the script has no answer: cancelled";
	// An empty or null type ends before the prompt, so the count stays at the one prompt of the
	// call above.
	VUKBasicFiltersTestAccess::AddNewFilter(window, "");
	VUKBasicFiltersTestAccess::AddNewFilter(window, nullptr);
	EXPECT_EQ(dialogs->namePrompts.size(), 1u);
	EXPECT_TRUE(ChainNames(source).empty());
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);
}

TEST_F(FilterEditing, UndoOfAnAddRemovesTheFilterInItsSceneAndRedoBringsItBackWithItsSettings)
{
	vuk_scene *sceneA = AddSceneRow(*main, "Scene A");
	vuk_scene *sceneB = AddSceneRow(*main, "Scene B");
	main->SetCurrentScene(VUKSource(vuk_scene_get_source(sceneA)), true);
	vuk_source *source = AddSource("filters_test_video", "Screen");
	VUKBasicFilters &window = Open(source);
	AnswerName("Soft");
	VUKBasicFiltersTestAccess::AddNewFilter(window, "filters_test_blur");
	ASSERT_TRUE(has_filter(source, "Soft"));

	// Leaves the scene in which the filter was added, so the check on currentScene below passes
	// only if the undo itself switches back.
	main->SetCurrentScene(VUKSource(vuk_scene_get_source(sceneB)), true);
	main->undoStack.undo();
	EXPECT_FALSE(has_filter(source, "Soft"));
	EXPECT_TRUE(RowNames(Form().effectFilters).empty());
	EXPECT_EQ(main->currentScene.load(), sceneA) << "the scene of the edit is shown";

	main->undoStack.redo();
	// Looked up by name again, because the redo need not bring back the same object that the undo
	// removed.
	vuk_source *back = filter_named(source, "Soft");
	ASSERT_NE(back, nullptr);
	EXPECT_STREQ(vuk_source_get_id(back), "filters_test_blur");
	EXPECT_EQ(amount_of(back), 5);
	vuk_source_release(back);
	EXPECT_EQ(RowNames(Form().effectFilters), std::vector<std::string>{"Soft"});
	vuk_scene_release(sceneA);
	vuk_scene_release(sceneB);
}

TEST_F(FilterEditing, RemovingAsksFirstAndUndoRecreatesTheFilterWithItsSettings)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "A");
	vuk_source *b = AttachFilter(source, "filters_test_blur", "B");
	AttachFilter(source, "filters_test_sharpen", "C");
	// Neither the amount nor the enabled state is left at its default, so a filter recreated
	// without its saved state would be noticed.
	set_amount(b, 42);
	vuk_source_set_enabled(b, false);
	VUKBasicFilters &window = Open(source);
	Form().effectFilters->setCurrentRow(1);

	// One answer is queued for each click, so the same slot runs once refused and once confirmed.
	dialogs->answers.push_back(QMessageBox::No);
	QMetaObject::invokeMethod(&window, "on_removeEffectFilter_clicked");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.title, LocaleString("ConfirmRemove.Title"));
	EXPECT_EQ(box.text, LocaleString("ConfirmRemove.Text").arg("B"));
	EXPECT_EQ(box.roles, (std::vector<QMessageBox::ButtonRole>{QMessageBox::YesRole, QMessageBox::NoRole}));
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"A", "B", "C"}));
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);

	dialogs->answers.push_back(QMessageBox::Yes);
	QMetaObject::invokeMethod(&window, "on_removeEffectFilter_clicked");
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"A", "C"}));
	EXPECT_EQ(RowNames(Form().effectFilters), (std::vector<std::string>{"A", "C"}));
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	EXPECT_EQ(main->undoStack.UndoItems().front().name, LocaleString("Undo.Delete").arg("B"));

	main->undoStack.undo();
	// Undo adds the filter again instead of restoring its place: A, B, C turns into A, C, B.
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"A", "C", "B"})) << "back at the end of its list";
	EXPECT_EQ(RowNames(Form().effectFilters), ChainNames(source));
	vuk_source *restored = filter_named(source, "B");
	ASSERT_NE(restored, nullptr);
	EXPECT_EQ(amount_of(restored), 42);
	EXPECT_FALSE(vuk_source_enabled(restored));
	vuk_source_release(restored);

	// Redo has to remove the recreated filter, not the object that was removed first.
	main->undoStack.redo();
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"A", "C"}));
}

TEST_F(FilterEditing, RenamingInPlaceChecksTheNameAndIsUndoneByUuid)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "A");
	vuk_source *b = AttachFilter(source, "filters_test_sharpen", "B");
	VUKBasicFilters &window = Open(source);
	QListWidget *list = Form().effectFilters;

	// One attempt at renaming the filter in row 1: the text typed, the name the filter must have
	// afterwards and the locale key of the expected box.
	struct RenameCase {
		const char *entered;
		const char *nameAfter;
		const char *boxText; // null: no box
	};
	// The cases run in order on the same filter. A taken name and a blank one are refused with a
	// box, the filter's own name is accepted silently, and the last is trimmed to Bright. The
	// first three leave the name B, so each following case starts from it.
	const RenameCase cases[] = {
		{"A", "B", "NameExists.Text"},
		{"  ", "B", "NoNameEntered.Text"},
		{"B", "B", nullptr},
		{"  Bright  ", "Bright", nullptr},
	};
	for (const RenameCase &c : cases) {
		list->setCurrentRow(1);
		dialogs->boxes.clear();
		VUKBasicFiltersTestAccess::BeginRenameItem(window, list->currentItem(), false);
		EXPECT_TRUE(VUKBasicFiltersTestAccess::RenameActive(window));
		// While renaming, the item itself carries the name as text, so that the editor has
		// something to edit. Otherwise the row widget shows the name and the item's text is empty,
		// as checked below.
		EXPECT_EQ(list->currentItem()->text(), QString::fromUtf8(vuk_source_get_name(b)));
		auto *editor = list->findChild<QLineEdit *>();
		ASSERT_NE(editor, nullptr) << c.entered;
		editor->setText(QString::fromUtf8(c.entered));
		// The delegate emits this signal when editing ends, so emitting it finishes the rename
		// without key or focus events.
		emit list->itemDelegate()->closeEditor(editor);
		EXPECT_STREQ(vuk_source_get_name(b), c.nameAfter) << c.entered;
		EXPECT_FALSE(VUKBasicFiltersTestAccess::RenameActive(window));
		EXPECT_EQ(list->currentItem()->text(), "");
		EXPECT_NE(list->itemWidget(list->currentItem()), nullptr) << "the row widget is back";
		ASSERT_EQ(dialogs->boxes.size(), c.boxText ? 1u : 0u) << c.entered;
		if (c.boxText) {
			EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information);
			EXPECT_EQ(dialogs->boxes[0].text, LocaleString(c.boxText));
		}
		// Qt only schedules the deletion of a closed editor. Deleting it now keeps findChild in
		// the next round from returning the old one.
		delete editor;
	}
	// Four attempts give one entry, because only the last one changed the name.
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	EXPECT_EQ(main->undoStack.UndoItems().front().name, LocaleString("Undo.Rename").arg("Bright"));

	// Since the rename was recorded, both the index and the name of the filter have changed, so
	// neither can lead the undo to it; the uuid still does.
	vuk_source_filter_set_order(source, b, VUK_ORDER_MOVE_UP);
	main->undoStack.undo();
	EXPECT_STREQ(vuk_source_get_name(b), "B") << "found again after a move";
	main->undoStack.redo();
	EXPECT_STREQ(vuk_source_get_name(b), "Bright");
}

TEST_F(FilterEditing, TheMoveButtonsMovePastTheNearestFilterOfTheSameList)
{
	vuk_source *source = AddSource("filters_test_async_av", "Camera");
	// Both kinds share one chain in the core but are shown in separate lists: the sharpen filters
	// in the effect list, the gain filters in the async list.
	AttachFilter(source, "filters_test_sharpen", "S1");
	AttachFilter(source, "filters_test_gain", "G1");
	AttachFilter(source, "filters_test_sharpen", "S2");
	AttachFilter(source, "filters_test_gain", "G2");
	VUKBasicFilters &window = Open(source);

	Form().effectFilters->setCurrentRow(1);
	QMetaObject::invokeMethod(&window, "on_moveEffectFilterUp_clicked");
	EXPECT_EQ(RowNames(Form().effectFilters), (std::vector<std::string>{"S2", "S1"}));
	EXPECT_EQ(Form().effectFilters->currentRow(), 0);
	// S2 was moved past G1 as well as S1: the chain S1, G1, S2, G2 became S2, S1, G1, G2. A step
	// of one place in the chain would only have swapped S2 with G1 and left the visible list as it
	// was.
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"S2", "S1", "G1", "G2"}));

	Form().asyncFilters->setCurrentRow(0);
	QMetaObject::invokeMethod(&window, "on_moveAsyncFilterDown_clicked");
	EXPECT_EQ(RowNames(Form().asyncFilters), (std::vector<std::string>{"G2", "G1"}));
	// The current row has followed G1 to the end, so this second click finds no filter below it to
	// pass.
	QMetaObject::invokeMethod(&window, "on_moveAsyncFilterDown_clicked");
	EXPECT_EQ(RowNames(Form().asyncFilters), (std::vector<std::string>{"G2", "G1"})) << "already last";
	EXPECT_EQ(main->undoStack.UndoCount(), 0u) << "moves are not recorded";
}

TEST_F(FilterEditing, ADragMovesTheFilterInTheCoreToItsNeighboursIndex)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	AttachFilter(source, "filters_test_sharpen", "A");
	AttachFilter(source, "filters_test_sharpen", "B");
	AttachFilter(source, "filters_test_sharpen", "C");
	VUKBasicFilters &window = Open(source);
	QListWidget *list = Form().effectFilters;
	QMetaObject::invokeMethod(&window, "on_effectFilters_GotFocus");

	// What a drop does to the list: the current row moves from row 0 to row 2, and stays current.
	list->setCurrentRow(0);
	// Qt counts the destination in rows before the move, so 3 means behind the last of three rows,
	// and the moved row ends up at index 2.
	ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
	EXPECT_EQ(list->currentRow(), 2);
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"B", "C", "A"}));
	EXPECT_EQ(RowNames(list), ChainNames(source));

	// Qt's model rejects a move onto its own place and sends no signal for it, so the slot is
	// called directly with start, end and destination all 2.
	QMetaObject::invokeMethod(&window, "FiltersMoved", Q_ARG(QModelIndex, QModelIndex()), Q_ARG(int, 2),
				  Q_ARG(int, 2), Q_ARG(QModelIndex, QModelIndex()), Q_ARG(int, 2));
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"B", "C", "A"})) << "a drop in place does nothing";
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);
}

TEST_F(FilterEditing, ResetAsksAndIsUndoneWithAllPreviousSettings)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	vuk_source *filter = AttachFilter(source, "filters_test_sharpen", "Sharpen");
	// Differs from the default of 5, so each step can be told apart: 77 before, 5 after the reset,
	// 77 after undo and 5 after redo.
	set_amount(filter, 77);
	VUKBasicFilters &window = Open(source);

	dialogs->answers.push_back(QMessageBox::No);
	QMetaObject::invokeMethod(&window, "ResetFilters");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("ConfirmReset.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("ConfirmReset.Text"));
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
	// Answering no keeps the settings and records nothing.
	EXPECT_EQ(amount_of(filter), 77);
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);

	dialogs->answers.push_back(QMessageBox::Yes);
	QMetaObject::invokeMethod(&window, "ResetFilters");
	EXPECT_EQ(amount_of(filter), 5) << "the default";
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	EXPECT_EQ(main->undoStack.UndoItems().front().name, LocaleString("Undo.Filters").arg("Sharpen"));

	main->undoStack.undo();
	EXPECT_EQ(amount_of(filter), 77);
	main->undoStack.redo();
	EXPECT_EQ(amount_of(filter), 5);
}

TEST_F(FilterEditing, ABurstOfLiveEditsIsOneActionThatUndoRestoresCompletely)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	vuk_source *filter = AttachFilter(source, "filters_test_sharpen", "Sharpen");
	VUKBasicFilters &window = Open(source);
	vuk_data *before = vuk_data_create_from_json(R"({"amount": 10})");
	vuk_source_update(filter, before);

	// The extra key is missing from the earlier settings. Merging those back would restore the
	// amount of 10 but leave extra behind, which the check after the undo would catch.
	vuk_data *live = vuk_data_create_from_json(R"({"amount": 20, "extra": "x"})");
	// Applies the settings at once without recording them, and stops the undo stack from taking
	// other actions until the burst ends.
	VUKBasicFiltersTestAccess::ApplyFilterSettingsLive(window, filter, live);
	EXPECT_EQ(amount_of(filter), 20);
	main->undoStack.add_action(
		"dropped", [](const std::string &) {}, [](const std::string &) {}, "", "");
	EXPECT_EQ(main->undoStack.UndoCount(), 0u) << "recording stops during a burst";

	// Ends the burst: recording is on again, and the whole change from before to live becomes one
	// action.
	VUKBasicFiltersTestAccess::FilterChangeUndoRedo(window, filter, before, live);
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	main->undoStack.undo();
	vuk_data *settings = vuk_source_get_settings(filter);
	EXPECT_EQ(vuk_data_get_int(settings, "amount"), 10);
	EXPECT_FALSE(vuk_data_has_user_value(settings, "extra")) << "the settings are replaced, not merged";
	vuk_data_release(settings);
	main->undoStack.redo();
	EXPECT_EQ(amount_of(filter), 20);
	// The recorded action does not rely on these two objects by now; the test made them and
	// releases its own references.
	vuk_data_release(live);
	vuk_data_release(before);
}

TEST_F(FilterEditing, OneFilterIsCopiedInOneWindowAndPastedInAnotherWithUndo)
{
	vuk_source *from = AddSource("filters_test_video_audio", "Camera");
	vuk_source *sharpen = AttachFilter(from, "filters_test_sharpen", "Sharpen");
	set_amount(sharpen, 33);
	AttachFilter(from, "filters_test_gain", "Gain");
	vuk_source *to = AddSource("filters_test_video", "Screen");
	// A filter of another type already has the name on the target, so the pasted copy must get a
	// different one.
	AttachFilter(to, "filters_test_blur", "Sharpen");

	VUKBasicFilters &first = Open(from);
	Form().effectFilters->setCurrentRow(0);
	// Copying works on the list that last had the focus, so the slot is called in place of a real
	// focus change.
	QMetaObject::invokeMethod(&first, "on_effectFilters_GotFocus");
	QMetaObject::invokeMethod(&first, "CopyFilter");
	// The main window holds the copied filter weakly. The strong reference taken for the
	// comparison has to be released again.
	vuk_source *copied = vuk_weak_source_get_source(main->copiedFilter);
	EXPECT_EQ(copied, sharpen);
	vuk_source_release(copied);

	// From here on Form() reaches the second window. The copied filter is kept in the main window,
	// so it is still there for pasting.
	VUKBasicFilters &second = Open(to);
	QMetaObject::invokeMethod(&second, "PasteFilter");
	const std::vector<std::string> pasted = ChainNames(to);
	ASSERT_EQ(pasted.size(), 2u);
	EXPECT_EQ(pasted[0], "Sharpen");
	EXPECT_NE(pasted[1], "Sharpen") << "a name unique on the source";
	EXPECT_EQ(RowNames(Form().effectFilters), pasted);
	vuk_source *copy = filter_named(to, pasted[1].c_str());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(amount_of(copy), 33);
	vuk_source_release(copy);
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	// The entry names the filter that was copied, not the new name its copy was given.
	EXPECT_EQ(main->undoStack.UndoItems().front().name,
		  LocaleString("Undo.Filters.Paste.Single").arg("Sharpen", "Screen"));

	main->undoStack.undo();
	EXPECT_EQ(ChainNames(to), std::vector<std::string>{"Sharpen"});
	EXPECT_EQ(RowNames(Form().effectFilters), ChainNames(to)) << "the open window is refilled";
	main->undoStack.redo();
	// Redo gives the copy the same generated name as the first paste.
	EXPECT_EQ(ChainNames(to), pasted);
	EXPECT_EQ(RowNames(Form().effectFilters), pasted);
}

TEST_F(FilterEditing, AnAudioFilterIsNotPastedOntoAVideoOnlySource)
{
	vuk_source *from = AddSource("filters_test_video_audio", "Camera");
	AttachFilter(from, "filters_test_gain", "Gain");
	vuk_source *to = AddSource("filters_test_video", "Screen");

	VUKBasicFilters &first = Open(from);
	// Gain is an audio filter and sits in the async list, so that list must have the focus for the
	// copy to pick it up.
	QMetaObject::invokeMethod(&first, "on_asyncFilters_GotFocus");
	QMetaObject::invokeMethod(&first, "CopyFilter");
	VUKBasicFilters &second = Open(to);
	QMetaObject::invokeMethod(&second, "PasteFilter");
	EXPECT_TRUE(ChainNames(to).empty());
	ASSERT_EQ(main->undoStack.UndoCount(), 1u) << "the refused paste is still recorded";
	// The chain is the same before and after the refused paste, so both saved states are equal and
	// undoing the entry changes nothing.
	const undo_action &action = main->undoStack.UndoItems().front();
	EXPECT_EQ(action.undo_data, action.redo_data);
}

TEST_F(FilterEditing, CopyWithoutASelectionEmptiesTheBuffer)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	vuk_source *filter = AttachFilter(source, "filters_test_sharpen", "Sharpen");
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(filter);
	// The buffer is filled by hand first, so the check below shows that copying without a
	// selection clears it instead of leaving the old filter there.
	main->copiedFilter = weak.Get();
	VUKBasicFilters &window = Open(source);
	QMetaObject::invokeMethod(&window, "on_effectFilters_GotFocus");
	// Row -1 means that the list has no current item.
	Form().effectFilters->setCurrentRow(-1);
	QMetaObject::invokeMethod(&window, "CopyFilter");
	EXPECT_FALSE(main->copiedFilter);
	// Pasting from an empty buffer ends before anything is recorded, unlike a paste refused for
	// the filter's kind.
	QMetaObject::invokeMethod(&window, "PasteFilter");
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);
}

TEST_F(FilterEditing, TheContextMenuLeavesCopyAndPasteOnBothListsOnceEach)
{
	vuk_source *source = AddSource("filters_test_async_av", "Camera");
	AttachFilter(source, "filters_test_sharpen", "Sharpen");
	VUKBasicFilters &window = Open(source);
	QListWidget *list = Form().effectFilters;
	const QPoint onRow = list->visualItemRect(list->item(0)).center();
	QStringList entries;
	// Showing the menu blocks in an event loop of its own. The timer set beforehand fires inside
	// that loop, notes the entries and closes the popup; without it the call would not return.
	auto run_menu = [&](const QPoint &pos) {
		QTimer::singleShot(0, [&] {
			QWidget *popup = QApplication::activePopupWidget();
			ASSERT_NE(popup, nullptr);
			entries.clear();
			for (QAction *action : popup->actions())
				entries << action->text();
			popup->close();
		});
		VUKBasicFiltersTestAccess::ShowListContextMenu(window, pos, false);
	};
	// Reads the actions attached to a widget, which stay there after the menu has closed.
	auto texts = [](QWidget *widget) {
		QStringList names;
		for (QAction *action : widget->actions())
			names << action->text();
		return names;
	};

	run_menu(onRow);
	EXPECT_TRUE(entries.contains(LocaleString("Duplicate")));
	EXPECT_TRUE(entries.contains(LocaleString("Copy")));
	EXPECT_TRUE(entries.contains(LocaleString("Paste")));
	// Runs the menu on the same row again, as actions left over from the first run would now show
	// up twice.
	run_menu(onRow);
	const QStringList both{LocaleString("Copy"), LocaleString("Paste")};
	EXPECT_EQ(texts(Form().effectWidget), both) << "the second menu replaced the first one's";
	EXPECT_EQ(texts(Form().asyncWidget), both);
	EXPECT_FALSE(Form().effectWidget->actions().back()->isEnabled()) << "nothing copied yet";

	QMetaObject::invokeMethod(&window, "on_effectFilters_GotFocus");
	QMetaObject::invokeMethod(&window, "CopyFilter");
	// Five pixels above the bottom edge lies below the only row, so the click hits no item.
	run_menu(QPoint(5, list->height() - 5));
	EXPECT_FALSE(entries.contains(LocaleString("Copy"))) << "no row under the click";
	// Without a row the copy action is also gone from the widget. Paste remains and is now
	// enabled, since a filter was copied just before.
	EXPECT_EQ(texts(Form().effectWidget), QStringList{LocaleString("Paste")});
	EXPECT_TRUE(Form().effectWidget->actions().back()->isEnabled());
}

TEST_F(FilterEditing, AllFiltersOfASourceArePastedOntoAnotherWithUndo)
{
	vuk_source *from = AddSource("filters_test_video_audio", "Camera");
	AttachFilter(from, "filters_test_sharpen", "Sharpen");
	AttachFilter(from, "filters_test_gain", "Gain");
	vuk_source *to = AddSource("filters_test_video", "Screen");
	AttachFilter(to, "filters_test_blur", "Blur");
	// The target's window stays open to show that a paste started from the main window refills its
	// lists too.
	Open(to);

	QMetaObject::invokeMethod(main.get(), "SourcePasteFilters", Q_ARG(VUKSource, VUKSource(from)),
				  Q_ARG(VUKSource, VUKSource(to)));
	// Sharpen goes behind the Blur already there. Gain needs audio, which the target does not
	// have.
	EXPECT_EQ(ChainNames(to), (std::vector<std::string>{"Blur", "Sharpen"})) << "the audio filter stays out";
	EXPECT_EQ(RowNames(Form().effectFilters), ChainNames(to));
	ASSERT_EQ(main->undoStack.UndoCount(), 1u);
	EXPECT_EQ(main->undoStack.UndoItems().front().name,
		  LocaleString("Undo.Filters.Paste.Multiple").arg("Camera", "Screen"));

	main->undoStack.undo();
	EXPECT_EQ(ChainNames(to), std::vector<std::string>{"Blur"});
	EXPECT_EQ(RowNames(Form().effectFilters), ChainNames(to));
	main->undoStack.redo();
	EXPECT_EQ(ChainNames(to), (std::vector<std::string>{"Blur", "Sharpen"}));

	// Source and target are the same here, so neither the chain nor the undo stack changes.
	QMetaObject::invokeMethod(main.get(), "SourcePasteFilters", Q_ARG(VUKSource, VUKSource(to)),
				  Q_ARG(VUKSource, VUKSource(to)));
	EXPECT_EQ(main->undoStack.UndoCount(), 1u) << "a source is not pasted onto itself";
}

TEST_F(FilterEditing, DuplicatingKeepsTheEnabledStateAndIsNotRecorded)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	vuk_source *filter = AttachFilter(source, "filters_test_sharpen", "Sharpen");
	set_amount(filter, 12);
	// Disabled and with an amount other than 5, so the copy cannot match by its defaults alone.
	vuk_source_set_enabled(filter, false);
	VUKBasicFilters &window = Open(source);

	// The first answer is the original's own name, which is taken and brings up a box and a second
	// prompt.
	AnswerName("Sharpen");
	AnswerName("Twin");
	VUKBasicFiltersTestAccess::DuplicateFilterItem(window, Form().effectFilters->item(0));
	ASSERT_EQ(dialogs->namePrompts.size(), 2u);
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "Sharpen 2");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("NameExists.Text"));
	EXPECT_EQ(ChainNames(source), (std::vector<std::string>{"Sharpen", "Twin"}));
	vuk_source *twin = filter_named(source, "Twin");
	ASSERT_NE(twin, nullptr);
	EXPECT_FALSE(vuk_source_enabled(twin));
	EXPECT_EQ(amount_of(twin), 12);
	vuk_source_release(twin);
	EXPECT_EQ(main->undoStack.UndoCount(), 0u);
}

TEST_F(FilterEditing, UserActionsAreLoggedWithTheNamesInQuotes)
{
	vuk_source *source = AddSource("filters_test_video", "Screen");
	VUKBasicFilters &window = Open(source);
	// Made after the window is open, so only the lines of the edits below are collected.
	UserActionLines log;

	AnswerName("Soft");
	VUKBasicFiltersTestAccess::AddNewFilter(window, "filters_test_blur");
	AnswerName("Softer");
	VUKBasicFiltersTestAccess::DuplicateFilterItem(window, Form().effectFilters->item(0));
	QListWidget *list = Form().effectFilters;
	// Back to the original Soft in row 0, as the duplicate was added after it.
	list->setCurrentRow(0);
	VUKBasicFiltersTestAccess::BeginRenameItem(window, list->currentItem(), false);
	auto *editor = list->findChild<QLineEdit *>();
	ASSERT_NE(editor, nullptr);
	editor->setText("Gentle");
	emit list->itemDelegate()->closeEditor(editor);
	vuk_source *softer = filter_named(source, "Softer");
	// Removed directly through the core instead of the window's button, and the line is logged all
	// the same. The reference from filter_named keeps the filter valid until the release.
	vuk_source_filter_remove(source, softer);
	vuk_source_release(softer);

	EXPECT_EQ(log.Lines(),
		  (std::vector<std::string>{
			  "User added filter 'Soft' (filters_test_blur) to source 'Screen'",
			  "User duplicated filter 'Softer' (filters_test_blur) from 'Soft' to source 'Screen'",
			  "User renamed filter 'Soft' on source 'Screen' to 'Gentle'",
			  "User removed filter 'Softer' (filters_test_blur) from source 'Screen'",
		  }));
}
