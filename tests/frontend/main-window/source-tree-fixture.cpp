// The sources list tests' main window, scene and log.
#include "source-tree-fixture.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/calldata.h"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Surrounds a main window with a core, a scene and a log handler of the test's own, so that items
// added through the core can be compared with the rows of the list. The scene's "item_add" signal
// and the log handler both carry the fixture as their parameter, and teardown detaches them before
// the fixture goes. Log lines may come from several threads, so they are reached under a mutex.
void SourceTreeTest::SetUp()
{
	MainWindowTest::SetUp();
	core = std::make_unique<CoreSources>();
	base_get_log_handler(&previousHandler, &previousParam);
	base_set_log_handler(KeepLogLine, this);
	window = std::make_unique<VUKBasic>();
	scene = vuk_scene_create("Scene");
	window->currentScene = scene;
	itemAdd.Connect(vuk_source_get_signal_handler(vuk_scene_get_source(scene)), "item_add", ItemAdded, this);
}

void SourceTreeTest::TearDown()
{
	// Comes first so that no further item enters the model while it is being emptied.
	itemAdd.Disconnect();
	Model()->Clear();
	window->currentScene = nullptr;
	window.reset();
	// deleteLater() only posts an event, so the deletes are delivered by hand while the scene and
	// the core still exist.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	vuk_scene_release(scene);
	// Waits until the window and the scene are gone, so the lines they log on the way out are
	// still kept.
	base_set_log_handler(previousHandler, previousParam);
	core.reset();
	MainWindowTest::TearDown();
}

void SourceTreeTest::ItemAdded(void *data, calldata *params)
{
	auto *test = static_cast<SourceTreeTest *>(data);
	test->addedOnThread = std::this_thread::get_id();
	if (test->takeAddedItems)
		test->Model()->Add(static_cast<vuk_sceneitem *>(calldata_ptr(params, "item")));
}

void SourceTreeTest::KeepLogLine(int, const char *format, va_list args, void *param)
{
	char line[4096];
	// A longer line is cut to 4095 characters and still ends in a null.
	std::vsnprintf(line, sizeof(line), format, args);
	auto *test = static_cast<SourceTreeTest *>(param);
	std::lock_guard lock(test->logMutex);
	test->logLines.emplace_back(line);
}

std::vector<std::string> SourceTreeTest::LogLines()
{
	std::lock_guard lock(logMutex);
	return logLines;
}

bool SourceTreeTest::Logged(const std::string &line)
{
	const std::vector<std::string> lines = LogLines();
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void SourceTreeTest::ClearLog()
{
	std::lock_guard lock(logMutex);
	logLines.clear();
}

SourceTree *SourceTreeTest::Tree() const
{
	return window->Form()->sources;
}

vuk_sceneitem *SourceTreeTest::AddItem(const char *name)
{
	return vuk_scene_add(scene, core->AddVideo(name));
}

vuk_sceneitem *SourceTreeTest::MakeGroup(const char *name, std::vector<vuk_sceneitem *> items)
{
	return vuk_scene_insert_group(scene, name, items.data(), items.size());
}

QStringList SourceTreeTest::RowNames() const
{
	QStringList names;
	for (int row = 0; row < Model()->Count(); row++)
		names.append(QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(Model()->Get(row)))));
	return names;
}

std::string SourceTreeTest::SceneOrder() const
{
	struct Walk {
		static bool Item(vuk_scene *, vuk_sceneitem *item, void *data)
		{
			auto *order = static_cast<std::string *>(data);
			// Siblings are parted by a space, but nothing precedes the first item of a group: "a"
			// below a group "g" of "b" and "c" gives "a g[b c]".
			if (!order->empty() && order->back() != '[')
				*order += ' ';
			*order += vuk_source_get_name(vuk_sceneitem_get_source(item));
			if (vuk_sceneitem_is_group(item)) {
				*order += '[';
				vuk_sceneitem_group_enum_items(item, Item, order);
				*order += ']';
			}
			return true;
		}
	};
	std::string order;
	vuk_scene_enum_items(scene, Walk::Item, &order);
	return order;
}

void SourceTreeTest::SelectRows(const std::vector<int> &rows)
{
	QItemSelectionModel *selection = Tree()->selectionModel();
	selection->clearSelection();
	for (int row : rows)
		selection->select(Model()->index(row), QItemSelectionModel::Select);
}

void SourceTreeTest::ProcessQueued()
{
	QCoreApplication::processEvents();
	// Delivers what the calls just run may have posted in their turn.
	QCoreApplication::sendPostedEvents();
}
