// The sources list view: its style, the empty-list picture, row widgets, selection kept in step with
// the core, and the slots through which the main window and the rows reach it.
#include "main-window/scenes/source-tree.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/vuk-basic.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Rows pick one of these by their "bgColor" property, the item's colour preset less one.
const char *const row_colour_rules = "*[bgColor=\"1\"]{background-color:rgba(255,68,68,33%);}"
				     "*[bgColor=\"2\"]{background-color:rgba(255,255,68,33%);}"
				     "*[bgColor=\"3\"]{background-color:rgba(68,255,68,33%);}"
				     "*[bgColor=\"4\"]{background-color:rgba(68,255,255,33%);}"
				     "*[bgColor=\"5\"]{background-color:rgba(68,68,255,33%);}"
				     "*[bgColor=\"6\"]{background-color:rgba(255,68,255,33%);}"
				     "*[bgColor=\"7\"]{background-color:rgba(68,68,68,33%);}"
				     "*[bgColor=\"8\"]{background-color:rgba(255,255,255,33%);}";

} // namespace

SourceTree::SourceTree(QWidget *parent) : QListView(parent), model(new SourceTreeModel(this))
{
	setModel(model);
	// Set on the list, the rules also reach the row widgets, which are its descendants.
	setStyleSheet(QString::fromLatin1(row_colour_rules));
	UpdateNoSourcesMessage();
	if (VUKApp *app = App()) {
		connect(app, &VUKApp::StyleChanged, this, &SourceTree::UpdateNoSourcesMessage);
		// A style change rebuilds the rows as well as the empty-list picture.
		connect(app, &VUKApp::StyleChanged, this, &SourceTree::RefreshItems);
	}
	// The view is passed as parent because sizeHint finds the list through the delegate's parent.
	setItemDelegate(new SourceTreeDelegate(this));

	// Row widgets of dropped rows are deleted later; no core thread may reach them meanwhile.
	connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
		[this](const QModelIndex &, int first, int last) { ReleaseRowWidgets(first, last); });
	connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
		[this] { ReleaseRowWidgets(0, model->Count() - 1); });
}

// Both ends are inclusive. An empty model gives 0 and -1, so the loop does not run; rows without a
// widget are skipped.
void SourceTree::ReleaseRowWidgets(int first, int last)
{
	for (int row = first; row <= last; row++)
		if (SourceTreeItem *widget = RowWidget(row))
			widget->Clear();
}

// Looks up the parent chain first and falls back to the application's main window. The result is
// null when neither exists, so callers check it.
VUKBasic *SourceTree::Main() const
{
	for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget())
		if (auto *main = qobject_cast<VUKBasic *>(widget))
			return main;
	VUKApp *app = App();
	return app ? app->GetMainWindow() : nullptr;
}

vuk_scene *SourceTree::CurrentScene() const
{
	VUKBasic *main = Main();
	return main ? main->currentScene.load() : nullptr;
}

SourceTreeItem *SourceTree::RowWidget(int row) const
{
	// A row outside the list gives an invalid index, for which there is no widget, so the result
	// is null and callers need no range check.
	return qobject_cast<SourceTreeItem *>(indexWidget(model->index(row)));
}

void SourceTree::SetIconsVisible(bool visible)
{
	iconsVisible = visible;
	// Rebuilds the rows, since existing row widgets are not told of the new setting here.
	model->SceneChanged();
}

void SourceTree::UpdateNoSourcesMessage()
{
	VUKApp *app = App();
	// Without an application or a theme the light picture is used.
	const bool dark = app && app->GetTheme() && app->GetTheme()->isDark;
	noSourcesPicture.load(dark ? QStringLiteral("theme:Dark/no_sources.svg")
				   : QStringLiteral(":res/images/no_sources.svg"));

	QTextOption option(Qt::AlignHCenter);
	option.setWrapMode(QTextOption::WordWrap);
	noSourcesText.setTextOption(option);
	noSourcesText.setText(LocaleString("NoSources.Label").replace("\n", "<br/>"));
	// Makes the next paint of the empty list lay the text out again with the painter's current
	// font.
	textPrepared = false;
}

void SourceTree::paintEvent(QPaintEvent *event)
{
	// The base class paints whenever there are rows; the picture and text appear only for an empty
	// list.
	if (!model || model->rowCount() > 0) {
		QListView::paintEvent(event);
		return;
	}

	QPainter painter(viewport());
	if (!textPrepared) {
		noSourcesText.prepare(QTransform(), painter.font());
		textPrepared = true;
	}
	const QSizeF textSize = noSourcesText.size();
	const qreal w = width();
	const qreal h = height();
	// Centres picture and text as one block: 32 for the picture and 16 of gap make the 48. With a
	// height of 200 and text 32 high, top is 60, the picture ends at 92 and the text runs from 108
	// to 140.
	const qreal top = h / 2 - (textSize.height() + 48) / 2;
	noSourcesPicture.render(&painter, QRectF(std::round(w / 2 - 16), std::round(top), 32, 32));
	painter.drawStaticText(QPointF(w / 2 - textSize.width() / 2, top + 48), noSourcesText);
}

void SourceTree::mouseDoubleClickEvent(QMouseEvent *event)
{
	// Double clicks with other buttons are dropped here and do not reach the list's own handling.
	if (event->button() == Qt::LeftButton)
		QListView::mouseDoubleClickEvent(event);
}

// Carries the view's selection over to the core; SetItemSelected is the opposite direction.
void SourceTree::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
	{
		// Holds back this view's own signals while the core is updated. The scope ends before the
		// base class call, which must run with signals working again.
		const QSignalBlocker blocker(this);
		for (const QModelIndex &index : selected.indexes())
			vuk_sceneitem_select(model->Get(index.row()), true);
		for (const QModelIndex &index : deselected.indexes())
			vuk_sceneitem_select(model->Get(index.row()), false);
	}
	QListView::selectionChanged(selected, deselected);
}

void SourceTree::SetItemSelected(vuk_sceneitem *item, bool select)
{
	const int row = model->RowOf(item);
	if (row == -1)
		return;
	const QModelIndex index = model->index(row);
	// An index already in the wanted state stops here, which keeps a change that selectionChanged
	// sent to the core from going round in a circle.
	if (!index.isValid() || selectionModel()->isSelected(index) == select)
		return;
	selectionModel()->select(index, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void SourceTree::CreateRowWidget(const QModelIndex &index, vuk_sceneitem *item)
{
	// The replaced row is deleted later; no core thread may reach it meanwhile.
	if (auto *old = qobject_cast<SourceTreeItem *>(indexWidget(index)))
		old->Clear();
	// The view takes ownership of the row widget and deletes it when it is replaced or its row
	// goes.
	setIndexWidget(index, new SourceTreeItem(this, VUKSceneItem(item)));
}

// Keeps existing widgets and fills the gaps, which is how rows inserted by ShowGroupItems get
// theirs. ResetRowWidgets replaces every widget instead.
void SourceTree::UpdateRowWidgets(bool force)
{
	for (int row = 0; row < model->Count(); row++) {
		if (SourceTreeItem *widget = RowWidget(row))
			widget->Update(force);
		else
			CreateRowWidget(model->index(row), model->Get(row));
	}
}

void SourceTree::ResetRowWidgets()
{
	// Passes false because each row is rebuilt just below; a refresh here would update widgets
	// that are about to be replaced.
	model->RecheckGroups(false);
	for (int row = 0; row < model->Count(); row++)
		CreateRowWidget(model->index(row), model->Get(row));
}

bool SourceTree::OnlyTopLevelItemsSelected() const
{
	const QModelIndexList selected = selectionModel()->selectedIndexes();
	vuk_scene *scene = CurrentScene();
	// The emptiness test is needed because all_of is true for an empty list. Comparing scenes
	// leaves out items inside groups, whose scene is the group's inner one.
	return !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [&](const QModelIndex &index) {
		vuk_sceneitem *item = model->Get(index.row());
		return item && !vuk_sceneitem_is_group(item) && vuk_sceneitem_get_scene(item) == scene;
	});
}

bool SourceTree::OnlyGroupsSelected() const
{
	const QModelIndexList selected = selectionModel()->selectedIndexes();
	return !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [&](const QModelIndex &index) {
		vuk_sceneitem *item = model->Get(index.row());
		return item && vuk_sceneitem_is_group(item);
	});
}

void SourceTree::ReorderItems()
{
	model->ReorderItems();
}

void SourceTree::RefreshItems()
{
	model->SceneChanged();
}

// The item is taken by value, so it is still held when its source's name is read for the log,
// after the model has dropped the row. The row goes even when there is no main window.
void SourceTree::Remove(VUKSceneItem item, VUKScene scene)
{
	model->Remove(item);
	VUKBasic *main = Main();
	if (!main)
		return;
	main->SaveProject();
	if (main->disableSaving == 0) {
		vuk_source *source = vuk_sceneitem_get_source(item);
		blog(LOG_INFO, "User Removed source '%s' (%s) from scene '%s'", vuk_source_get_name(source),
		     vuk_source_get_id(source), scene ? vuk_source_get_name(vuk_scene_get_source(scene)) : "");
	}
}

void SourceTree::GroupSelectedItems()
{
	QModelIndexList selected = selectionModel()->selectedIndexes();
	// The selection comes in no promised row order, while the model takes the first index as the
	// topmost row and builds the group's item order from the sequence.
	std::sort(selected.begin(), selected.end(),
		  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
	model->GroupSelectedItems(selected);
}

void SourceTree::UngroupSelectedGroups()
{
	model->UngroupSelectedGroups(selectionModel()->selectedIndexes());
}

void SourceTree::AddGroup()
{
	model->AddGroup();
}

// Returns false for a row outside the list, one without a widget and one already being edited.
// NewGroupEdit depends on this result to choose its fallback.
bool SourceTree::Edit(int idx)
{
	if (idx < 0 || idx >= model->Count())
		return false;
	SourceTreeItem *row = RowWidget(idx);
	if (!row || row->IsEditing())
		return false;
	row->EnterEditMode();
	edit(model->index(idx));
	return true;
}

// Runs queued after GroupSelectedItems. If the row enters rename mode, the undo stack stays
// disabled and the pending record stays in place when this returns.
void SourceTree::NewGroupEdit(int idx)
{
	if (Edit(idx))
		return;
	VUKBasic *main = Main();
	if (!main)
		return;
	// GroupSelectedItems disabled the stack, so it must be on again before the action below is
	// recorded.
	main->undoStack.enable();
	blog(LOG_WARNING, "Uh, somehow the edit didn't process, this code should never be reached.\n"
			  "The new group's row could not be put into rename mode, so the grouping is recorded "
			  "for undo under an unknown name.");
	VUKScene scene = CurrentScene();
	VUKDataAutoRelease after = CaptureSceneContent(scene);
	main->CreateSceneUndoRedoAction(LocaleString("Undo.GroupItems").arg("Unknown"), pendingGroupRecord, after);
	// The record belongs to one grouping; it is emptied once the action has been created from it.
	pendingGroupRecord = VUKDataAutoRelease();
}

QSize SourceTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	auto *view = qobject_cast<SourceTree *>(parent());
	// Rows take their size from their widget. A row that has none yet, or a delegate whose parent
	// is not a source list, gets the default size.
	if (QWidget *widget = view ? view->indexWidget(index) : nullptr)
		return widget->sizeHint();
	return QStyledItemDelegate::sizeHint(option, index);
}
