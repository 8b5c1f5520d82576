// The video tick of a source: its steps in order, show and activation following the counts once
// per change (the source first, then its filters innermost first), and the tree of active
// children with its loop check.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/signal-recorder.hpp"
#include "support/video-source-types.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include <map>

namespace {

using vuk_test::video_calls;
using vuk_test::video_source_type;

// Children of the "tick_group" sources, by parent.
std::map<vuk_source *, std::vector<vuk_source *>> &children()
{
	// The group type's callback cannot capture, so the tree is kept in a static. SetUp empties it,
	// because its keys are sources of the previous test.
	static std::map<vuk_source *, std::vector<vuk_source *>> value;
	return value;
}

// The types log their calls in one shared list, whose order the tests compare. The core counts
// shows and activations itself, but it learns who a group's children are only from children(), so
// tests that build a tree must keep that map in step with the core.
class source_tick_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		video_calls().clear();
		children().clear();
		vuk_source_info plain = video_source_type("tick_video", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		vuk_register_source(&plain);
		vuk_source_info filter = video_source_type("tick_filter", VUK_SOURCE_TYPE_FILTER, VUK_SOURCE_VIDEO);
		vuk_register_source(&filter);
		vuk_source_info media = video_source_type("tick_media", VUK_SOURCE_TYPE_INPUT,
							  VUK_SOURCE_VIDEO | VUK_SOURCE_CONTROLLABLE_MEDIA);
		// The media callbacks write themselves into the shared list with their argument, for
		// example "seek 1500 Player".
		media.media_play_pause = [](void *data, bool pause) {
			vuk_test::note_call(pause ? "pause" : "play", data);
		};
		media.media_set_time = [](void *data, int64_t ms) {
			vuk_test::note_call(("seek " + std::to_string(ms)).c_str(), data);
		};
		media.media_get_duration = [](void *) -> int64_t { return 5000; };
		vuk_register_source(&media);
		vuk_source_info group = video_source_type("tick_group", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
		group.enum_active_sources = [](void *data, vuk_source_enum_proc_t callback, void *param) {
			vuk_source *self = static_cast<vuk_source *>(data);
			// A group without an entry gets an empty one, so nothing is reported. The list must
			// not change during the walk, as that would invalidate the loop's iterators.
			for (vuk_source *child : children()[self])
				callback(self, child, param);
		};
		vuk_register_source(&group);
	}

	void TearDown() override
	{
		// The sources are released while the core is still running, before the base class takes it
		// down.
		for (vuk_source *source : made)
			vuk_source_release(source);
		core_test::TearDown();
	}

	vuk_source *make(const char *id, const char *name)
	{
		// The fixture keeps the creation reference, so tests must not release what they get from
		// here.
		made.push_back(vuk_source_create(id, name, nullptr, nullptr));
		return made.back();
	}

	// Only what the core called on the plug-ins; the ticks are left out.
	static std::vector<std::string> callbacks()
	{
		std::vector<std::string> out;
		for (const std::string &call : video_calls())
			if (call.rfind("video_tick", 0) != 0)
				out.push_back(call);
		return out;
	}

	std::vector<vuk_source *> made;
};

TEST_F(source_tick_test, ShowsOnceForCountsThatMovedBetweenTicks)
{
	vuk_source *camera = make("tick_video", "Camera");
	vuk_test::signal_recorder signals;
	signals.listen(vuk_source_get_signal_handler(camera), "camera", {"show", "hide"});

	// The count goes 1, 2, 1. The tick compares only the state it finds with the state it last
	// told, so this gives a single "show", and the second tick adds nothing.
	vuk_source_inc_showing(camera);
	vuk_source_inc_showing(camera);
	vuk_source_dec_showing(camera);
	EXPECT_TRUE(vuk_source_showing(camera));
	EXPECT_TRUE(signals.names().empty()) << "callbacks wait for the tick";
	vuk_source_video_tick(camera, 0.016f);
	vuk_source_video_tick(camera, 0.016f);
	EXPECT_EQ(signals.names(), std::vector<std::string>{"camera:show"});

	// Hidden and shown again between two ticks: nothing to tell.
	vuk_source_dec_showing(camera);
	vuk_source_inc_showing(camera);
	// The source was shown at the last tick and is shown now, so the hide in between is never
	// reported.
	vuk_source_video_tick(camera, 0.016f);
	EXPECT_EQ(callbacks(), std::vector<std::string>{"show Camera"});

	// Never below 0.
	vuk_source_dec_showing(camera);
	// The first call takes the count from 1 to 0 and this one leaves it there. Going to -1 would
	// make the next show go unnoticed.
	vuk_source_dec_showing(camera);
	EXPECT_EQ(camera->show_refs.load(), 0);
	vuk_source_video_tick(camera, 0.016f);
	EXPECT_EQ(signals.names(), (std::vector<std::string>{"camera:show", "camera:hide"}));
}

TEST_F(source_tick_test, TheSourceGoesFirstThenItsFiltersInnermostFirst)
{
	vuk_source *camera = make("tick_video", "Camera");
	// The filter added first sits next to the source, and the later one goes around it.
	vuk_source_filter_add(camera, make("tick_filter", "Inner"));
	vuk_source_filter_add(camera, make("tick_filter", "Outer"));
	vuk_test::signal_recorder signals;
	signals.listen(vuk_get_signal_handler(), "core", {"source_activate"});
	signals.listen(vuk_source_get_signal_handler(camera), "camera", {"activate"});

	// Being active includes being shown, so this one call leads to both "show" and "activate".
	vuk_source_inc_active(camera);
	vuk_source_video_tick(camera, 0.016f);
	// The whole chain is shown before activation starts at the source again.
	EXPECT_EQ(callbacks(), (std::vector<std::string>{"show Camera", "show Inner", "show Outer", "activate Camera",
							 "activate Inner", "activate Outer"}));
	// Filters are private: they emit on their own handler only.
	EXPECT_EQ(signals.names(), (std::vector<std::string>{"core:source_activate", "camera:activate"}));

	video_calls().clear();
	vuk_source_dec_active(camera);
	vuk_source_video_tick(camera, 0.016f);
	// Leaving follows the same order as entering: hide for the whole chain first, then deactivate,
	// each beginning with the source.
	EXPECT_EQ(callbacks(), (std::vector<std::string>{"hide Camera", "hide Inner", "hide Outer", "deactivate Camera",
							 "deactivate Inner", "deactivate Outer"}));
}

TEST_F(source_tick_test, RunsMediaThenTheUpdateThenStatesThenTheTypesTick)
{
	vuk_source *player = make("tick_media", "Player");
	// The seek, the update and the activation all wait for the tick, which carries out the three
	// of them.
	vuk_source_media_set_time(player, 1500);
	vuk_source_update(player, nullptr);
	vuk_source_inc_active(player);
	// Drops what was logged before the tick, so the comparison covers this tick alone.
	video_calls().clear();
	vuk_source_video_tick(player, 0.016f);
	EXPECT_EQ(video_calls(), (std::vector<std::string>{"seek 1500 Player", "update Player", "show Player",
							   "activate Player", "video_tick Player"}));
}

TEST_F(source_tick_test, AnUpdateRequestedDuringTheUpdateRunsOnTheNextTick)
{
	vuk_source_info info = video_source_type("tick_updating", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	info.update = [](void *data, vuk_data *) {
		vuk_test::note_call("update", data);
		static bool asked_again = false;
		// Only the first update asks for another one. Asking every time would keep an update
		// pending forever.
		if (!asked_again) {
			asked_again = true;
			vuk_source_update(static_cast<vuk_source *>(data), nullptr);
		}
	};
	vuk_register_source(&info);
	vuk_source *camera = make("tick_updating", "Camera");
	vuk_source_update(camera, nullptr);
	vuk_source_update(camera, nullptr);
	// The first tick answers both requests with one update, which asks again. The second tick runs
	// that one, and the third finds nothing pending.
	for (int tick = 0; tick < 3; tick++)
		vuk_source_video_tick(camera, 0.016f);
	EXPECT_EQ(callbacks(), (std::vector<std::string>{"update Camera", "update Camera"}));
}

TEST_F(source_tick_test, ChildrenFollowTheirParentsCountsAndLoopsAreRefused)
{
	vuk_source *scene = make("tick_group", "Scene");
	vuk_source *nested = make("tick_group", "Nested");
	vuk_source *camera = make("tick_video", "Camera");
	// Activating adds one to both counts and the next call adds one more show, so the scene stands
	// at 2 shows and 1 activation.
	vuk_source_inc_active(scene);
	vuk_source_inc_showing(scene);

	ASSERT_TRUE(vuk_source_add_active_child(scene, nested));
	// The core does not fill this map. Without the entry, later changes to the scene's counts
	// would not reach the nested source.
	children()[scene].push_back(nested);
	EXPECT_EQ(nested->show_refs.load(), 2);
	EXPECT_EQ(nested->activate_refs.load(), 1);

	// The camera reaches the scene's counts through its new parent.
	ASSERT_TRUE(vuk_source_add_active_child(nested, camera));
	children()[nested].push_back(camera);
	EXPECT_EQ(camera->show_refs.load(), 2);
	EXPECT_EQ(camera->activate_refs.load(), 1);

	// The scene is in the nested source's tree: adding it below the camera would close a loop.
	EXPECT_FALSE(vuk_source_add_active_child(camera, scene));
	EXPECT_FALSE(vuk_source_add_active_child(nested, scene));
	EXPECT_FALSE(vuk_source_add_active_child(scene, scene));
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_source_add_active_child: parent == child"));
	// The refused calls must leave the counts as they were.
	EXPECT_EQ(scene->show_refs.load(), 2);

	// Takes one show and one activation from the scene and from the tree below it, so the camera
	// goes from 2 and 1 to 1 and 0.
	vuk_source_dec_active(scene);
	EXPECT_EQ(camera->show_refs.load(), 1);
	EXPECT_EQ(camera->activate_refs.load(), 0);
	// Takes the scene's remaining show from the nested source and, through its own entry in the
	// map, from the camera. That entry has to be there still.
	vuk_source_remove_active_child(scene, nested);
	children()[scene].clear();
	EXPECT_EQ(nested->show_refs.load(), 0);
	EXPECT_EQ(camera->show_refs.load(), 0);
}

TEST_F(source_tick_test, TreeWalksReportChildrenBeforeTheirParents)
{
	vuk_source *scene = make("tick_group", "Scene");
	vuk_source *nested = make("tick_group", "Nested");
	vuk_source *camera = make("tick_video", "Camera");
	// The camera hangs below both groups, so the tree has two paths to it.
	children()[scene] = {nested, camera};
	children()[nested] = {camera};
	std::vector<std::string> edges;
	vuk_source_enum_active_tree(
		scene,
		[](vuk_source *parent, vuk_source *child, void *param) {
			static_cast<std::vector<std::string> *>(param)->push_back(
				std::string(vuk_source_get_name(parent)) + ">" + vuk_source_get_name(child));
		},
		&edges);
	// The camera is reported once for each parent. Nested's own child comes before Nested, and the
	// scene's direct link to the camera comes last.
	EXPECT_EQ(edges, (std::vector<std::string>{"Nested>Camera", "Scene>Nested", "Scene>Camera"}));
}

TEST_F(source_tick_test, MediaControlsRunInTheirOrderWithTheirSignals)
{
	vuk_source *player = make("tick_media", "Player");
	vuk_test::signal_recorder signals;
	// The restart signal is listened to only to show that it is not raised.
	signals.listen(vuk_source_get_signal_handler(player), "player",
		       {"media_pause", "media_play", "media_restart", "media_started"});

	vuk_source_media_play_pause(player, true);
	vuk_source_media_play_pause(player, false);
	vuk_source_media_set_time(player, 20);
	// The type has no restart: the control is not queued at all.
	vuk_source_media_restart(player);
	// Four controls were requested and three are waiting.
	EXPECT_EQ(player->video.media_actions.size(), 3u);
	vuk_source_video_tick(player, 0.016f);
	EXPECT_EQ(callbacks(), (std::vector<std::string>{"pause Player", "play Player", "seek 20 Player"}));
	// Seeking has no signal of its own, so three actions give two signals.
	EXPECT_EQ(signals.names(), (std::vector<std::string>{"player:media_pause", "player:media_play"}));
	EXPECT_EQ(vuk_source_media_get_duration(player), 5000);
	EXPECT_EQ(vuk_source_media_get_time(player), 0) << "the type cannot tell its time";
	// Raises its signal at once, without waiting for a tick.
	vuk_source_media_started(player);
	EXPECT_EQ(signals.names().back(), "player:media_started");
}

TEST_F(source_tick_test, ASourceWithoutTheMediaBitIgnoresControls)
{
	vuk_source_info info = video_source_type("tick_plain_media", VUK_SOURCE_TYPE_INPUT, VUK_SOURCE_VIDEO);
	// The callbacks are all present and only the controllable-media flag is missing, so the
	// results below depend on the flag alone.
	info.media_play_pause = [](void *data, bool) { vuk_test::note_call("play_pause", data); };
	info.media_get_duration = [](void *) -> int64_t { return 5000; };
	info.media_get_state = [](void *) { return int(VUK_MEDIA_STATE_PLAYING); };
	vuk_register_source(&info);
	vuk_source *camera = make("tick_plain_media", "Camera");
	vuk_source_media_play_pause(camera, true);
	vuk_source_video_tick(camera, 0.016f);
	EXPECT_TRUE(callbacks().empty());
	// The type would answer 5000 and "playing", but it is not asked: the defaults come back
	// instead.
	EXPECT_EQ(vuk_source_media_get_duration(camera), 0);
	EXPECT_EQ(vuk_source_media_get_state(camera), VUK_MEDIA_STATE_NONE);
	vuk_source_media_stop(nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_media_stop: Null 'source' parameter"));
}

} // namespace
