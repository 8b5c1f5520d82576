// The add-source menu built from the core's input types, and the global audio devices that the
// audio settings make, switch and clear on the output channels.
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "support/test-paths.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by the instances of every type registered here, since the update callback is a plain
// function without a test object. SetUp sets it back to zero, so a count belongs to one test.
std::atomic<int> add_source_test_updates{0};

// A type named for the menu; its instances only count their updates.
void register_add_source_test_type(const char *id, const char *display, uint32_t flags)
{
	vuk_source_info info = {};
	info.id = id;
	info.type = VUK_SOURCE_TYPE_INPUT;
	info.output_flags = VUK_SOURCE_AUDIO | flags;
	// The pointer itself is handed over and get_name returns it later, so the display text must
	// outlive the registration. The callers pass string literals, which do.
	info.type_data = const_cast<char *>(display);
	info.get_name = [](void *type_data) { return static_cast<const char *>(type_data); };
	// The source pointer serves as the instance data. Nothing is allocated, so destroy has nothing
	// to free.
	info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
	info.destroy = [](void *) {};
	info.update = [](void *, vuk_data *) { add_source_test_updates++; };
	vuk_register_source(&info);
}

// Gives each test a running core and a main window on top of it. The core comes up before the
// window and goes down after it, because the window uses the core while it is being destroyed.
class AddSourceMenu : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		RegisterCoreRefMetaTypes();
		window = std::make_unique<VUKBasic>();
		add_source_test_updates = 0;
	}
	void TearDown() override
	{
		// The channels hold references to their sources. They are emptied while the core still
		// runs, so that a device left by one test does not live on into the shutdown.
		for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
			vuk_set_output_source(channel, nullptr);
		window.reset();
		// No event loop runs between tests, so objects waiting on deleteLater must be flushed by
		// hand before the core goes away.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		MainWindowCoreTest::TearDown();
	}

	// Turns a menu into a list that can be compared in one go, with "-" standing for a separator.
	static std::vector<std::string> Texts(QMenu *menu)
	{
		std::vector<std::string> texts;
		for (QAction *action : menu->actions())
			texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
		return texts;
	}

	// Joins the source's name and its device_id setting, as in "Mic (2) hw:1", so one comparison
	// covers both. The source and its settings come back as references, which the AutoRelease
	// holders give up.
	static std::string Device(uint32_t channel)
	{
		VUKSourceAutoRelease source = vuk_get_output_source(channel);
		if (!source)
			return "(none)";
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		return std::string(vuk_source_get_name(source)) + " " + vuk_data_get_string(settings, "device_id");
	}

	std::unique_ptr<VUKBasic> window;
};

} // namespace

TEST_F(AddSourceMenu, TypesSortWithoutCaseAndTheSceneSitsAmongThem)
{
	// The types are registered out of order and in mixed case. Sorting by character code would put
	// Scene and Text before alpha2 and beta, so the expected list holds only if case is ignored.
	// The type with the disabled flag must not appear at all.
	register_add_source_test_type("menu_beta", "beta", 0);
	register_add_source_test_type("menu_alpha", "Alpha", 0);
	register_add_source_test_type("menu_alpha2", "alpha2", 0);
	register_add_source_test_type("menu_text", "Text", 0);
	register_add_source_test_type("menu_hidden", "Hidden", VUK_SOURCE_CAP_DISABLED);
	std::unique_ptr<QMenu> menu(window->BuildAddSourceMenu());
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(menu->title(), "Add Source");
	EXPECT_EQ(Texts(menu.get()),
		  (std::vector<std::string>{"Alpha", "alpha2", "beta", "Scene", "Text", "-", "Group"}));
}

TEST_F(AddSourceMenu, DeprecatedTypesGoLastInTheirOwnSubmenu)
{
	register_add_source_test_type("menu_new", "New", 0);
	// The type registered with flag 0x100 leaves the main list and moves to the submenu behind the
	// last separator.
	register_add_source_test_type("menu_old", "Old", 0x100);
	std::unique_ptr<QMenu> menu(window->BuildAddSourceMenu());
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(Texts(menu.get()), (std::vector<std::string>{"New", "Scene", "-", "Group", "-", "Deprecated"}));
	QMenu *deprecated = menu->actions().back()->menu();
	ASSERT_NE(deprecated, nullptr);
	EXPECT_EQ(Texts(deprecated), std::vector<std::string>{"Old"});
}

TEST_F(AddSourceMenu, EachAudioCaptureKindIsOfferedOnce)
{
	vuk_module *module = nullptr;
	const std::string rundir = test_paths::run_dir;
	// The real plugin is loaded here, so the menu is checked against the types that the plugin
	// registers itself.
	ASSERT_EQ(vuk_open_module(&module, (rundir + "/vuk-plugins/64bit/linux-audio.so").c_str(),
				  (rundir + "/data/vuk-plugins/linux-audio").c_str()),
		  MODULE_SUCCESS);
	ASSERT_TRUE(vuk_init_module(module));
	std::unique_ptr<QMenu> menu(window->BuildAddSourceMenu());
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(Texts(menu.get()),
		  (std::vector<std::string>{"Audio Input Capture", "Audio Output Capture", "Scene", "-", "Group"}))
		<< "the ids kept for old collections are not offered, not even as deprecated";
}

TEST_F(AddSourceMenu, WithoutInputTypesThereIsNoMenu)
{
	// Scene and Group alone do not make a menu. A caller has to be ready for a null result.
	EXPECT_EQ(window->BuildAddSourceMenu(), nullptr);
}

TEST_F(AddSourceMenu, WithoutASceneTheButtonShowsTheHelpBox)
{
	register_add_source_test_type("menu_any", "Any", 0);
	// The direct connection runs the slot before the call returns, so the box is already recorded
	// when it is checked.
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionAddSource_triggered", Qt::DirectConnection));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Cannot Add Source");
	EXPECT_EQ(dialogs->boxes[0].text, "You need to have at least 1 scene to add a source.");
}

TEST_F(AddSourceMenu, ResettingADeviceMakesSwitchesOrClearsTheChannelSource)
{
	register_add_source_test_type("device_capture", "Capture", 0);
	// Holds the name "Mic" for the whole test, which forces the device made below to become "Mic
	// (2)".
	VUKSourceAutoRelease taken = vuk_source_create("device_capture", "Mic", nullptr, nullptr);

	window->ResetAudioDevice("device_capture", "default", "Mic", 3);
	EXPECT_EQ(Device(3), "Mic (2) default");
	// Making the source may itself cause updates, so the count is taken afterwards and the later
	// checks compare against it.
	const int updates = add_source_test_updates;
	// Asking for the device that is already set must not update the source, as the count stays the
	// same.
	window->ResetAudioDevice("device_capture", "default", "Mic", 3);
	EXPECT_EQ(add_source_test_updates, updates);
	EXPECT_EQ(Device(3), "Mic (2) default");

	// A new device on a used channel changes the existing source with one update. The name stays
	// "Mic (2)", where a newly made source could have taken another one.
	window->ResetAudioDevice("device_capture", "hw:1", "Mic", 3);
	EXPECT_EQ(Device(3), "Mic (2) hw:1");
	EXPECT_EQ(add_source_test_updates, updates + 1);

	window->ResetAudioDevice("device_capture", "disabled", "Mic", 3);
	EXPECT_EQ(Device(3), "(none)");
	// Channel 4 never had a source, so "disabled" must also do nothing when there is nothing to
	// clear.
	window->ResetAudioDevice("device_capture", "disabled", "Mic", 4);
	EXPECT_EQ(Device(4), "(none)");
}
