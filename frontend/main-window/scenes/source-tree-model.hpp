// The sources list's model: the current scene's items, topmost first, an expanded group's own
// items right below its row; kept in step with the scene by rebuilds or by exact row changes.
#pragma once

#include "common/core-refs.hpp"
#include "main-window/frontend-api/frontend-events.hpp"

#include <QAbstractListModel>
#include <QModelIndexList>
#include <QString>

#include <vector>

class SourceTree;

class SourceTreeModel : public QAbstractListModel {
	Q_OBJECT

	friend class SourceTree;

      public:
	explicit SourceTreeModel(SourceTree *view);
	~SourceTreeModel() override;

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	Qt::DropActions supportedDropActions() const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;

	static void OnFrontendEvent(enum vuk_frontend_event event, void *data);

	void Clear();
	void SceneChanged();
	void ReorderItems();
	void Add(vuk_sceneitem *item);
	void Remove(vuk_sceneitem *item);
	void ShowGroupItems(vuk_sceneitem *group);
	void HideGroupItems(vuk_sceneitem *group);
	void RecheckGroups(bool refresh);
	QString NextGroupName() const;
	void AddGroup();
	void GroupSelectedItems(const QModelIndexList &indices);
	void UngroupSelectedGroups(const QModelIndexList &indices);

	int Count() const { return int(items.size()); }
	// Null for a row outside the list.
	vuk_sceneitem *Get(int row) const;
	// The first row holding the item, or -1.
	int RowOf(vuk_sceneitem *item) const;
	bool HasGroups() const { return hasGroups; }

      private:
	SourceTree *view;
	std::vector<VUKSceneItem> items;
	bool hasGroups = false;
};

// The listing of a scene by the list's rule: topmost first, expanded groups' items inline, items of
// removed sources left out.
std::vector<VUKSceneItem> ListSceneItems(vuk_scene *scene);
// Whether a group row is collapsed: its "collapsed" private setting.
bool IsGroupCollapsed(vuk_sceneitem *group);
