// The filters window: a source's filter chain in two lists (asynchronous and audio filters, effect
// filters), a preview of the source with its filters and the properties of the selected filter.
// The core's chain is the model; every edit is made on the core and reaches the lists through its
// signals.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class SceneHost;
class VUKPropertiesView;
struct calldata;

namespace Ui {
class VUKBasicFilters;
}

class VUKBasicFilters : public QDialog {
	Q_OBJECT

	friend class VUKBasicFiltersTestAccess;

      public:
	VUKBasicFilters(QWidget *parent, VUKSource source);
	~VUKBasicFilters() override;

	vuk_source *FilteredSource() const { return filteredSource; }
	void ReloadFilterLists();

      private slots:
	void AddFilter(VUKSource filter, bool focus = true);
	void RemoveFilter(VUKSource filter);
	void ReorderFilters();
	void RenameAsyncFilter();
	void RenameEffectFilter();
	void ResetFilters();

	void on_addAsyncFilter_clicked();
	void on_removeAsyncFilter_clicked();
	void on_moveAsyncFilterUp_clicked();
	void on_moveAsyncFilterDown_clicked();
	void on_asyncFilters_currentRowChanged(int row);
	void on_asyncFilters_customContextMenuRequested(const QPoint &pos);
	void on_asyncFilters_GotFocus();

	void on_addEffectFilter_clicked();
	void on_removeEffectFilter_clicked();
	void on_moveEffectFilterUp_clicked();
	void on_moveEffectFilterDown_clicked();
	void on_effectFilters_currentRowChanged(int row);
	void on_effectFilters_customContextMenuRequested(const QPoint &pos);
	void on_effectFilters_GotFocus();

	void on_actionRemoveFilter_triggered();
	void on_actionMoveUp_triggered();
	void on_actionMoveDown_triggered();
	void on_actionRenameFilter_triggered();

	void CopyFilter();
	void PasteFilter();
	void FiltersMoved(const QModelIndex &srcParent, int srcIdxStart, int srcIdxEnd, const QModelIndex &dstParent,
			  int dstIdx);

      protected:
	void closeEvent(QCloseEvent *event) override;

      private:
	static void OnFilterAdded(void *data, calldata *params);
	static void OnFilterRemoved(void *data, calldata *params);
	static void OnFiltersReordered(void *data, calldata *params);
	static void OnSourceRemoved(void *data, calldata *params);
	static void OnSourceRenamed(void *data, calldata *params);
	static void OnUpdateProperties(void *data, calldata *params);
	static void DrawFilterPreview(void *data, uint32_t cx, uint32_t cy);

	QListWidget *ListOf(bool async) const;
	// A new strong reference to the filter of that row; null for -1 or a row that is not there.
	VUKSource FilterAt(bool async, int row) const;
	VUKSource CurrentFilter(bool async) const;
	void MoveFilterRow(QListWidget *list, vuk_source *filter, int index);
	void ShowFilterProperties(int row, bool async);
	void SetPropertiesPaneShown(bool shown);
	QMenu *BuildAddFilterMenu(bool async);
	// The add button's menu: the types on offer, or a line saying there are none.
	QMenu *BuildAddButtonMenu(bool async);
	void RunAddFilterMenu(bool async);
	void ShowListContextMenu(const QPoint &pos, bool async);

	// Editing commands.
	void AddNewFilter(const char *id);
	void DuplicateFilterItem(QListWidgetItem *item);
	void BeginRenameItem(QListWidgetItem *item, bool async);
	void FilterNameEdited(QWidget *editor, QListWidget *list);
	void RemoveCurrentFilter(bool async);
	void MoveCurrentFilter(bool async, bool up);
	void delete_filter(VUKSource filter);
	// Asks for a name proposed from base until it is usable; false when cancelled.
	bool PromptForFilterName(const std::string &base, std::string &name);
	std::string ProposedName(const std::string &base) const;
	void FilterChangeUndoRedo(void *filter, vuk_data *oldSettings, vuk_data *newSettings);
	void ApplyFilterSettingsLive(void *filter, vuk_data *settings);

	SceneHost *mainWindow = nullptr;
	std::unique_ptr<Ui::VUKBasicFilters> ui;
	VUKSource filteredSource;
	QPointer<VUKPropertiesView> propertiesView;
	VUKSignal filterAddSignal;
	VUKSignal filterRemoveSignal;
	VUKSignal reorderSignal;
	VUKSignal sourceRemoveSignal;
	VUKSignal sourceRenameSignal;
	VUKSignal updatePropertiesSignal;
	bool asyncListActive = false;
	int previewlessTopMargin = 13;
	bool renameActive = false;
	std::unique_ptr<QAction> copyAction;
	std::unique_ptr<QAction> pasteAction;
};

// The question asked before a filter is removed; true exactly when Yes was chosen.
bool ConfirmFilterRemoval(QWidget *parent, vuk_source *filter);
