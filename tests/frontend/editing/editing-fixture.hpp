// Editing tests: a core with running video on a 1280 by 720 canvas, a main window with a profile
// that the application knows as its main window, and a current scene listed in the sources list.
#pragma once

#include "../main-window/main-window-fixture.hpp"
#include "support/frontend/core-sources.hpp"

#include <memory>
#include <string>
#include <vector>

using TypeName = const char *(*)(void *);
using TypeSize = uint32_t (*)(void *);

// An input type whose instances are plain markers of that name, flags and size.
void RegisterEditingType(const char *id, TypeName name, uint32_t flags, TypeSize width, TypeSize height);

class EditingTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// A source of the sized video type ("editing_box", 100 by 50), or of another registered type.
	vuk_source *AddSource(const char *name, const char *type = "editing_box");
	// A new item of a new sized source at the top of the scene, unrotated with top-left alignment.
	vuk_sceneitem *AddBox(vuk_scene *target, const char *name, float x, float y);
	// Refills the sources list from the current scene and selects exactly these rows' items.
	void SelectItems(const std::vector<vuk_sceneitem *> &items);
	// Triggers the form action whose object name is given.
	void Trigger(const char *actionName);
	// A second scene with a row in the scene list; released by the fixture.
	vuk_scene *AddScene(const char *name);
	// The source names of a scene's items, bottom first.
	static std::vector<std::string> ItemNames(vuk_scene *target);

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	std::vector<vuk_scene *> otherScenes;
	std::vector<vuk_source *> sources;
};
