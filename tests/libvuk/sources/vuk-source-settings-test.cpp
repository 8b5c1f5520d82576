// Settings reaching the plug-in (deferred to the tick for video, at once otherwise), resets,
// properties, private settings and the interaction events.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

#include <thread>

namespace {

using vuk_test::fake_source_type;
using vuk_test::signal_recorder;

// Registers a video type and an audio-only type for each test. The two fakes log what the core
// calls on them as text such as "update Cam", which the tests count, while the recorder collects
// signals in the order they are raised, each with its prefix.
class source_settings_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		vuk_test::register_fake_source_type(audio, "fake_audio", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_AUDIO);
	}
	fake_source_type video, audio;
	signal_recorder recorder;
};

TEST_F(source_settings_test, TwoUpdatesOfAVideoSourceReachThePluginOnceAtTheNextTick)
{
	// The two updates carry different keys, so a merge can be told from one set of settings
	// replacing the other.
	vuk_source *source = vuk_source_create("fake_video", "Cam", nullptr, nullptr);
	recorder.listen(vuk_get_signal_handler(), "core", {"source_update"});
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"update"});
	vuk_data *first = vuk_data_create();
	vuk_data_set_int(first, "a", 1);
	vuk_data *second = vuk_data_create();
	vuk_data_set_int(second, "b", 2);
	vuk_source_update(source, first);
	vuk_source_update(source, second);
	// Nothing has reached the plug-in yet, but both calls are counted as pending.
	EXPECT_EQ(video.count("update Cam"), 0u);
	EXPECT_EQ(source->defer_update_count.load(), 2);

	vuk_source_video_tick(source, 0.016f);
	EXPECT_EQ(video.count("update Cam"), 1u);
	// Two requests give one pair of signals, the core's before the source's own.
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_update", "source:update"}));
	EXPECT_EQ(source->defer_update_count.load(), 0);
	// Returns a reference the test must release. The pointer is kept past the reset below.
	vuk_data *merged = vuk_source_get_settings(source);
	EXPECT_EQ(vuk_data_get_int(merged, "a"), 1);
	EXPECT_EQ(vuk_data_get_int(merged, "b"), 2);

	vuk_source_video_tick(source, 0.016f);
	EXPECT_EQ(video.count("update Cam"), 1u) << "nothing pending, nothing called";

	// The reset takes the same deferred path as an update, so it needs a tick before the plug-in
	// hears of it and the call count goes from 1 to 2.
	vuk_source_reset_settings(source, second);
	vuk_source_video_tick(source, 0.016f);
	// The settings are not fetched again: this reads the object obtained before the reset, which
	// shows that it is cleared and refilled in place.
	EXPECT_FALSE(vuk_data_has_user_value(merged, "a")) << "a reset clears the user values first";
	EXPECT_EQ(vuk_data_get_int(merged, "b"), 2);
	EXPECT_EQ(video.count("update Cam"), 2u);
	for (vuk_data *data : {merged, first, second})
		vuk_data_release(data);
	vuk_source_release(source);
}

TEST_F(source_settings_test, AnUpdateDuringThePluginsUpdateStaysPending)
{
	vuk_source *source = vuk_source_create("fake_video", "Busy", nullptr, nullptr);
	// The callback is a plain function pointer and cannot capture, so the source reaches it
	// through a static.
	static vuk_source *again = nullptr;
	again = source;
	// Changes only this source's copy of the type's info, not the registered type.
	source->info.update = [](void *, vuk_data *) { vuk_source_update(again, nullptr); };
	vuk_source_update(source, nullptr);
	vuk_source_video_tick(source, 0.016f);
	// The request before the tick makes the counter 1 and the one inside the callback makes it 2.
	// The tick must not zero a counter that moved while the plug-in was being called, or the
	// second request would be lost.
	EXPECT_EQ(source->defer_update_count.load(), 2) << "the newer request survives the tick";
	vuk_source_release(source);
}

TEST_F(source_settings_test, AnAudioOnlySourceUpdatesAtOnceOnTheCallingThread)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"update"});
	// The update runs on a second thread so that its signal can be told from one raised on the
	// test's thread. The join comes before the results are read.
	std::thread caller([&] { vuk_source_update(source, nullptr); });
	caller.join();
	// No tick is run in this test, so the call can only have come from the update itself.
	EXPECT_EQ(audio.count("update Mic"), 1u);
	ASSERT_EQ(recorder.signals().size(), 1u);
	EXPECT_NE(recorder.signals()[0].thread, std::this_thread::get_id());

	// A source of an unregistered type still exists and holds settings, though there is no plug-in
	// to pass them to.
	vuk_source *lost = vuk_source_create("no_such_type", "Lost", nullptr, nullptr);
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "kept", "yes");
	vuk_source_update(lost, settings);
	vuk_data *kept = vuk_source_get_settings(lost);
	EXPECT_STREQ(vuk_data_get_string(kept, "kept"), "yes") << "merged even without plug-in data";
	vuk_data_release(kept);
	vuk_data_release(settings);
	vuk_source_release(lost);
	vuk_source_release(source);
}

TEST_F(source_settings_test, PropertiesComeFromTheTypeWithTheSettingsApplied)
{
	vuk_source *source = vuk_source_create("fake_audio", "Mic", nullptr, nullptr);
	// As registered, the fake type offers no properties, so the source gives null and counts as
	// not configurable. Installing the callback below changes both answers.
	EXPECT_EQ(vuk_source_properties(source), nullptr);
	EXPECT_FALSE(vuk_source_configurable(source));
	source->info.get_properties = [](void *) {
		vuk_properties *properties = vuk_properties_create();
		vuk_properties_add_bool(properties, "on", "On");
		return properties;
	};
	vuk_properties *properties = vuk_source_properties(source);
	ASSERT_NE(properties, nullptr);
	EXPECT_NE(vuk_properties_get(properties, "on"), nullptr);
	EXPECT_TRUE(vuk_source_configurable(source));
	// The caller owns the properties it was given and destroys them.
	vuk_properties_destroy(properties);

	// The core signal is listened to only to show that it stays silent: the exact comparison below
	// would fail on an extra entry.
	recorder.listen(vuk_get_signal_handler(), "core", {"source_update"});
	recorder.listen(vuk_source_get_signal_handler(source), "source", {"update_properties"});
	vuk_source_update_properties(source);
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"source:update_properties"}));

	// Comes with a reference for the caller, although it is the very object the source holds, and
	// is separate from the ordinary settings.
	vuk_data *private_settings = vuk_source_get_private_settings(source);
	EXPECT_EQ(private_settings, source->private_settings);
	EXPECT_NE(private_settings, source->context.settings);
	vuk_data_release(private_settings);
	vuk_source_release(source);
}

TEST_F(source_settings_test, EventsReachOnlyInteractiveSources)
{
	static int events = 0;
	// A static keeps its value if the test runs again in the same process, so it is set back here.
	events = 0;
	vuk_source *plain = vuk_source_create("fake_video", "Plain", nullptr, nullptr);
	vuk_source *interactive = vuk_source_create("fake_video", "Touch", nullptr, nullptr);
	// Both sources have the same type. The flag is added to this one's own info, so it is the only
	// difference between them.
	interactive->info.output_flags |= VUK_SOURCE_INTERACTION;
	for (vuk_source *source : {plain, interactive}) {
		source->info.mouse_click = [](void *, const vuk_mouse_event *event, int32_t type, bool up,
					      uint32_t clicks) {
			EXPECT_EQ(event->x, 3);
			EXPECT_EQ(type, 2);
			EXPECT_TRUE(up);
			EXPECT_EQ(clicks, 2u);
			events++;
		};
		source->info.mouse_move = [](void *, const vuk_mouse_event *, bool) { events++; };
		source->info.mouse_wheel = [](void *, const vuk_mouse_event *, int x, int y) {
			EXPECT_EQ(x, -1);
			EXPECT_EQ(y, 120);
			events++;
		};
		source->info.focus = [](void *, bool) { events++; };
		source->info.key_click = [](void *, const vuk_key_event *event, bool) {
			EXPECT_STREQ(event->text, "a");
			events++;
		};
		// The second value is the x that the click callback checks.
		const vuk_mouse_event mouse = {0x10, 3, 4};
		char text[] = "a";
		const vuk_key_event key = {0, text, 0, 30, 65};
		vuk_source_send_mouse_click(source, &mouse, 2, true, 2);
		vuk_source_send_mouse_move(source, &mouse, false);
		vuk_source_send_mouse_wheel(source, &mouse, -1, 120);
		vuk_source_send_focus(source, true);
		vuk_source_send_key_click(source, &key, false);
	}
	// Five kinds of event go to two sources, which would make 10 if the flag were not looked at.
	// The plain source gets none.
	EXPECT_EQ(events, 5);
	vuk_source_release(plain);
	vuk_source_release(interactive);
}

} // namespace
