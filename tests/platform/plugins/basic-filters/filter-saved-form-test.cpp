// Every filter of the module through its source's saved form, as a restart or a collection's
// export and import carries it: the same type, name, order, hidden state and settings, and the
// defaults a first add gives.
#include "platform/plugins/plugins-fixture.hpp"

#include <string>
#include <vector>

namespace {

// Both pointers refer to string literals, so copying a case into another list stays valid. The id
// also serves as the filter's name, which lets the check look each filter up by it.
struct saved_case {
	const char *id;
	const char *settings;
};

// A setting of each filter away from its default.
const saved_case saved_cases[] = {
	{"crop_filter", R"({"left": 12, "top": -4, "right": 3, "bottom": 9})"},
	{"color_filter", R"({"gamma": -0.5, "contrast": 0.25, "brightness": 0.1, "saturation": 1.5, "hue_shift": 45.0,
			    "opacity": 80, "color_multiply": 4294902015, "color_add": 4278190112})"},
	{"chroma_key_filter", R"({"key_color_type": "custom", "key_color": 4278255360, "similarity": 350,
				  "smoothness": 60, "spill": 120, "opacity": 90})"},
	{"color_key_filter", R"({"key_color_type": "blue", "similarity": 120, "smoothness": 40, "opacity": 70})"},
	{"luma_key_filter", R"({"luma_min": 0.1, "luma_min_smooth": 0.02, "luma_max": 0.9, "luma_max_smooth": 0.05})"},
	{"mask_filter", R"({"type": "blend_multiply", "image_path": "/tmp/mask.png", "color": 4278190335,
			   "opacity": 60})"},
	{"sharpness_filter", R"({"sharpness": 0.3})"},
	{"scroll_filter", R"({"speed_x": -40.0, "speed_y": 25.0, "limit_cx": true, "cx": 640, "limit_cy": false,
			     "cy": 100})"},
	{"clut_filter", R"({"image_path": "/tmp/grade.cube", "clut_amount": 0.75})"},
	{"scale_filter", R"({"resolution": "1280x720", "sampling": "point"})"},
	{"gpu_delay", R"({"delay_ms": 250})"},
	{"gain_filter", R"({"db": -4.5})"},
	{"noise_gate_filter", R"({"open_threshold": -20.0, "close_threshold": -30.0, "attack_time": 10,
				  "hold_time": 100, "release_time": 80})"},
	{"compressor_filter", R"({"ratio": 4.0, "threshold": -24.0, "attack_time": 3.0, "release_time": 120.0,
				  "output_gain": 2.0})"},
	{"limiter_filter", R"({"threshold": -3.0, "release_time": 30.0})"},
	{"expander_filter", R"({"ratio": 3.0, "threshold": -45.0, "attack_time": 5.0, "release_time": 90.0,
				"output_gain": 1.0})"},
	{"noise_suppress_filter", R"({"suppress_level": -45})"},
	{"invert_polarity_filter", "{}"},
};

class filter_saved_form : public plugin_test::plugin_core {};

// Copies the text into a string before releasing the settings, so the result does not depend on
// the life of the data object.
std::string settings_json(vuk_source *source)
{
	vuk_data *settings = vuk_source_get_settings(source);
	std::string json = vuk_data_get_json(settings);
	vuk_data_release(settings);
	return json;
}

// The filters of one kind on a source of the type, saved as text, removed and loaded again.
void expect_round_trip(vuk_source *source, const std::vector<saved_case> &cases, std::vector<vuk_source *> &sources)
{
	// A fatal assertion leaves only this helper, not the test that called it, so a failed video
	// round trip still lets the audio one run.
	ASSERT_NE(source, nullptr);
	std::vector<std::string> expected_settings;
	for (const saved_case &c : cases) {
		vuk_data *settings = vuk_data_create_from_json(c.settings);
		vuk_source *filter = vuk_source_create_private(c.id, c.id, settings);
		vuk_data_release(settings);
		ASSERT_NE(filter, nullptr) << c.id;
		vuk_source_filter_add(source, filter);
		// The size is read before the push below, so it is this case's index: cases 0, 2, 4 are
		// enabled and 1, 3, 5 hidden. Both states thus go through the save.
		vuk_source_set_enabled(filter, expected_settings.size() % 2 == 0);
		// The expectation is read from the live filter rather than taken from the case's literal,
		// so spacing and number notation in the table cannot cause a mismatch.
		expected_settings.push_back(settings_json(filter));
		vuk_source_release(filter);
	}
	// Checked before saving, so a filter that never got attached is not mistaken for one lost in
	// the saved form.
	ASSERT_EQ(vuk_source_filter_count(source), cases.size());

	// Through text, as the collection file and its export are.
	vuk_data *saved = vuk_save_source(source);
	const std::string json = vuk_data_get_json(saved);
	vuk_data_release(saved);
	// The original goes before the load, so what is checked below has to come from the text.
	vuk_source_remove(source);
	vuk_data *reread = vuk_data_create_from_json(json.c_str());
	vuk_source *loaded = vuk_load_source(reread);
	vuk_data_release(reread);
	ASSERT_NE(loaded, nullptr);
	// Handed to the caller's list before the next assertion, which may return early.
	sources.push_back(loaded);

	const size_t count = cases.size();
	ASSERT_EQ(vuk_source_filter_count(loaded), count);
	for (size_t i = 0; i < count; i++) {
		// Each was added outermost, so the last added is first.
		const saved_case &c = cases[count - 1 - i];
		// Lookup by name is unambiguous because no id occurs twice in the table. With 11 video
		// cases, i = 0 expects case 10 (gpu_delay, enabled) and i = 1 expects case 9
		// (scale_filter, hidden).
		vuk_source *filter = vuk_source_get_filter_by_name(loaded, c.id);
		ASSERT_NE(filter, nullptr) << c.id;
		EXPECT_STREQ(vuk_source_get_id(filter), c.id);
		EXPECT_EQ(vuk_source_filter_get_index(loaded, filter), int(i)) << c.id;
		EXPECT_EQ(vuk_source_enabled(filter), (count - 1 - i) % 2 == 0) << c.id;
		// An exact text comparison, so a lost, added or changed setting fails, and so does a
		// different order of keys.
		EXPECT_EQ(settings_json(filter), expected_settings[count - 1 - i]) << c.id;
		vuk_source_release(filter);
	}
}

TEST_F(filter_saved_form, EveryFilterComesBackFromTheSavedForm)
{
	std::vector<saved_case> video, audio;
	// The conditional picks the list itself, not a copy, so each case lands in exactly one of the
	// two and keeps its table order.
	for (const saved_case &c : saved_cases)
		(vuk_get_source_output_flags(c.id) & VUK_SOURCE_AUDIO ? audio : video).push_back(c);
	// 11 and 7 account for the 18 rows of the table; a new row must raise one of these counts.
	EXPECT_EQ(video.size(), 11u);
	EXPECT_EQ(audio.size(), 7u);
	expect_round_trip(create_source("color_source", "Camera", nullptr), video, sources);
	expect_round_trip(create_source("tone_source", "Microphone", nullptr), audio, sources);
}

TEST_F(filter_saved_form, EveryFilterIsRegisteredWithItsPropertiesAndDefaults)
{
	for (const saved_case &c : saved_cases) {
		EXPECT_EQ(vuk_source_load_state(c.id), VUK_MODULE_LOAD_STATE_ENABLED) << c.id;
		// A display name equal to the id counts as missing, as does a property description equal
		// to the setting's name below.
		EXPECT_STRNE(vuk_source_get_display_name(c.id), c.id) << c.id;
		vuk_properties *props = vuk_get_source_properties(c.id);
		vuk_data *defaults = vuk_get_source_defaults(c.id);
		// Each property stands for a setting the filter reads.
		for (vuk_property *p = vuk_properties_first(props); p; vuk_property_next(&p)) {
			const vuk_property_type type = vuk_property_get_type(p);
			EXPECT_NE(type, VUK_PROPERTY_INVALID) << c.id << " " << vuk_property_name(p);
			EXPECT_STRNE(vuk_property_description(p), vuk_property_name(p)) << c.id;
		}
		vuk_properties_destroy(props);
		vuk_data_release(defaults);
	}
	// The defaults a first add needs.
	vuk_data *chroma = vuk_get_source_defaults("chroma_key_filter");
	EXPECT_STREQ(vuk_data_get_string(chroma, "key_color_type"), "green");
	EXPECT_EQ(vuk_data_get_int(chroma, "similarity"), 400);
	vuk_data_release(chroma);
	vuk_data *color = vuk_get_source_defaults("color_filter");
	EXPECT_EQ(vuk_data_get_int(color, "opacity"), 100);
	// Narrowed to 32 bits so that only the colour's four bytes count: 4294967295 and -1 would both
	// compare equal to opaque white.
	EXPECT_EQ(uint32_t(vuk_data_get_int(color, "color_multiply")), 0xffffffffu);
	vuk_data_release(color);
}

} // namespace
