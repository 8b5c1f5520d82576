// The signals every source declares and the emission of a source event on both levels.
#include "libvuk/vuk-core-test-support.hpp"

#include "support/fake-source-type.hpp"
#include "support/signal-recorder.hpp"

namespace {

using vuk_test::signal_recorder;

// Provides a video input and a video filter type, enough to build public and private sources whose
// signals the tests connect to or emit directly.
class source_signals_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		vuk_test::register_fake_source_type(video, "fake_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		vuk_test::register_fake_source_type(filter, "fake_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
	}
	vuk_test::fake_source_type video, filter;
};

// Connecting to a signal that was not declared leaves a "not found" warning in the log. The test
// connects to each name on each kind of source and then searches the log for that text.
TEST_F(source_signals_test, EverySourceKnowsAllThirtyNineSignals)
{
	const char *const names[] = {
		"destroy",
		"remove",
		"update",
		"save",
		"load",
		"activate",
		"deactivate",
		"show",
		"hide",
		"mute",
		"push_to_mute_changed",
		"push_to_mute_delay",
		"push_to_talk_changed",
		"push_to_talk_delay",
		"enable",
		"rename",
		"volume",
		"update_properties",
		"update_flags",
		"audio_sync",
		"audio_balance",
		"audio_mixers",
		"audio_monitoring",
		"audio_activate",
		"audio_deactivate",
		"filter_add",
		"filter_remove",
		"reorder_filters",
		"transition_start",
		"transition_video_stop",
		"transition_stop",
		"media_play",
		"media_pause",
		"media_restart",
		"media_stopped",
		"media_next",
		"media_previous",
		"media_started",
		"media_ended",
	};
	// Covers a registered input, a private filter, a scene and a source whose type does not exist:
	// the signals must be declared even when no type is found.
	vuk_source *sources[] = {
		vuk_source_create("fake_video", "Video", nullptr, nullptr),
		vuk_source_create_private("fake_filter", "Filter", nullptr),
		vuk_source_create("scene", "Scene", nullptr, nullptr),
		vuk_source_create("no_such_type", "Unknown", nullptr, nullptr),
	};
	for (vuk_source *source : sources) {
		signal_recorder recorder;
		for (const char *name : names)
			recorder.listen(vuk_source_get_signal_handler(source), "s", {name});
		vuk_source_release(source);
	}
	for (const std::string &line : log.texts(LOG_WARNING))
		EXPECT_EQ(line.find("not found"), std::string::npos) << line;
	// Keeps the list itself from shrinking unnoticed.
	EXPECT_EQ(std::size(names), 39u);
}

TEST_F(source_signals_test, ACoreSignalComesFirstAndOnlyForPublicSources)
{
	vuk_source *shown = vuk_source_create("fake_video", "Shown", nullptr, nullptr);
	vuk_source *hidden = vuk_source_create_private("fake_video", "Hidden", nullptr);
	signal_recorder recorder;
	recorder.listen(vuk_get_signal_handler(), "core", {"source_update"});
	recorder.listen(vuk_source_get_signal_handler(shown), "shown", {"update"});
	recorder.listen(vuk_source_get_signal_handler(hidden), "hidden", {"update"});
	// The arguments are the core's signal name and the source's own. A null name skips that level,
	// as the last two calls show.
	emit_source_signal(shown, "source_update", "update");
	emit_source_signal(hidden, "source_update", "update");
	emit_source_signal(shown, nullptr, "update");
	emit_source_signal(shown, "source_update", nullptr);
	// The first call gives two entries, core first. The private source gives only its own, the
	// null core name leaves "shown:update", and the null source name leaves "core:source_update".
	EXPECT_EQ(recorder.names(), (std::vector<std::string>{"core:source_update", "shown:update", "hidden:update",
							      "shown:update", "core:source_update"}));
	for (const auto &signal : recorder.signals())
		EXPECT_TRUE(signal.source == shown || signal.source == hidden);
	// A null source gives a null handler, with a debug message for the signal handler.
	EXPECT_EQ(vuk_source_get_signal_handler(nullptr), nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_get_signal_handler: Null 'source' parameter"));
	EXPECT_EQ(vuk_source_get_proc_handler(nullptr), nullptr);
	EXPECT_NE(vuk_source_get_proc_handler(shown), nullptr);
	vuk_source_release(shown);
	vuk_source_release(hidden);
}

TEST_F(source_signals_test, OneEmissionWithTenConnectionsAllocatesNothing)
{
	vuk_source *source = vuk_source_create("fake_video", "Quiet", nullptr, nullptr);
	static int calls = 0;
	calls = 0;
	// Only the addresses matter: they make ten distinct connections of one callback. The values
	// are never read.
	int params[10];
	for (int &param : params)
		signal_handler_connect(
			vuk_source_get_signal_handler(source), "update", [](void *, calldata *) { calls++; }, &param);
	// One emission goes ahead of the measurement, so that anything set up on first use is not
	// counted.
	emit_source_signal(source, "source_update", "update");
	const long before = bnum_allocs();
	for (int i = 0; i < 100; i++)
		emit_source_signal(source, "source_update", "update");
	EXPECT_EQ(bnum_allocs(), before);
	// Ten connections are called by 1 + 100 emissions, so 10 * 101 = 1010.
	EXPECT_EQ(calls, 1010);
	vuk_source_release(source);
}

} // namespace
