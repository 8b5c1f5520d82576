// The linux-audio module's capture types: registered under every saved id, a "device_id" list with
// "default", and silence in real time while no sound server answers, which their properties say.
#include "plugins-fixture.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk-properties.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

class linux_audio : public plugin_test::plugin_core {
      protected:
	// No server can answer at this address, whatever runs on the machine.
	void SetUp() override
	{
		const char *previous = getenv("PULSE_SERVER");
		saved_server = previous ? previous : "";
		had_server = previous != nullptr;
		setenv("PULSE_SERVER", "unix:/nonexistent/vuk-linux-audio-test", 1);
		plugin_core::SetUp();
	}
	void TearDown() override
	{
		plugin_core::TearDown();
		if (had_server)
			setenv("PULSE_SERVER", saved_server.c_str(), 1);
		else
			unsetenv("PULSE_SERVER");
	}

	std::string saved_server;
	bool had_server = false;
};

struct linux_audio_blocks {
	std::atomic<uint64_t> frames{0};
	std::atomic<bool> loud{false};
};

void count_linux_audio_block(void *param, vuk_source *, const audio_data *audio, bool)
{
	auto *blocks = static_cast<linux_audio_blocks *>(param);
	const auto *samples = reinterpret_cast<const float *>(audio->data[0]);
	for (uint32_t i = 0; samples && i < audio->frames; i++)
		if (samples[i] != 0.0f)
			blocks->loud = true;
	blocks->frames += audio->frames;
}

TEST_F(linux_audio, RegistersEveryCaptureIdWithADefaultDevice)
{
	struct capture_case {
		const char *id;
		bool output;
		bool offered; // the ids of older collections load but are not offered for new sources
	};
	for (const capture_case &type :
	     {capture_case{"wasapi_output_capture", true, true}, capture_case{"wasapi_input_capture", false, true},
	      capture_case{"pulse_output_capture", true, false}, capture_case{"pulse_input_capture", false, false}}) {
		SCOPED_TRACE(type.id);
		const uint32_t flags = vuk_get_source_output_flags(type.id);
		EXPECT_TRUE(flags & VUK_SOURCE_AUDIO);
		EXPECT_EQ(bool(flags & VUK_SOURCE_AUDIO_OUTPUT_CAPTURE), type.output);
		EXPECT_EQ(!(flags & VUK_SOURCE_CAP_DISABLED), type.offered);
		vuk_data *defaults = vuk_get_source_defaults(type.id);
		EXPECT_STREQ(vuk_data_get_string(defaults, "device_id"), "default");
		vuk_data_release(defaults);
		vuk_properties *props = vuk_get_source_properties(type.id);
		vuk_property *devices = vuk_properties_get(props, "device_id");
		ASSERT_NE(devices, nullptr);
		ASSERT_EQ(vuk_property_list_item_count(devices), 1u);
		EXPECT_STREQ(vuk_property_list_item_string(devices, 0), "default");
		vuk_properties_destroy(props);
	}
}

TEST_F(linux_audio, WithoutAServerThePropertiesSayTheSourceIsSilent)
{
	for (const char *id : {"wasapi_output_capture", "wasapi_input_capture"}) {
		SCOPED_TRACE(id);
		vuk_properties *props = vuk_get_source_properties(id);
		plugin_test::expect_warning_text(props, "no_server",
						 "No sound server answers, so this source captures silence.");
		vuk_properties_destroy(props);
	}
}

TEST_F(linux_audio, WithoutAServerACaptureSourcePlaysSilenceAndFollowsItsDevice)
{
	ASSERT_EQ(reset_video(64, 64, 64, 64, VIDEO_FORMAT_BGRA), VIDEO_OUTPUT_SUCCESS);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "device_id", "default");
	vuk_source *desktop = create_source("pulse_output_capture", "Desktop Audio", settings);
	ASSERT_NE(desktop, nullptr);
	linux_audio_blocks blocks;
	vuk_source_add_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
	vuk_set_output_source(1, desktop);
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.frames.load() >= 4800; }));

	vuk_data_set_string(settings, "device_id", "alsa_output.gone");
	vuk_source_update(desktop, settings);
	const uint64_t before = blocks.frames.load();
	EXPECT_TRUE(vuk_test::wait_until([&] { return blocks.frames.load() >= before + 4800; }));
	vuk_data_release(settings);
	vuk_set_output_source(1, nullptr);
	vuk_source_remove_audio_capture_callback(desktop, count_linux_audio_block, &blocks);
	EXPECT_FALSE(blocks.loud);
}

} // namespace
