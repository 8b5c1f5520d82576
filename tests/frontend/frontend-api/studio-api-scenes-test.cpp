// The scene requests of plug-ins: the scene list in row order (as sources and as names) and the
// current, program and preview scenes, each handed out with a reference of its own.
#include "frontend-api-fixture.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-source.h"

#include "ui_VUKBasic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StudioApiScenes : public FrontendApiTest<MainWindowCoreTest> {
      protected:
	void SetUp() override
	{
		FrontendApiTest::SetUp();
		OpenWindow();
		for (const char *name : {"First", "Second"})
			scenes.push_back(AddSceneRow(*window, name));
	}
	void TearDown() override
	{
		window->currentScene = nullptr;
		window->ui->scenes->clear();
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		FrontendApiTest::TearDown();
	}

	// The name of a scene handed out, whose reference the call gave away.
	static std::string TakenName(vuk_source *source)
	{
		const std::string name = source ? vuk_source_get_name(source) : "(null)";
		vuk_source_release(source);
		return name;
	}

	std::vector<vuk_scene *> scenes;
};

} // namespace

TEST_F(StudioApiScenes, TheSceneListComesInRowOrder)
{
	vuk_frontend_source_list list = {};
	vuk_frontend_get_scenes(&list);
	ASSERT_EQ(list.sources.num, 2u);
	EXPECT_STREQ(vuk_source_get_name(list.sources.array[0]), "First");
	EXPECT_STREQ(vuk_source_get_name(list.sources.array[1]), "Second");
	vuk_frontend_source_list_free(&list);
}

TEST_F(StudioApiScenes, TheSceneNamesComeInRowOrderAsOneBlock)
{
	// A row added ahead of the others leads the names; the core's own order does not count.
	scenes.push_back(AddSceneRow(*window, "Lead", 0));

	char **names = vuk_frontend_get_scene_names();
	ASSERT_NE(names, nullptr);
	std::vector<std::string> listed;
	for (char **entry = names; *entry; entry++)
		listed.emplace_back(*entry);
	bfree(names);
	EXPECT_EQ(listed, (std::vector<std::string>{"Lead", "First", "Second"}));

	window->ui->scenes->clear();
	names = vuk_frontend_get_scene_names();
	ASSERT_NE(names, nullptr) << "an empty list is still a list";
	EXPECT_EQ(names[0], nullptr);
	bfree(names);
}

TEST_F(StudioApiScenes, StudioModeSplitsTheProgramFromThePreview)
{
	EXPECT_EQ(vuk_frontend_get_current_scene(), nullptr);
	window->currentScene = scenes[0];
	EXPECT_EQ(TakenName(vuk_frontend_get_current_scene()), "First");
	EXPECT_EQ(vuk_frontend_get_current_preview_scene(), nullptr);

	window->previewProgramMode = true;
	VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(vuk_scene_get_source(scenes[1])));
	window->programScene = weak.Get();
	EXPECT_EQ(TakenName(vuk_frontend_get_current_scene()), "Second");
	EXPECT_EQ(TakenName(vuk_frontend_get_current_preview_scene()), "First");
	window->programScene = nullptr;
	window->previewProgramMode = false;
}
