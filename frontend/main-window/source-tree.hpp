// The sources list: the current scene's items, top item first, with its own reorder guard.
#pragma once

#include "main-window/core-refs.hpp"

#include <QAbstractListModel>
#include <QListView>

#include <vector>

class SourceTreeModel : public QAbstractListModel {
	Q_OBJECT

      public:
	explicit SourceTreeModel(QObject *parent) : QAbstractListModel(parent) {}

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;

	int Count() const { return int(items.size()); }
	// Null for a row outside the list.
	vuk_sceneitem *Get(int row) const;
	void Add(vuk_sceneitem *item);
	void Clear();
	void SceneChanged();
	void ReorderItems();

      private:
	std::vector<VUKSceneItem> items;
};

class SourceTree : public QListView {
	Q_OBJECT

      public:
	explicit SourceTree(QWidget *parent = nullptr);

	SourceTreeModel *GetModel() const { return model; }
	bool iconsVisible = true;
	bool ignoreReorder = false;

      private:
	SourceTreeModel *model;
};
