// Sources list tests: a main window whose current scene is made by the test, with the scene's added
// items taken into the list as the main window takes them, and the log lines kept.
#pragma once

#include "main-window-fixture.hpp"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "support/frontend/core-sources.hpp"

#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SourceTreeTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	SourceTree *Tree() const;
	SourceTreeModel *Model() const { return Tree()->GetModel(); }
	vuk_sceneitem *AddItem(const char *name);
	// Groups the items (lowest first) under that name, as the core does it.
	vuk_sceneitem *MakeGroup(const char *name, std::vector<vuk_sceneitem *> items);
	// The source names of the rows, top row first.
	QStringList RowNames() const;
	// The scene's own order from the bottom, a group's items in brackets after it.
	std::string SceneOrder() const;
	void SelectRows(const std::vector<int> &rows);
	// Runs the calls that the list queued for itself.
	void ProcessQueued();
	// The log lines so far; the core logs from its own threads too.
	std::vector<std::string> LogLines();
	bool Logged(const std::string &line);
	void ClearLog();
	size_t UndoCount() { return window->UndoStack().UndoCount(); }
	QString LastUndoName() { return window->UndoStack().UndoItems().front().name; }

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	// Whether the scene's "item_add" reaches the list; the thread it last arrived on.
	bool takeAddedItems = true;
	std::thread::id addedOnThread;

      private:
	static void ItemAdded(void *data, calldata *params);
	static void KeepLogLine(int level, const char *format, va_list args, void *param);
	VUKSignal itemAdd;
	std::mutex logMutex;
	std::vector<std::string> logLines;
	log_handler_t previousHandler = nullptr;
	void *previousParam = nullptr;
};
