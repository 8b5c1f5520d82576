// The scene collection tests' core, window, folder and event recorder.
#include "scene-collection-fixture.hpp"

#include "libvuk/vuk-data.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk-modules.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>

namespace fs = std::filesystem;

std::vector<int> SceneCollectionTest::events;

namespace {

void record_collection_event(enum vuk_frontend_event event, void *)
{
	SceneCollectionTest::events.push_back(int(event));
}

} // namespace

void SceneCollectionTest::SetUp()
{
	MainWindowCoreTest::SetUp();
	LinkRuntimeModules();
	// The run directory's own module paths, which also find each module's data.
	vuk_module_failure_info failures = {};
	app->LoadModules(&failures);
	vuk_module_failure_info_free(&failures);
	RegisterCoreRefMetaTypes();
	fs::create_directories(Collections());
	window = std::make_unique<VUKBasic>();
	ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
	VUKBasicTestAccess::InitVUKCallbacks(*window);
	// The fade transition draws with the graphics back-end's effects.
	if (withVideo)
		ResetVideo(1280, 720);
	// The clear waits for the core's destruction only while video and audio run, as in the program;
	// without them a source freed last, such as a group inside a scene, may still be listed.
	ASSERT_TRUE(VUKBasicTestAccess::ResetAudio(*window));
	// As after start-up: saving allowed.
	window->disableSaving = 0;
	events.clear();
	vuk_frontend_add_event_callback(record_collection_event, nullptr);
}

void SceneCollectionTest::TearDown()
{
	vuk_frontend_remove_event_callback(record_collection_event, nullptr);
	window->disableSaving++;
	// A shut-down window has cleared its collection and let its helpers go.
	if (!window->shutdownHandled)
		window->ClearSceneData();
	window.reset();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	MainWindowCoreTest::TearDown();
}

fs::path SceneCollectionTest::Collections() const
{
	return SceneCollectionsFolder();
}

void SceneCollectionTest::WriteCollection(const std::string &fileName, const std::string &json)
{
	WriteFile(Collections() / fileName, json);
}

VUKSceneCollection SceneCollectionTest::Record(const std::string &name, const std::string &fileName) const
{
	return VUKSceneCollection{name, Collections() / fileName};
}

void SceneCollectionTest::MakeCurrent(const VUKSceneCollection &collection)
{
	config_set_string(app->GetUserConfig(), "Basic", "SceneCollection", collection.name.c_str());
	window->sceneCollectionCache[collection.name] = collection;
}

std::string SceneCollectionTest::ReadCollection(const std::string &fileName) const
{
	return ReadFile(Collections() / fileName);
}

std::vector<std::string> SceneCollectionTest::SceneRows() const
{
	std::vector<std::string> rows;
	for (int row = 0; row < window->Form()->scenes->count(); row++)
		rows.push_back(window->Form()->scenes->item(row)->text().toStdString());
	return rows;
}

void SceneCollectionTest::ResetVideo(uint32_t width, uint32_t height)
{
	config_set_uint(window->Config(), "Video", "BaseCX", width);
	config_set_uint(window->Config(), "Video", "BaseCY", height);
	config_set_uint(window->Config(), "Video", "OutputCX", width);
	config_set_uint(window->Config(), "Video", "OutputCY", height);
	ASSERT_EQ(window->ResetVideo(), 0);
}

std::string SceneCollectionTest::SceneJson(const std::string &name)
{
	return R"({"id": "scene", "versioned_id": "scene", "name": ")" + name + R"(", "settings": {"items": []}})";
}

std::string SceneCollectionTest::ScenesFile(const std::vector<std::string> &scenes, const std::string &members)
{
	std::string sources;
	for (const std::string &scene : scenes)
		sources += (sources.empty() ? "" : ", ") + SceneJson(scene);
	return R"({"sources": [)" + sources + "]" + (members.empty() ? "" : ", " + members) + "}";
}
