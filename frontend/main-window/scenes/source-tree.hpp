// The sources list: a list view over the current scene's items, each row drawn by its row widget,
// with renaming, grouping and reordering by drag and drop.
#pragma once

#include "common/core-refs.hpp"
#include "main-window/scenes/source-tree-model.hpp"

#include <QListView>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

class SourceTreeItem;
class VUKBasic;

class SourceTree : public QListView {
	Q_OBJECT

	friend class SourceTreeModel;
	friend class SourceTreeItem;

      public:
	using QAbstractItemView::AboveItem;
	using QAbstractItemView::BelowItem;
	using QAbstractItemView::DropIndicatorPosition;
	using QAbstractItemView::OnItem;
	using QAbstractItemView::OnViewport;

	explicit SourceTree(QWidget *parent = nullptr);

	SourceTreeModel *GetModel() const { return model; }
	// The main window the list sits in.
	VUKBasic *Main() const;
	// The main window's current scene, the one the list shows; null without one.
	vuk_scene *CurrentScene() const;
	SourceTreeItem *RowWidget(int row) const;

	void SetIconsVisible(bool visible);
	void UpdateNoSourcesMessage();
	void SetItemSelected(vuk_sceneitem *item, bool select);
	void CreateRowWidget(const QModelIndex &index, vuk_sceneitem *item);
	void UpdateRowWidgets(bool force);
	void ResetRowWidgets();
	bool OnlyTopLevelItemsSelected() const;
	bool OnlyGroupsSelected() const;
	// Where dragged rows of this list land for a drop at that row and indicator, and what that does
	// to the scene; false when the drop is refused and nothing changed.
	bool DropSelectedRows(int row, DropIndicatorPosition indicator);

	const QStaticText &NoSourcesText() const { return noSourcesText; }

	bool ignoreReorder = false;
	bool iconsVisible = true;
	// The scene as it was just before a group was made, until the new group's naming ends.
	VUKDataAutoRelease pendingGroupRecord;

      public slots:
	void ReorderItems();
	void RefreshItems();
	void Remove(VUKSceneItem item, VUKScene scene);
	void GroupSelectedItems();
	void UngroupSelectedGroups();
	void AddGroup();
	bool Edit(int idx);
	void NewGroupEdit(int idx);

      protected:
	void mouseDoubleClickEvent(QMouseEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
	void dropEvent(QDropEvent *event) override;
	void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

      private:
	void ReleaseRowWidgets(int first, int last);

	SourceTreeModel *model;
	bool textPrepared = false;
	QStaticText noSourcesText;
	QSvgRenderer noSourcesPicture;
};

// Rows are as tall as their row widgets want.
class SourceTreeDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	explicit SourceTreeDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
	QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
