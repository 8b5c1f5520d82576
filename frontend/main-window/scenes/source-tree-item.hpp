// One row of the sources list: expand control or indentation, type icon, name (or its editor),
// visibility and lock boxes; it follows its scene item through the core's signals.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QFrame>
#include <QString>

#include <string>

#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class SourceTree;
class VUKSourceLabel;
struct calldata;

class SourceTreeItem : public QFrame {
	Q_OBJECT

	friend class SourceTree;

      public:
	// The kinds of row: none yet, an item of the current scene, a group, an item inside a group.
	enum RowType { NoRow = 0, SceneRow = 1, GroupRow = 2, GroupMemberRow = 3 };

	SourceTreeItem(SourceTree *tree, VUKSceneItem item);
	~SourceTreeItem() override;

	void Update(bool force);
	bool IsEditing() const { return editor != nullptr; }
	vuk_sceneitem *Item() const { return sceneitem; }
	int Type() const { return type; }
	QLabel *NameLabel() const;
	QLineEdit *NameEditor() const { return editor; }
	QCheckBox *VisibilityBox() const { return vis; }
	QCheckBox *LockBox() const { return lock; }
	QCheckBox *ExpandBox() const { return expand; }
	QLabel *IconLabel() const { return iconLabel; }

      public slots:
	void Clear();
	void EnterEditMode();
	void ExitEditMode(bool save);
	void VisibilityChanged(bool visible);
	void LockedChanged(bool locked);
	void ExpandClicked(bool checked);
	void Select();
	void Deselect();

      protected:
	bool eventFilter(QObject *object, QEvent *event) override;
	void mouseDoubleClickEvent(QMouseEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

      private:
	void ExitEditModeInternal(bool save);
	void OnVisibilityClicked(bool checked);
	void OnLockClicked(bool checked);
	void RenameSource();
	void OpenProperties();

	static void ItemRemoved(void *data, calldata *params);
	static void ItemVisible(void *data, calldata *params);
	static void ItemLocked(void *data, calldata *params);
	static void ItemSelected(void *data, calldata *params);
	static void ItemDeselected(void *data, calldata *params);
	static void GroupReordered(void *data, calldata *params);
	static void SourceRemoved(void *data, calldata *params);

	int type = NoRow;
	QSpacerItem *spacer = nullptr;
	QCheckBox *expand = nullptr;
	QLabel *iconLabel = nullptr;
	QCheckBox *vis = nullptr;
	QCheckBox *lock = nullptr;
	QHBoxLayout *boxLayout = nullptr;
	VUKSourceLabel *label = nullptr;
	QLineEdit *editor = nullptr;
	std::string newName;
	SourceTree *tree;
	VUKSceneItem sceneitem;
	std::vector<VUKSignal> signalHandlers;
};
