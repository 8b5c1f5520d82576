// The editable-list row: entries with their identifiers, and the add, edit, remove and move
// actions that write the whole list back; the entry dialog's Browse.
#include "dialogs/editable-item-dialog.hpp"
#include "common/locale-string.hpp"
#include "frontend/dialogs/vuk-properties-view-fixture.hpp"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <nlohmann/json.hpp>

namespace {

// A list property is opened on an array of entries, its actions are run on the row's controller,
// and the settings are parsed back as JSON to see what was stored. Each action writes the whole
// array, so the tests compare complete lists, and identifiers show that an entry kept its
// identity. Choosers and the entry dialog get their answers from the scripted provider, which must
// be set up before the action runs. OpenList has to come before the other helpers, because it sets
// list and info.
class PropertyRowsEditableList : public PropertiesViewTest {
      protected:
	// The entries carry only a value, no identifier, so the view has to supply one when it builds
	// the list. The pointers set at the end belong to the view and hold only as long as its
	// widgets and controllers do.
	void OpenList(vuk_editable_list_type type, std::vector<std::string> values)
	{
		vuk_data_array *array = vuk_data_array_create();
		for (const std::string &value : values) {
			vuk_data *entry = vuk_data_create();
			vuk_data_set_string(entry, "value", value.c_str());
			vuk_data_array_push_back(array, entry);
			// The array holds its own reference to the entry, so the local one is given up here;
			// the same goes for the array once it is in the settings.
			vuk_data_release(entry);
		}
		vuk_data_set_array(settings, "items", array);
		vuk_data_array_release(array);
		Open([type](vuk_properties *props) {
			vuk_properties_add_editable_list(props, "items", "Playlist", type, "Media (*.mkv)", "/media");
		});
		list = Find<QListWidget>();
		ASSERT_NE(list, nullptr);
		// The list is the only property, so the first controller is its own.
		info = view->Controllers().front().get();
	}
	// Each call parses the current settings anew, so a result kept in a variable does not follow
	// later changes.
	nlohmann::json Stored() const { return nlohmann::json::parse(vuk_data_get_json(settings))["items"]; }
	std::vector<std::string> StoredValues() const
	{
		std::vector<std::string> values;
		for (const auto &entry : Stored())
			values.push_back(entry["value"].get<std::string>());
		return values;
	}
	// Rows are added to the selection one by one, so the old selection has to be cleared first. An
	// empty list leaves nothing selected.
	void Select(std::initializer_list<int> rows)
	{
		list->clearSelection();
		for (int row : rows)
			list->item(row)->setSelected(true);
	}
	// The next entry dialog is accepted with this text.
	void AnswerEntryDialog(const QString &text)
	{
		dialogs->dialogResults = {QDialog::Accepted};
		// Runs while the dialog is open. The text is captured by value because the callback
		// outlives this call.
		dialogs->whileDialogRuns = [this, text](QDialog &dialog) {
			entryDialogTitle = dialog.windowTitle();
			// A button box has push buttons of its own, so finding a button is not enough and its
			// text is compared too.
			entryDialogHadBrowse = dialog.findChild<QPushButton *>() != nullptr &&
					       dialog.findChild<QPushButton *>()->text() == LocaleString("Browse");
			// Read before the new text is set, so it holds what the dialog offered at first.
			entryDialogText = dialog.findChild<QLineEdit *>()->text();
			dialog.findChild<QLineEdit *>()->setText(text);
		};
	}

	QListWidget *list = nullptr;
	WidgetInfo *info = nullptr;
	QString entryDialogTitle;
	QString entryDialogText;
	bool entryDialogHadBrowse = false;
};

TEST_F(PropertyRowsEditableList, EntriesWithoutIdentifierGetOneWhenBuilt)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"a", "b"});
	ASSERT_EQ(list->count(), 2);
	const nlohmann::json stored = Stored();
	for (int i = 0; i < 2; ++i) {
		const std::string uuid = stored[i]["uuid"].get<std::string>();
		// 36 characters is the length of a UUID written with its hyphens.
		EXPECT_EQ(uuid.size(), 36u);
		EXPECT_EQ(list->item(i)->data(Qt::UserRole).toString().toStdString(), uuid);
	}
	EXPECT_NE(stored[0]["uuid"], stored[1]["uuid"]);
	// Filling in identifiers while building is not an edit and must not be notified.
	EXPECT_EQ(changed, 0);
	EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
	EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);

	QStringList classes;
	for (QPushButton *button : FindAll<QPushButton>())
		classes << button->property("class").toString();
	// The buttons come in the order add, remove, edit, up and down; a later test relies on the add
	// button being first.
	EXPECT_EQ(classes, (QStringList{"btn-tool icon-plus", "btn-tool icon-trash", "btn-tool icon-gear",
					"btn-tool icon-up", "btn-tool icon-down"}));
}

TEST_F(PropertyRowsEditableList, MovingUpShiftsTheSelectedBlockUntilItReachesTheTop)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"A", "B", "C", "D"});
	const std::string uuidOfB = Stored()[1]["uuid"].get<std::string>();
	// Moving B and C up turns A B C D into B C A D, with both still selected. The second move
	// finds the block at the top and keeps the order, but it still stores, so two changes are
	// counted.
	Select({1, 2});
	info->EditListUp();
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"B", "C", "A", "D"}));
	EXPECT_TRUE(list->item(0)->isSelected());
	EXPECT_TRUE(list->item(1)->isSelected());
	EXPECT_FALSE(list->item(2)->isSelected());
	// The identifier moves with its value instead of staying with the position.
	EXPECT_EQ(Stored()[0]["uuid"].get<std::string>(), uuidOfB);
	EXPECT_TRUE(Stored()[0]["selected"].get<bool>());
	EXPECT_FALSE(Stored()[0]["hidden"].get<bool>());
	info->EditListUp();
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"B", "C", "A", "D"}));
	EXPECT_EQ(changed, 2);
}

TEST_F(PropertyRowsEditableList, MovingTheLastEntryDownKeepsTheOrderButStores)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"A", "B", "C"});
	Select({0});
	info->EditListDown();
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"B", "A", "C"}));
	// A now sits at row 1, and row 2 is the last. Moving C down cannot change the order, yet the
	// list is written and counted a second time.
	Select({2});
	info->EditListDown();
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"B", "A", "C"}));
	EXPECT_EQ(changed, 2);
}

TEST_F(PropertyRowsEditableList, RemoveDeletesTheSelectedAndStoresEvenWithoutSelection)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"A", "B", "C"});
	Select({0, 2});
	info->EditListRemove();
	EXPECT_EQ(StoredValues(), std::vector<std::string>{"B"});
	// With nothing selected no entry goes, but the list is still stored, which brings the count to
	// 2.
	Select({});
	info->EditListRemove();
	EXPECT_EQ(StoredValues(), std::vector<std::string>{"B"});
	EXPECT_EQ(changed, 2);
}

TEST_F(PropertyRowsEditableList, StringsAddThroughTheEntryDialogWithoutAMenu)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"A"});
	AnswerEntryDialog("typed");
	// Clicks the add button itself instead of calling the action, to show that a list of strings
	// goes straight to the entry dialog.
	FindAll<QPushButton>()[0]->click();
	EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"EditableItemDialog"});
	EXPECT_EQ(entryDialogTitle, LocaleString("Basic.PropertiesWindow.AddEditableListEntry").arg("Playlist"));
	EXPECT_FALSE(entryDialogHadBrowse);
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"A", "typed"}));
	EXPECT_EQ(Stored()[1]["uuid"].get<std::string>().size(), 36u);

	// An empty text adds no entry even though the dialog is accepted, and the count stays at 1.
	AnswerEntryDialog("");
	info->EditListAddText();
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"A", "typed"}));
	EXPECT_EQ(changed, 1);
}

TEST_F(PropertyRowsEditableList, AddingFilesAppendsThemInOrderAndNotifiesOnce)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_FILES, {"A"});
	// One answer of the chooser holds all three files, so they belong to one edit and are notified
	// once.
	dialogs->openFilesAnswers = {{"/m/1.mkv", "/m/2.mkv", "/m/3.mkv"}};
	info->EditListAddFiles();
	ASSERT_EQ(dialogs->openFilesRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFilesRequests[0].startFolder, "/media");
	EXPECT_EQ(dialogs->openFilesRequests[0].filter, "Media (*.mkv)");
	EXPECT_EQ(dialogs->openFilesRequests[0].caption,
		  LocaleString("Basic.PropertiesWindow.AddEditableListFiles").arg("Playlist"));
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"A", "/m/1.mkv", "/m/2.mkv", "/m/3.mkv"}));
	EXPECT_EQ(changed, 1);

	info->EditListAddFiles(); // cancelled
	dialogs->folderAnswers = {"/m/folder"};
	info->EditListAddDir();
	EXPECT_EQ(dialogs->folderRequests[0].startFolder, "/media");
	EXPECT_EQ(StoredValues().back(), "/m/folder");
	// Only the added files and the folder are counted; the cancelled chooser in between stored
	// nothing.
	EXPECT_EQ(changed, 2);
}

TEST_F(PropertyRowsEditableList, EditingAFilesEntryPicksTheChooserByWhatItNames)
{
	const std::string folder = root.string();
	// The first entry names a folder that exists, so editing it opens the folder chooser. The
	// second names nothing on disk and gets the file chooser, starting at its stored text.
	OpenList(VUK_EDITABLE_LIST_TYPE_FILES, {folder, "/no/such/file.mkv"});
	const std::string uuidOfFolder = Stored()[0]["uuid"].get<std::string>();
	dialogs->folderAnswers = {"/other/folder"};
	Select({0});
	info->EditListEdit();
	ASSERT_EQ(dialogs->folderRequests.size(), 1u);
	EXPECT_EQ(dialogs->folderRequests[0].startFolder.toStdString(), folder);
	EXPECT_EQ(StoredValues()[0], "/other/folder");
	// Editing replaces the value and keeps the entry's identifier.
	EXPECT_EQ(Stored()[0]["uuid"].get<std::string>(), uuidOfFolder);

	dialogs->openFileAnswers = {"/chosen.mkv"};
	Select({1});
	info->EditListEdit();
	ASSERT_EQ(dialogs->openFileRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFileRequests[0].startPath, "/no/such/file.mkv");
	EXPECT_EQ(StoredValues()[1], "/chosen.mkv");
}

TEST_F(PropertyRowsEditableList, EditingAStringEntryUsesTheEntryDialogAndNothingSelectedDoesNothing)
{
	// A list that also takes addresses is edited in the entry dialog, which has a Browse button
	// here, unlike the dialog of a list of strings.
	OpenList(VUK_EDITABLE_LIST_TYPE_FILES_AND_URLS, {"http://127.0.0.1/a", "b"});
	Select({});
	info->EditListEdit();
	// Without a selected entry there is nothing to edit, so no dialog may open.
	EXPECT_TRUE(dialogs->dialogsRun.empty());

	AnswerEntryDialog("http://127.0.0.1/z");
	Select({0});
	info->EditListEdit();
	EXPECT_EQ(entryDialogText, "http://127.0.0.1/a");
	EXPECT_TRUE(entryDialogHadBrowse);
	EXPECT_EQ(entryDialogTitle, LocaleString("Basic.PropertiesWindow.EditEditableListEntry").arg("Playlist"));
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"http://127.0.0.1/z", "b"}));
}

TEST_F(PropertyRowsEditableList, MovingRowsInTheModelStoresTheNewOrder)
{
	OpenList(VUK_EDITABLE_LIST_TYPE_STRINGS, {"A", "B", "C"});
	// The target row counts as before the move, so 3 means behind the last entry: A B C becomes B
	// C A. No action of the controller is called, so the row has to notice the move in the model
	// by itself.
	ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
	EXPECT_EQ(StoredValues(), (std::vector<std::string>{"B", "C", "A"}));
	EXPECT_EQ(changed, 1);
}

TEST_F(PropertyRowsEditableList, EntryDialogBrowsesNextToTheCurrentFile)
{
	// The dialog is built directly, without a list. Browse starts in the folder of the current
	// file, "/media/clips", and the chosen path replaces the text.
	EditableItemDialog dialog(nullptr, "/media/clips/a.mkv", true, "Media (*.mkv)");
	dialogs->openFileAnswers = {"/media/clips/b.mkv"};
	dialog.findChild<QPushButton *>()->click();
	ASSERT_EQ(dialogs->openFileRequests.size(), 1u);
	EXPECT_EQ(dialogs->openFileRequests[0].startPath, "/media/clips");
	EXPECT_EQ(dialogs->openFileRequests[0].filter, "Media (*.mkv)");
	EXPECT_EQ(dialog.GetText(), "/media/clips/b.mkv");
	EXPECT_EQ(dialog.size(), QSize(400, 80));
	EXPECT_NE(dialog.findChild<QDialogButtonBox *>(), nullptr);
}

} // namespace
