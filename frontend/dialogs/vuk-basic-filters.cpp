// The filters window itself: its form and layout by the source's media, the two lists kept in the
// core's order through the source's signals, the properties pane, the add and context menus, the
// preview and the window's life cycle.
#include "dialogs/vuk-basic-filters.hpp"

#include "app/shortcut-filter.hpp"
#include "common/locale-string.hpp"
#include "dialogs/visibility-item-delegate.hpp"
#include "dialogs/visibility-item-widget.hpp"
#include "common/vuk-event-filter.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "libvuk/graphics/graphics.h"
#include "libvuk/vuk.h"
#include "common/clear-list-items.hpp"
#include "common/main-window-host.hpp"
#include "common/scene-host.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasicFilters.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Type flags that keep a filter type out of the add menu.
constexpr uint32_t DeprecatedTypeFlag = 0x100;

// Picks the list for a filter by its asynchronous flag alone. AddFilter, RemoveFilter and
// ReorderFilters must all go by this same test, or a filter would be looked for in a list it was
// never put into.
bool is_async_filter(vuk_source *filter)
{
	return (vuk_source_get_output_flags(filter) & VUK_SOURCE_ASYNC) != 0;
}

// Whether a filter type of flags `type` may go to the list (async or effect) of a source of flags `source`.
bool type_offered(uint32_t source, uint32_t type, bool async)
{
	// Short for the type's audio, asynchronous and video flags. The effect list takes only types
	// with neither of the first two.
	const bool a = type & VUK_SOURCE_AUDIO, s = type & VUK_SOURCE_ASYNC, v = type & VUK_SOURCE_VIDEO;
	if (!async)
		return !a && !s;
	const bool sourceVideo = source & VUK_SOURCE_VIDEO, sourceAudio = source & VUK_SOURCE_AUDIO,
		   sourceAsync = source & VUK_SOURCE_ASYNC;
	const bool audioOnly = !sourceVideo;
	// The asynchronous list takes a type only if the source can feed it. For a source with video
	// and audio but no asynchronous flag, an audio type passes, while an asynchronous video type
	// fails at `sourceAsync || a`. For an asynchronous video source without audio it is the other
	// way round: the audio type fails at `!a || sourceAudio`. A source without video refuses types
	// that have video.
	return !(audioOnly && v) && (sourceAudio || sourceAsync) && (!a || sourceAudio) && (sourceAsync || a) &&
	       (a || s);
}

// Wraps the raw pointer of the signal in a VUKSource, so that a slot call queued to the window's
// thread carries its own reference to the filter.
VUKSource filter_from_call(calldata *params)
{
	return VUKSource(static_cast<vuk_source *>(calldata_ptr(params, "filter")));
}

} // namespace

VUKBasicFilters::VUKBasicFilters(QWidget *parent, VUKSource source)
    : QDialog(parent), ui(std::make_unique<Ui::VUKBasicFilters>()), filteredSource(std::move(source))
{
	// Each connection passes the window as its data pointer, and the handlers turn the signal into
	// a slot call on it. The destructor must therefore disconnect them all.
	signal_handler *handler = vuk_source_get_signal_handler(filteredSource);
	filterAddSignal.Connect(handler, "filter_add", OnFilterAdded, this);
	filterRemoveSignal.Connect(handler, "filter_remove", OnFilterRemoved, this);
	reorderSignal.Connect(handler, "reorder_filters", OnFiltersReordered, this);
	sourceRemoveSignal.Connect(handler, "remove", OnSourceRemoved, this);
	sourceRenameSignal.Connect(handler, "rename", OnSourceRenamed, this);

	// May be null, which is why the calls through it below are guarded.
	mainWindow = HostOf<SceneHost>(parent);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	// setupUi also connects the slots named on_object_signal to the form's objects by name.
	// Renaming such a slot or its widget breaks the connection without a compile error.
	ui->setupUi(this);
	ui->asyncFilters->setItemDelegate(new VisibilityItemDelegate(ui->asyncFilters));
	ui->effectFilters->setItemDelegate(new VisibilityItemDelegate(ui->effectFilters));

	setWindowTitle(LocaleString("Basic.Filters.Title").arg(QString::fromUtf8(vuk_source_get_name(filteredSource))));

	ui->actionRemoveFilter->setShortcut(QKeySequence(tr("Del")));
	// A shortcut works only while its action belongs to a widget, so the window itself takes these
	// actions. Their slots then look at the focus to find the list that is meant.
	addAction(ui->actionRenameFilter);
	addAction(ui->actionRemoveFilter);
	addAction(ui->actionMoveUp);
	addAction(ui->actionMoveDown);

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	// The delegates must already be set here, since the loop connects to whatever itemDelegate()
	// returns.
	for (QListWidget *list :
	     {static_cast<QListWidget *>(ui->asyncFilters), static_cast<QListWidget *>(ui->effectFilters)}) {
		// The delegate's signal carries only the editor, so the list is captured to tell which
		// item was renamed.
		connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
			[this, list](QWidget *editor) { FilterNameEdited(editor, list); });
		// Fires when rows are moved within the model. MoveFilterRow takes an item out and inserts
		// it again, which the model reports as a removal and an insertion, so reordering from the
		// core does not come back through this connection.
		connect(list->model(), &QAbstractItemModel::rowsMoved, this, &VUKBasicFilters::FiltersMoved);
	}

	QPushButton *close = ui->buttonBox->button(QDialogButtonBox::Close);
	connect(close, &QPushButton::clicked, this, &QDialog::close);
	close->setDefault(true);
	connect(ui->buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
		&VUKBasicFilters::ResetFilters);

	const uint32_t flags = vuk_source_get_output_flags(filteredSource);
	const bool video = flags & VUK_SOURCE_VIDEO, audio = flags & VUK_SOURCE_AUDIO, async = flags & VUK_SOURCE_ASYNC;
	// A source with video only, for example, keeps just the effect list, and one with audio only
	// just the asynchronous list. The separator stays only when both are visible.
	if (!async && !audio) {
		ui->asyncWidget->setVisible(false);
		ui->separatorLine->setVisible(false);
	}
	if (!video) {
		ui->effectWidget->setVisible(false);
		ui->separatorLine->setVisible(false);
	}
	// For a source with audio but no asynchronous flag, type_offered lets only audio types into
	// this list, so the label names them.
	if (!video || (audio && !async))
		ui->asyncLabel->setText(LocaleString("Basic.Filters.AudioFilters"));
	// Hides the pane before the lists are filled; ShowFilterProperties brings it back once a row
	// with a filter becomes current.
	SetPropertiesPaneShown(false);

	// Counts this window as one showing the source. The destructor takes the count back, so the
	// two calls must stay paired.
	vuk_source_inc_showing(filteredSource);

	if (video) {
		ui->rightLayout->setContentsMargins(0, 0, 0, 0);
		ui->preview->show();
		const vuk_source_type kind = vuk_source_get_type(filteredSource);
		// The display does not exist yet, so the callback is added when it reports its creation.
		// Sources of other kinds keep an empty preview. closeEvent removes the callback again.
		if (kind == VUK_SOURCE_TYPE_INPUT || kind == VUK_SOURCE_TYPE_SCENE)
			connect(ui->preview, &VUKQTDisplay::DisplayCreated, this, [this](VUKQTDisplay *display) {
				vuk_display_add_draw_callback(display->GetDisplay(), DrawFilterPreview, this);
			});
	} else {
		ui->rightLayout->setContentsMargins(0, previewlessTopMargin, 0, 0);
		ui->preview->hide();
	}

	ui->actionRenameFilter->setShortcut(QKeySequence(Qt::Key_F2));

	// Until a list gets the focus, the active one is the one whose first row is selected.
	ReloadFilterLists();
	asyncListActive = ui->asyncFilters->count() > 0;
}

// The rows hold references to their filters in their item data, so clearing the lists lets go of
// these while the form still exists. The signals carry a raw pointer to the window and have to be
// cut before it is gone.
VUKBasicFilters::~VUKBasicFilters()
{
	vuk_source_dec_showing(filteredSource);
	ClearListItems(ui->asyncFilters);
	ClearListItems(ui->effectFilters);
	updatePropertiesSignal.Disconnect();
	sourceRenameSignal.Disconnect();
	sourceRemoveSignal.Disconnect();
	reorderSignal.Disconnect();
	filterRemoveSignal.Disconnect();
	filterAddSignal.Disconnect();
}

QListWidget *VUKBasicFilters::ListOf(bool async) const
{
	return async ? static_cast<QListWidget *>(ui->asyncFilters) : static_cast<QListWidget *>(ui->effectFilters);
}

VUKSource VUKBasicFilters::FilterAt(bool async, int row) const
{
	QListWidgetItem *item = row < 0 ? nullptr : ListOf(async)->item(row);
	return item ? item->data(Qt::UserRole).value<VUKSource>() : VUKSource();
}

VUKSource VUKBasicFilters::CurrentFilter(bool async) const
{
	return FilterAt(async, ListOf(async)->currentRow());
}

// Rebuilds both lists from the core's chain, with rows appended in the order of the enumeration.
// Rows are added without focus, so the properties pane is built once, for the row selected at the
// end, and not for each filter on the way. The constructor calls this too, so opening the window
// also saves the project.
void VUKBasicFilters::ReloadFilterLists()
{
	if (!filteredSource)
		return;
	ClearListItems(ui->effectFilters);
	ClearListItems(ui->asyncFilters);

	// The lambda captures nothing so that it can serve as a plain C callback; the window travels
	// in the data pointer.
	auto add = [](vuk_source *, vuk_source *filter, void *data) {
		static_cast<VUKBasicFilters *>(data)->AddFilter(VUKSource(filter), false);
	};
	vuk_source_enum_filters(filteredSource, add, this);

	// Only one list gets a current row, the asynchronous one first, because both share a single
	// properties pane.
	if (ui->asyncFilters->count() > 0)
		ui->asyncFilters->setCurrentRow(0);
	else if (ui->effectFilters->count() > 0)
		ui->effectFilters->setCurrentRow(0);

	if (mainWindow)
		mainWindow->SaveProject();
}

// OnFilterAdded invokes this by name with the filter alone. The meta-object system also registers
// the form without the defaulted argument, so focus is then true and the new filter opens its
// properties.
void VUKBasicFilters::AddFilter(VUKSource filter, bool focus)
{
	QListWidget *list = ListOf(is_async_filter(filter));
	auto *item = new QListWidgetItem();
	// Without this flag the item could not be renamed in place.
	item->setFlags(item->flags() | Qt::ItemIsEditable);
	// Has to be set before the item becomes current: that change runs ShowFilterProperties, which
	// reads the filter back from this role.
	item->setData(Qt::UserRole, QVariant::fromValue(filter));
	list->insertItem(list->count(), item);
	if (focus)
		list->setCurrentItem(item);
	list->setItemWidget(item, new VisibilityItemWidget(filter));
}

void VUKBasicFilters::RemoveFilter(VUKSource filter)
{
	QListWidget *list = ListOf(is_async_filter(filter));
	for (int row = 0; row < list->count(); row++) {
		QListWidgetItem *item = list->item(row);
		// Rows are matched by the filter's pointer, not by name, so a rename cannot make the
		// search miss.
		if (item->data(Qt::UserRole).value<VUKSource>() != filter.Get())
			continue;
		delete list->itemWidget(item);
		// Deleting an item also takes it out of its list. The row numbers shift after that, so the
		// loop must end here.
		delete item;
		break;
	}

	const char *filterName = vuk_source_get_name(filter);
	const char *sourceName = vuk_source_get_name(filteredSource);
	// If either name is null, both the log line and the save are skipped.
	if (filterName && sourceName) {
		blog(LOG_INFO, "User removed filter '%s' (%s) from source '%s'", filterName, vuk_source_get_id(filter),
		     sourceName);
		if (mainWindow)
			mainWindow->SaveProject();
	}
}

// Brings both lists into the core's order in one walk over the chain, with a separate row counter
// for each list. A chain of async A, effect E, async B, effect F gives A and B the rows 0 and 1 in
// one list, and E and F the rows 0 and 1 in the other.
void VUKBasicFilters::ReorderFilters()
{
	struct Walk {
		VUKBasicFilters *window;
		int asyncIndex = 0;
		int effectIndex = 0;
	} walk{this};
	auto place = [](vuk_source *, vuk_source *filter, void *data) {
		auto *state = static_cast<Walk *>(data);
		const bool async = is_async_filter(filter);
		int &index = async ? state->asyncIndex : state->effectIndex;
		state->window->MoveFilterRow(state->window->ListOf(async), filter, index++);
	};
	vuk_source_enum_filters(filteredSource, place, &walk);
}

// Moves the filter's row to `index` and leaves it alone if it is there already. Called in chain
// order, it finds the rows above `index` already settled. With rows X, Y, Z and the chain Z, X, Y,
// only Z moves, from 2 to 0; X and Y are then at 1 and 2 without a move.
void VUKBasicFilters::MoveFilterRow(QListWidget *list, vuk_source *filter, int index)
{
	for (int row = 0; row < list->count(); row++) {
		QListWidgetItem *item = list->item(row);
		if (item->data(Qt::UserRole).value<VUKSource>() != filter)
			continue;
		if (row != index) {
			// Taking out the current row makes another row current, so this is noted first and the
			// selection put back after the insertion.
			const bool wasCurrent = list->currentRow() == row;
			// The row's widget belongs to its place in the view, not to the item, and does not
			// come along when the item is taken out. It is deleted here and a new one made after
			// the insertion.
			delete list->itemWidget(item);
			list->takeItem(row);
			list->insertItem(index, item);
			list->setItemWidget(item, new VisibilityItemWidget(filter));
			if (wasCurrent)
				list->setCurrentRow(index);
		}
		break;
	}
}

// Makes the pane show the filter of that row, or hides it when the row has none. It runs both on a
// change of the current row and when a list gets the focus.
void VUKBasicFilters::ShowFilterProperties(int row, bool async)
{
	VUKSource filter = FilterAt(async, row);
	// The filter is already on show, so the view is kept rather than rebuilt, along with whatever
	// state it has.
	if (filter && propertiesView && propertiesView->ShowsObject(reinterpret_cast<vuk_object *>(filter.Get())))
		return;

	if (propertiesView) {
		// The connection belongs to the filter shown until now and must go before its view does.
		// The view is deleted later, because this may run while one of its own events is still
		// being handled.
		updatePropertiesSignal.Disconnect();
		ui->propertiesFrame->setVisible(false);
		propertiesView->hide();
		propertiesView->deleteLater();
		propertiesView = nullptr;
	}
	if (!filter)
		return;

	// The reference obtained here is given back right after the view has been constructed.
	vuk_data *settings = vuk_source_get_settings(filter);
	propertiesView = new VUKPropertiesView(
		settings, reinterpret_cast<vuk_object *>(filter.Get()),
		[](void *object) { return vuk_source_properties(static_cast<vuk_source *>(object)); },
		[this](void *object, vuk_data *oldSettings, vuk_data *newSettings) {
			FilterChangeUndoRedo(object, oldSettings, newSettings);
		},
		[this](void *object, vuk_data *liveSettings) { ApplyFilterSettingsLive(object, liveSettings); });
	vuk_data_release(settings);

	// Connected to the shown filter's own handler, unlike the other signals, which come from the
	// source.
	updatePropertiesSignal.Connect(vuk_source_get_signal_handler(filter), "update_properties", OnUpdateProperties,
				       this);

	propertiesView->setMinimumHeight(150);
	SetPropertiesPaneShown(ui->asyncFilters->count() + ui->effectFilters->count() > 0);
	ui->propertiesLayout->addWidget(propertiesView);
	propertiesView->show();
}

void VUKBasicFilters::SetPropertiesPaneShown(bool shown)
{
	const bool video = vuk_source_get_output_flags(filteredSource) & VUK_SOURCE_VIDEO;
	// The splitter handles can be dragged only when there is a preview as well as a properties
	// pane to share the space.
	for (int i = 0; i < ui->rightLayout->count(); i++)
		ui->rightLayout->handle(i)->setEnabled(video && shown);
	ui->propertiesFrame->setVisible(shown);
}

// Returns null when no type suits the source, so that the context menu can leave out its submenu
// and the add button can show a disabled line instead. The caller owns the menu and deletes it
// after use.
QMenu *VUKBasicFilters::BuildAddFilterMenu(bool async)
{
	std::vector<std::pair<std::string, std::string>> types;
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_filter_types(index, &id); index++) {
		const uint32_t flags = vuk_get_source_output_flags(id);
		if (flags & (DeprecatedTypeFlag | VUK_SOURCE_CAP_DISABLED))
			continue;
		// A type without a display name gets an empty one, since a std::string must not be built
		// from null.
		const char *name = vuk_source_get_display_name(id);
		types.emplace_back(id, name ? name : "");
	}
	// Compares the names byte by byte, so capitals come before small letters: "Zoom" is listed
	// ahead of "blur".
	std::sort(types.begin(), types.end(), [](const auto &a, const auto &b) { return a.second < b.second; });

	auto *menu = new QMenu(LocaleString("Add"), this);
	const uint32_t sourceFlags = vuk_source_get_output_flags(filteredSource);
	bool offered = false;
	for (const auto &[typeId, name] : types) {
		if (!type_offered(sourceFlags, vuk_get_source_output_flags(typeId.c_str()), async))
			continue;
		auto *action = new QAction(QString::fromUtf8(name), this);
		action->setData(QString::fromStdString(typeId));
		// The id is copied into the lambda because `types` is gone by the time the menu is run.
		connect(action, &QAction::triggered, this, [this, typeId = typeId] { AddNewFilter(typeId.c_str()); });
		menu->addAction(action);
		offered = true;
	}
	if (!offered) {
		delete menu;
		return nullptr;
	}
	return menu;
}

QMenu *VUKBasicFilters::BuildAddButtonMenu(bool async)
{
	if (QMenu *menu = BuildAddFilterMenu(async))
		return menu;
	auto *menu = new QMenu(LocaleString("Add"), this);
	menu->addAction(LocaleString("Basic.Filters.NoneAvailable"))->setEnabled(false);
	return menu;
}

void VUKBasicFilters::RunAddFilterMenu(bool async)
{
	// Focusing the list first makes it the active one and shows its current filter, just as if the
	// user had clicked into it.
	ListOf(async)->setFocus();
	std::unique_ptr<QMenu> menu(BuildAddButtonMenu(async));
	// exec returns only when the menu has closed, so the menu can be freed at the end of this
	// function.
	menu->exec(QCursor::pos());
}

void VUKBasicFilters::ShowListContextMenu(const QPoint &pos, bool async)
{
	QListWidget *list = ListOf(async);
	QMenu popup(window());

	// addMenu does not take ownership of a submenu. Declared after the popup, this one is
	// destroyed before it.
	std::unique_ptr<QMenu> addMenu(BuildAddFilterMenu(async));
	if (addMenu)
		popup.addMenu(addMenu.get());

	// The last menu's Copy and Paste keep their shortcuts on both lists; a new menu replaces them.
	copyAction.reset();
	// Deleting an action also removes it from the widgets it was added to, so old shortcuts do not
	// pile up with each menu.
	pasteAction.reset();
	if (list->itemAt(pos)) {
		popup.addSeparator();
		popup.addAction(LocaleString("Duplicate"), this,
				[this, list] { DuplicateFilterItem(list->currentItem()); });
		popup.addSeparator();
		// These are the window's own actions, which outlive the popup and act on the list that has
		// the focus.
		popup.addAction(ui->actionRenameFilter);
		popup.addAction(ui->actionRemoveFilter);
		popup.addSeparator();
		copyAction = std::make_unique<QAction>(LocaleString("Copy"));
		copyAction->setShortcut(QKeySequence("Ctrl+C"));
		connect(copyAction.get(), &QAction::triggered, this, &VUKBasicFilters::CopyFilter);
		popup.addAction(copyAction.get());
	}

	pasteAction = std::make_unique<QAction>(LocaleString("Paste"));
	pasteAction->setShortcut(QKeySequence("Ctrl+V"));
	// Decided once, when the menu is built; the shortcut keeps this state until the next context
	// menu replaces the action.
	pasteAction->setEnabled(mainWindow && mainWindow->CopiedFilter());
	connect(pasteAction.get(), &QAction::triggered, this, &VUKBasicFilters::PasteFilter);
	popup.addAction(pasteAction.get());

	for (QWidget *container : {static_cast<QWidget *>(ui->effectWidget), static_cast<QWidget *>(ui->asyncWidget)}) {
		if (copyAction)
			container->addAction(copyAction.get());
		container->addAction(pasteAction.get());
	}

	popup.exec(QCursor::pos());
}

void VUKBasicFilters::on_addAsyncFilter_clicked()
{
	RunAddFilterMenu(true);
}

void VUKBasicFilters::on_removeAsyncFilter_clicked()
{
	RemoveCurrentFilter(true);
}

void VUKBasicFilters::on_moveAsyncFilterUp_clicked()
{
	// The first argument picks the asynchronous list, the second the direction, true for up.
	MoveCurrentFilter(true, true);
}

void VUKBasicFilters::on_moveAsyncFilterDown_clicked()
{
	MoveCurrentFilter(true, false);
}

void VUKBasicFilters::on_asyncFilters_currentRowChanged(int row)
{
	ShowFilterProperties(row, true);
}

void VUKBasicFilters::on_asyncFilters_customContextMenuRequested(const QPoint &pos)
{
	ShowListContextMenu(pos, true);
}

// Coming back to a list does not change its current row, so the focus has to switch the pane to
// this list's filter. The flag remembers the list after the focus has moved on, for example to a
// button.
void VUKBasicFilters::on_asyncFilters_GotFocus()
{
	ShowFilterProperties(ui->asyncFilters->currentRow(), true);
	asyncListActive = true;
}

void VUKBasicFilters::on_addEffectFilter_clicked()
{
	RunAddFilterMenu(false);
}

void VUKBasicFilters::on_removeEffectFilter_clicked()
{
	RemoveCurrentFilter(false);
}

void VUKBasicFilters::on_moveEffectFilterUp_clicked()
{
	MoveCurrentFilter(false, true);
}

void VUKBasicFilters::on_moveEffectFilterDown_clicked()
{
	MoveCurrentFilter(false, false);
}

void VUKBasicFilters::on_effectFilters_currentRowChanged(int row)
{
	ShowFilterProperties(row, false);
}

void VUKBasicFilters::on_effectFilters_customContextMenuRequested(const QPoint &pos)
{
	ShowListContextMenu(pos, false);
}

void VUKBasicFilters::on_effectFilters_GotFocus()
{
	ShowFilterProperties(ui->effectFilters->currentRow(), false);
	asyncListActive = false;
}

// Goes by the real focus and not by asyncListActive. With the focus outside both lists, as in a
// field of the properties pane, the Delete key removes no filter.
void VUKBasicFilters::on_actionRemoveFilter_triggered()
{
	if (ui->asyncFilters->hasFocus())
		RemoveCurrentFilter(true);
	else if (ui->effectFilters->hasFocus())
		RemoveCurrentFilter(false);
}

void VUKBasicFilters::on_actionMoveUp_triggered()
{
	if (ui->asyncFilters->hasFocus())
		MoveCurrentFilter(true, true);
	else if (ui->effectFilters->hasFocus())
		MoveCurrentFilter(false, true);
}

void VUKBasicFilters::on_actionMoveDown_triggered()
{
	if (ui->asyncFilters->hasFocus())
		MoveCurrentFilter(true, false);
	else if (ui->effectFilters->hasFocus())
		MoveCurrentFilter(false, false);
}

void VUKBasicFilters::on_actionRenameFilter_triggered()
{
	if (ui->asyncFilters->hasFocus())
		RenameAsyncFilter();
	else if (ui->effectFilters->hasFocus())
		RenameEffectFilter();
}

void VUKBasicFilters::RenameAsyncFilter()
{
	BeginRenameItem(ui->asyncFilters->currentItem(), true);
}

void VUKBasicFilters::RenameEffectFilter()
{
	BeginRenameItem(ui->effectFilters->currentItem(), false);
}

// Core signals may arrive on another thread. invokeMethod calls the slot directly on the window's
// thread and queues it from any other. Slots are found by name at run time, so the strings here
// must match the declarations.
void VUKBasicFilters::OnFilterAdded(void *data, calldata *params)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicFilters *>(data), "AddFilter",
				  Q_ARG(VUKSource, filter_from_call(params)));
}

void VUKBasicFilters::OnFilterRemoved(void *data, calldata *params)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicFilters *>(data), "RemoveFilter",
				  Q_ARG(VUKSource, filter_from_call(params)));
}

void VUKBasicFilters::OnFiltersReordered(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicFilters *>(data), "ReorderFilters");
}

// Goes through close() so that closeEvent still removes the draw callback and saves the project.
void VUKBasicFilters::OnSourceRemoved(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicFilters *>(data), "close");
}

void VUKBasicFilters::OnSourceRenamed(void *data, calldata *params)
{
	// The title is built before the call is posted, because the signal's parameters are valid only
	// while the signal is being handled.
	const QString title =
		LocaleString("Basic.Filters.Title").arg(QString::fromUtf8(calldata_string(params, "new_name")));
	QMetaObject::invokeMethod(static_cast<VUKBasicFilters *>(data), "setWindowTitle", Q_ARG(QString, title));
}

void VUKBasicFilters::OnUpdateProperties(void *data, calldata *)
{
	auto *window = static_cast<VUKBasicFilters *>(data);
	// With the window as context, a queued call is dropped if the window is destroyed first. The
	// view is tested inside the lambda, since it may have been replaced or removed in the
	// meantime.
	QMetaObject::invokeMethod(window, [window] {
		if (window->propertiesView)
			window->propertiesView->ReloadProperties();
	});
}

void VUKBasicFilters::DrawFilterPreview(void *data, uint32_t cx, uint32_t cy)
{
	auto *window = static_cast<VUKBasicFilters *>(data);
	vuk_source *source = window->filteredSource;
	if (!source)
		return;

	// At least one pixel each way, so that a source without a size does not lead to a division by
	// zero below.
	const uint32_t sourceCX = std::max(vuk_source_get_width(source), 1u);
	const uint32_t sourceCY = std::max(vuk_source_get_height(source), 1u);

	const double baseAspect = double(sourceCX) / double(sourceCY);
	const double windowAspect = double(cx) / double(cy);
	float scale;
	int newCX, newCY;
	// The side that runs out first sets the scale. A 1024x512 source has aspect 2; on a 512x512
	// display, of aspect 1, the width decides: scale 0.5, picture 512x256, x 0 and y 256 - 128 =
	// 128, leaving equal bars above and below.
	if (windowAspect > baseAspect) {
		scale = float(cy) / float(sourceCY);
		newCX = int(double(cy) * baseAspect);
		newCY = int(cy);
	} else {
		scale = float(cx) / float(sourceCX);
		newCX = int(cx);
		newCY = int(double(cx) / baseAspect);
	}
	const int x = int(cx) / 2 - newCX / 2;
	const int y = int(cy) / 2 - newCY / 2;

	gs_viewport_push();
	gs_projection_push();
	const bool previousSrgb = gs_set_linear_srgb(true);
	// The projection spans the source's own pixels and the viewport does the scaling, so the
	// source renders as if at its full size.
	gs_ortho(0.0f, float(sourceCX), 0.0f, float(sourceCY), -100.0f, 100.0f);
	gs_set_viewport(x, y, int(float(sourceCX) * scale), int(float(sourceCY) * scale));
	vuk_source_video_render(source);
	// The drawing state is shared with whatever is drawn next, so each push needs its pop and the
	// previous sRGB setting is put back.
	gs_set_linear_srgb(previousSrgb);
	gs_projection_pop();
	gs_viewport_pop();
}

void VUKBasicFilters::closeEvent(QCloseEvent *event)
{
	QDialog::closeEvent(event);
	// A refused close leaves the window open, so the preview must keep its callback.
	if (!event->isAccepted())
		return;
	vuk_display_remove_draw_callback(ui->preview->GetDisplay(), DrawFilterPreview, this);
	if (mainWindow)
		mainWindow->SaveProject();
}
