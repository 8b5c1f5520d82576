// The stand-in modules through the real loader: every type registers, under the ids and kinds the front
// end names, with the flags and order it relies on.
#include "plugins-fixture.hpp"

#include <string>
#include <vector>

namespace {

using plugin_test::plugin_core;

// Checks what the loaded modules have registered by asking the library's lookup functions about
// fixed ids. The class adds nothing to plugin_core and only gives the tests their own suite name.
// The tests share no results, and each compares flags, kinds, order or display texts with literal
// values, so a changed id or text must be changed here too.
class plugin_modules : public plugin_core {};

TEST_F(plugin_modules, LoadWithoutARefusedRegistration)
{
	// Only lines with one of these two fragments fail the test; other warnings pass. The whole
	// line is printed on failure.
	for (const std::string &line : log.warnings_and_errors()) {
		EXPECT_EQ(line.find("vuk_register_"), std::string::npos) << line;
		EXPECT_EQ(line.find("failed."), std::string::npos) << line;
	}
	for (const char *name : {"basic-sources", "basic-transitions", "media-encoders", "file-outputs",
				 "stream-outputs", "media-sources"}) {
		vuk_module *module = vuk_get_module(name);
		// Stops the test before a null module reaches the load state query, so later names in the
		// list go unchecked.
		ASSERT_NE(module, nullptr) << name;
		EXPECT_EQ(vuk_get_module_load_state(module), VUK_MODULE_LOAD_STATE_ENABLED) << name;
	}
}

TEST_F(plugin_modules, RegisterEveryTypeUnderItsIdAndKind)
{
	for (const char *id : {"color_source", "image_source", "test_pattern_source", "tone_source"})
		EXPECT_EQ(vuk_source_load_state(id), VUK_MODULE_LOAD_STATE_ENABLED) << id;
	// Compared for equality, so an additional flag fails as surely as a missing one.
	EXPECT_EQ(vuk_get_source_output_flags("test_pattern_source"), uint32_t(VUK_SOURCE_ASYNC_VIDEO));
	EXPECT_EQ(vuk_get_source_output_flags("tone_source"), uint32_t(VUK_SOURCE_AUDIO));

	struct encoder_case {
		const char *id;
		const char *codec;
		vuk_encoder_type type;
	};
	const encoder_case encoders[] = {{"vuk_x264", "h264", VUK_ENCODER_VIDEO},
					 {"ffmpeg_aac", "aac", VUK_ENCODER_AUDIO},
					 {"ffmpeg_opus", "opus", VUK_ENCODER_AUDIO}};
	for (const encoder_case &c : encoders) {
		// A null codec name counts as a mismatch here, so an unknown id fails without a crash.
		EXPECT_STREQ(vuk_get_encoder_codec(c.id), c.codec) << c.id;
		EXPECT_EQ(vuk_get_encoder_type(c.id), c.type) << c.id;
	}

	const uint32_t recording = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK | VUK_OUTPUT_CAN_PAUSE;
	// These three must carry exactly the four recording flags, while replay_buffer below is tested
	// for a single bit and may have others.
	for (const char *id : {"ffmpeg_muxer", "mp4_output", "mov_output"})
		EXPECT_EQ(vuk_get_output_flags(id), recording) << id;
	EXPECT_TRUE(vuk_get_output_flags("replay_buffer") & VUK_OUTPUT_ENCODED);
}

TEST_F(plugin_modules, TransitionsAreUnconfigurableCompositesWithCutFirst)
{
	const uint32_t flags = vuk_get_source_output_flags("fade_transition");
	// Each mask tests one bit on its own, so the transition may set further flags without failing.
	EXPECT_EQ(flags & 0x1, 0x1u);
	EXPECT_EQ(flags & 0x8, 0x8u);
	EXPECT_EQ(flags & 0x40, 0x40u);
	EXPECT_FALSE(vuk_is_source_configurable("fade_transition"));
	EXPECT_FALSE(vuk_is_source_configurable("cut_transition"));

	std::vector<std::string> transitions;
	const char *id = nullptr;
	// Runs until the enumeration returns false, collecting the ids in the order it gives them.
	for (size_t index = 0; vuk_enum_transition_types(index, &id); index++)
		transitions.push_back(id);
	// Comparing whole vectors fixes order and count together: a third transition, or fade before
	// cut, fails.
	EXPECT_EQ(transitions, (std::vector<std::string>{"cut_transition", "fade_transition"}));
}

TEST_F(plugin_modules, TranslateTheirTypeNamesAndPropertyTexts)
{
	EXPECT_STREQ(vuk_source_get_display_name("color_source"), "Color Source");
	EXPECT_STREQ(vuk_source_get_display_name("fade_transition"), "Fade");
	EXPECT_STREQ(vuk_output_get_display_name("replay_buffer"), "Replay Buffer");

	vuk_properties *image = vuk_get_source_properties("image_source");
	ASSERT_NE(image, nullptr);
	EXPECT_STREQ(vuk_property_description(vuk_properties_get(image, "file")), "Image File");
	// The property set belongs to the caller, so it is destroyed once its description has been
	// compared.
	vuk_properties_destroy(image);

	vuk_properties *color = vuk_get_source_properties("color_source");
	ASSERT_NE(color, nullptr);
	EXPECT_STREQ(vuk_property_description(vuk_properties_get(color, "color")), "Color");
	vuk_properties_destroy(color);

	for (const char *id : {"ffmpeg_aac", "ffmpeg_opus"}) {
		vuk_properties *props = vuk_get_encoder_properties(id);
		vuk_property *bitrate = vuk_properties_get(props, "bitrate");
		ASSERT_NE(bitrate, nullptr) << id;
		EXPECT_EQ(vuk_property_get_type(bitrate), VUK_PROPERTY_INT) << id;
		// Requires a step coarser than 1 without fixing its value, so an encoder can change its
		// step freely above that.
		EXPECT_GT(vuk_property_int_step(bitrate), 1) << id;
		vuk_properties_destroy(props);
	}
}

} // namespace
