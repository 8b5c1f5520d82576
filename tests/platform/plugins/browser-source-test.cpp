// The "browser_source" type of the vuk-browser module, loaded by a program that has no Qt
// application: it registers with its texts and defaults, and a source of it draws nothing and says
// why instead of starting the engine.
#include "plugins-fixture.hpp"

#include <algorithm>
#include <filesystem>

namespace {

using plugin_test::plugin_core;

// Both tests need the built module, so its absence skips them instead of failing them. The check
// stands before the core's SetUp, and googletest calls TearDown even after a skip, so the base
// class's TearDown also runs for a core that was not set up here.
class browser_source_without_gui : public plugin_core {
      protected:
	void SetUp() override
	{
		if (!std::filesystem::exists(plugin_test::rundir() + "/vuk-plugins/64bit/vuk-browser.so"))
			GTEST_SKIP() << "the vuk-browser module is not built (no Qt WebEngine)";
		plugin_core::SetUp();
	}
};

struct browser_property_case {
	const char *name;
	vuk_property_type type;
	const char *description;
};

TEST_F(browser_source_without_gui, RegistersItsPropertiesAndDefaults)
{
	EXPECT_EQ(vuk_source_load_state("browser_source"), VUK_MODULE_LOAD_STATE_ENABLED);
	EXPECT_STREQ(vuk_source_get_display_name("browser_source"), "Browser");
	// Compared as a whole, so an additional flag fails as surely as a lacking one.
	EXPECT_EQ(vuk_get_source_output_flags("browser_source"),
		  uint32_t(VUK_SOURCE_ASYNC_VIDEO | VUK_SOURCE_INTERACTION));

	vuk_data *defaults = vuk_get_source_defaults("browser_source");
	EXPECT_FALSE(vuk_data_get_bool(defaults, "is_local_file"));
	EXPECT_EQ(vuk_data_get_int(defaults, "width"), 800);
	EXPECT_EQ(vuk_data_get_int(defaults, "height"), 600);
	EXPECT_EQ(vuk_data_get_int(defaults, "fps"), 30);
	EXPECT_STREQ(vuk_data_get_string(defaults, "css"), "");

	vuk_properties *props = vuk_get_source_properties("browser_source");
	ASSERT_NE(props, nullptr);
	const browser_property_case cases[] = {
		{"is_local_file", VUK_PROPERTY_BOOL, "Local file"},
		{"local_file", VUK_PROPERTY_PATH, "Local file"},
		{"url", VUK_PROPERTY_TEXT, "URL"},
		{"width", VUK_PROPERTY_INT, "Width"},
		{"height", VUK_PROPERTY_INT, "Height"},
		{"fps", VUK_PROPERTY_INT, "FPS"},
		{"css", VUK_PROPERTY_TEXT, "Custom CSS"},
		{"refreshnocache", VUK_PROPERTY_BUTTON, "Refresh cache of current page"},
	};
	// The name goes into every message, since a failure inside the loop would not otherwise tell
	// which row it belongs to.
	for (const browser_property_case &c : cases) {
		vuk_property *property = vuk_properties_get(props, c.name);
		ASSERT_NE(property, nullptr) << c.name;
		EXPECT_EQ(vuk_property_get_type(property), c.type) << c.name;
		EXPECT_STREQ(vuk_property_description(property), c.description) << c.name;
	}
	// The property type says only that "css" is text; that it takes several lines is a separate
	// attribute.
	EXPECT_EQ(vuk_property_text_type(vuk_properties_get(props, "css")), VUK_TEXT_MULTILINE);
	EXPECT_STREQ(vuk_property_path_filter(vuk_properties_get(props, "local_file")),
		     "HTML files (*.html *.htm);;All Files (*.*)");

	// The switch shows the file's path or the web address, never both.
	for (const bool local : {true, false}) {
		// The defaults object doubles as the settings here. Applying it has to update the
		// visibility both ways, first to the local file and then back to the address.
		vuk_data_set_bool(defaults, "is_local_file", local);
		vuk_properties_apply_settings(props, defaults);
		EXPECT_EQ(vuk_property_visible(vuk_properties_get(props, "local_file")), local) << local;
		EXPECT_EQ(vuk_property_visible(vuk_properties_get(props, "url")), !local) << local;
	}
	vuk_properties_destroy(props);
	vuk_data_release(defaults);
}

TEST_F(browser_source_without_gui, MakesASourceThatDrawsNothingAndSaysWhy)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "url", "http://127.0.0.1/overlay");
	vuk_source *source = create_source("browser_source", "Page", settings);
	vuk_data_release(settings);
	ASSERT_NE(source, nullptr);
	// A width of 0 shows that no picture has arrived.
	EXPECT_EQ(vuk_source_get_width(source), 0u);
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	// The whole line must match, with the source's type and its name 'Page' in front, so that a
	// user with several sources can tell which one is meant.
	EXPECT_NE(std::find(errors.begin(), errors.end(),
			    "[browser_source: 'Page'] This program has no Qt application with widgets: the browser "
			    "source cannot draw pages"),
		  errors.end());
}

} // namespace
