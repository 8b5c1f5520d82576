// Context bar and toolbar tests: a started core with source types of the tests' own under the ids
// the bar knows, a main window that is the application's, a current scene "Stage", and stand-ins
// of the capture modules whose translations the toolbars look up.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/temp-folder.hpp"

#include "libvuk/vuk.h"

#include <QLayout>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The plug-in data of every instance of the tests' types; the media fields play a clip or slideshow.
struct ToolbarTestSource {
	vuk_source *source = nullptr;
	vuk_media_state state = VUK_MEDIA_STATE_STOPPED;
	int64_t time = 0;
	int64_t duration = 0;
	int64_t index = 0;
	int64_t total = 0;
	std::vector<bool> activations; // "activate" procedure calls, with their flag
};

// Source types: "color_source", "text_ft2_source", "text_gdiplus", "image_source", "browser_source",
// "game_capture", "xshm_input", "pulse_input_capture", "dshow_input", "ffmpeg_source", "slideshow",
// "media_playlist" (controllable media with playlist steps) and "interactive_video".
class ToolbarTest : public MainWindowCoreTest {
      public:
	// Presses of the browser type's "refreshnocache" button.
	static std::atomic<int> refreshClicks;

      protected:
	void SetUp() override;
	void TearDown() override;

	// A new source of the type with settings from JSON, added to "Stage"; the fixture releases it.
	vuk_source *AddSource(const char *id, const char *name, const char *settingsJson = nullptr);
	vuk_sceneitem *AddItem(const char *id, const char *name, const char *settingsJson = nullptr);
	// Lists "Stage" and selects only the item's row, as a click does; the bar follows on the next turn.
	void Select(vuk_sceneitem *item);
	// Delivers queued slot calls, then the deletions they asked for.
	static void Deliver();
	// Loads a copy of a small module under that name, so vuk_get_module finds it; it has no
	// translations, so its texts are the keys.
	void LoadModuleStandIn(const char *name);

	QWidget *BarToolbar() const;
	template <typename T> T *BarToolbarAs() const { return qobject_cast<T *>(BarToolbar()); }
	static ToolbarTestSource &DataOf(vuk_source *source);
	std::string Setting(vuk_source *source, const char *key) const;
	std::string SettingsJson(vuk_source *source) const;

	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;
	std::vector<vuk_source *> sources;
	std::unique_ptr<TempFolder> modules;
};
