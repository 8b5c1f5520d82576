// Scene collection tests: a core with the stand-in modules, a main window with a profile, the
// collections folder, and the front-end events that reach a plug-in's callback.
#pragma once

#include "main-window-fixture.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SceneCollectionTest : public MainWindowCoreTest {
      public:
	// The events a plug-in's callback received since SetUp, by number.
	static std::vector<int> events;

      protected:
	void SetUp() override;
	void TearDown() override;

	std::filesystem::path Collections() const;
	// Writes a collection file into the collections folder.
	void WriteCollection(const std::string &fileName, const std::string &json);
	// A record of a file in the collections folder, as the scan makes it.
	VUKSceneCollection Record(const std::string &name, const std::string &fileName) const;
	// Makes a named collection current in user.ini and the cache.
	void MakeCurrent(const VUKSceneCollection &collection);
	// The file read back as JSON text of the core, empty when it cannot be read.
	std::string ReadCollection(const std::string &fileName) const;
	// The rows of the scene list.
	std::vector<std::string> SceneRows() const;
	void ResetVideo(uint32_t width, uint32_t height);
	// The saved form of an empty scene, for the "sources" of a written file.
	static std::string SceneJson(const std::string &name);
	// A file of scenes in this order, with the other keys given as JSON members.
	static std::string ScenesFile(const std::vector<std::string> &scenes, const std::string &members = "");

	std::unique_ptr<VUKBasic> window;
	// Tests of what needs no drawing leave the graphics back-end out; the fade transition is then missing.
	bool withVideo = true;
};
