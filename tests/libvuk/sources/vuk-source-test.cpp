// The generic part of sources, outputs, encoders and services: creation, the tables and lists
// they enter, release and destroy, the active tree, ticks and custom draws; and the first form of
// scenes.
#include "libvuk/vuk-core-test-support.hpp"
#include "support/fake-service-type.hpp"
#include "libvuk/encoders/vuk-encoder-internal.hpp"
#include "libvuk/scenes/vuk-scene-internal.hpp"
#include "libvuk/sources/vuk-source-internal.hpp"

#include "libvuk/util/threading.h"

namespace {

// What the custom-draw type has been asked to do. The counts add up, while the seconds hold only
// the value of the latest tick.
struct drawn {
	int ticks = 0;
	float seconds = 0;
	int renders = 0;
};

// The type's callbacks cannot capture the fixture, so they reach the record through this function.
// It is shared by all tests in the process and must be reset before each one.
drawn &drawn_now()
{
	static drawn value;
	return value;
}

// Registers a plain input, an audio-only input and a custom-draw type, and resets the shared
// counters, which would otherwise carry over from the previous test. Freeing a source happens on
// the destruction queue, so tests that check it must drain the queue first.
class source_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		test_source_counts_now() = {};
		drawn_now() = {};
		vuk_source_info input = test_input_type("source_input");
		vuk_register_source(&input);
		vuk_source_info audio = test_input_type("source_audio", VUK_SOURCE_AUDIO);
		vuk_register_source(&audio);
		vuk_source_info custom = test_input_type("source_custom", VUK_SOURCE_VIDEO | VUK_SOURCE_CUSTOM_DRAW);
		custom.video_tick = [](void *, float seconds) {
			drawn_now().ticks++;
			drawn_now().seconds = seconds;
		};
		custom.video_render = [](void *data, gs_effect *effect) {
			// The test types use the source itself as their plug-in data, so the cast gives back
			// the source being drawn.
			vuk_source *source = static_cast<vuk_source *>(data);
			EXPECT_EQ(effect, nullptr);
			// The strong count holds the references beyond the creator's, so it is 0 for a source
			// with one owner. A 1 here means the render took a reference for the length of the
			// call.
			EXPECT_EQ(source->context.control->strong.load(), 1) << "drawn under a reference";
			drawn_now().renders++;
		};
		vuk_register_source(&custom);
	}

	// Runs everything queued on the destruction queue so far.
	static void drain_destroy_queue()
	{
		// The last argument makes the call wait until the empty task has run. The tasks queued
		// before it have finished by then.
		vuk_queue_task(
			VUK_TASK_DESTROY, [](void *) {}, nullptr, true);
	}

	// Expects an int counter as the connection's parameter. The same function and pointer are
	// needed again to disconnect.
	static void count_signal(void *param, calldata *) { ++*static_cast<int *>(param); }
};

TEST_F(source_test, APublicSourceEntersBothTablesAndIsAnnounced)
{
	int created = 0;
	signal_handler_connect(vuk_get_signal_handler(), "source_create", count_signal, &created);
	vuk_source *source = vuk_source_create("source_input", "Camera", nullptr, nullptr);
	vuk_source *hidden = vuk_source_create_private("source_input", "Hidden", nullptr);
	// Two sources were created but only the public one was announced.
	EXPECT_EQ(created, 1);
	EXPECT_EQ(test_source_counts_now().created, 2);
	EXPECT_EQ(vuk_obj_get_data(source), source);
	EXPECT_TRUE(logged(LOG_DEBUG, "source 'Camera' (source_input) created"));
	EXPECT_TRUE(logged(LOG_DEBUG, "private source 'Hidden' (source_input) created"));

	// Each successful lookup adds a reference, so the loop below makes four releases for two
	// sources.
	vuk_source *by_name = vuk_get_source_by_name("Camera");
	vuk_source *by_uuid = vuk_get_source_by_uuid(vuk_source_get_uuid(hidden));
	EXPECT_EQ(by_name, source);
	EXPECT_EQ(by_uuid, hidden);
	// A private source can be found by its uuid but not by its name.
	EXPECT_EQ(vuk_get_source_by_name("Hidden"), nullptr);
	for (vuk_source *s : {by_name, by_uuid, source, hidden})
		vuk_source_release(s);
	// The counter is a local, while the core's handler lives on after this body, so the connection
	// has to go before the function returns.
	signal_handler_disconnect(vuk_get_signal_handler(), "source_create", count_signal, &created);
}

TEST_F(source_test, ASourceOfAnUnknownTypeLivesWithoutData)
{
	// Creation reports the missing type in the log but still returns a source. It keeps the id it
	// was asked for and is marked invalid, and it is released like any other.
	vuk_source *source = vuk_source_create("no_such_type", "Lost", nullptr, nullptr);
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(logged(LOG_ERROR, "Source ID 'no_such_type' not found"));
	EXPECT_TRUE(logged(LOG_ERROR, "Failed to create source 'Lost'!"));
	EXPECT_STREQ(vuk_source_get_id(source), "no_such_type");
	EXPECT_TRUE(vuk_obj_invalid(source));
	vuk_source_release(source);
}

TEST_F(source_test, TheLastReleaseLeavesTheTablesAtOnceAndFreesOnTheQueue)
{
	vuk_source *source = vuk_source_create("source_audio", "Mic", nullptr, nullptr);
	// Copied into a string, because the lookup that uses it comes after the last release.
	std::string uuid = vuk_source_get_uuid(source);
	EXPECT_EQ(vuk->data.first_audio_source, source);
	int destroyed = 0;
	signal_handler_connect(vuk_source_get_signal_handler(source), "destroy", count_signal, &destroyed);

	// Hold the queue so the final free cannot have run when the release returns.
	os_event *gate = nullptr;
	ASSERT_EQ(os_event_init(&gate, OS_EVENT_TYPE_MANUAL), 0);
	// Queued without waiting. Waiting here would block for good, since the event is signalled
	// further down on this same thread.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *event) { os_event_wait(static_cast<os_event *>(event)); }, gate, false);
	vuk_source_release(source);
	// The name, the uuid and the audio list are already cleared while the queue is held.
	EXPECT_EQ(vuk_get_source_by_name("Mic"), nullptr);
	EXPECT_EQ(vuk_get_source_by_uuid(uuid.c_str()), nullptr);
	EXPECT_EQ(vuk->data.first_audio_source, nullptr);
	// The "destroy" signal and the type's destroy callback belong to the queued part, so neither
	// has run yet.
	EXPECT_EQ(destroyed, 0);
	EXPECT_EQ(test_source_counts_now().destroyed, 0);

	// The order matters: draining before the signal would hang, and the event may be destroyed
	// only once the task waiting on it has finished.
	os_event_signal(gate);
	drain_destroy_queue();
	os_event_destroy(gate);
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(test_source_counts_now().destroyed, 1);
	EXPECT_TRUE(logged(LOG_DEBUG, "source 'Mic' destroyed"));
}

TEST_F(source_test, ASecondDestroyIsRefused)
{
	vuk_source *source = vuk_source_create("source_input", "Twice", nullptr, nullptr);
	// Keeps the control block alive past the end of the source itself.
	vuk_weak_source *weak = vuk_source_get_weak_source(source);
	os_event *gate = nullptr;
	ASSERT_EQ(os_event_init(&gate, OS_EVENT_TYPE_MANUAL), 0);
	// Holds back the final free, so the source still exists when the second destroy looks at it.
	vuk_queue_task(
		VUK_TASK_DESTROY, [](void *event) { os_event_wait(static_cast<os_event *>(event)); }, gate, false);
	vuk_source_destroy(source);
	vuk_source_destroy(source);
	EXPECT_TRUE(logged(LOG_ERROR, "Double destroy just occurred. Something called addref on a source after it "
				      "was already fully released, I guess."));
	os_event_signal(gate);
	drain_destroy_queue();
	os_event_destroy(gate);
	// The refused call queued no second free.
	EXPECT_EQ(test_source_counts_now().destroyed, 1);
	// One release answers vuk_source_get_weak_source. The other is for the source's own hold on
	// the control block, because the test calls vuk_source_destroy directly and vuk_source_release
	// never runs.
	vuk_weak_source_release(weak);
	vuk_weak_source_release(weak);
}

TEST_F(source_test, RemovalSignalsAndFlagsWithoutDestroying)
{
	vuk_source *source = vuk_source_create("source_input", "Gone", nullptr, nullptr);
	int removed = 0, core_removed = 0;
	signal_handler_connect(vuk_source_get_signal_handler(source), "remove", count_signal, &removed);
	signal_handler_connect(vuk_get_signal_handler(), "source_remove", count_signal, &core_removed);
	vuk_source_remove(source);
	// The second removal finds the flag already set and raises neither signal again.
	vuk_source_remove(source);
	EXPECT_TRUE(vuk_source_removed(source));
	EXPECT_EQ(removed, 1);
	EXPECT_EQ(core_removed, 1);
	// Removal only marks the source. The test still holds its reference and must release it below.
	EXPECT_EQ(test_source_counts_now().destroyed, 0);
	signal_handler_disconnect(vuk_get_signal_handler(), "source_remove", count_signal, &core_removed);
	vuk_source_release(source);
}

TEST_F(source_test, TicksAndCustomDrawsReachTheType)
{
	vuk_source *source = vuk_source_create("source_custom", "Drawn", nullptr, nullptr);
	vuk_source_video_tick(source, 0.25f);
	vuk_source_video_render(source);
	EXPECT_EQ(drawn_now().ticks, 1);
	EXPECT_FLOAT_EQ(drawn_now().seconds, 0.25f);
	EXPECT_EQ(drawn_now().renders, 1);
	// The reference taken for drawing has been given back.
	EXPECT_EQ(reinterpret_cast<vuk_context_data *>(source)->control->strong.load(), 0);

	vuk_source *plain = vuk_source_create("source_input", "Plain", nullptr, nullptr);
	// This type is a video source without the custom-draw flag, so the render count stays at 1.
	vuk_source_video_render(plain);
	EXPECT_EQ(drawn_now().renders, 1) << "only custom-draw types draw themselves";
	vuk_source_video_render(nullptr);
	EXPECT_TRUE(logged(LOG_DEBUG, "vuk_source_video_render: Null 'source' parameter"));
	vuk_source_release(source);
	vuk_source_release(plain);
}

TEST_F(source_test, TheActiveTreeIsWalkedDepthFirstChildrenBeforeTheirParents)
{
	vuk_source *input = vuk_source_create("source_input", "Input", nullptr, nullptr);
	vuk_source *other = vuk_source_create("source_input", "Other", nullptr, nullptr);
	vuk_scene *outer = vuk_scene_create("Outer");
	vuk_scene *inner = vuk_scene_create("Inner");
	vuk_scene_add(inner, input);
	// A scene is added to another through its source, which makes it a child with children of its
	// own.
	vuk_scene_add(outer, vuk_scene_get_source(inner));
	vuk_scene_add(outer, other);

	std::vector<std::string> seen;
	vuk_source_enum_active_tree(
		vuk_scene_get_source(outer),
		[](vuk_source *parent, vuk_source *child, void *param) {
			static_cast<std::vector<std::string> *>(param)->push_back(
				std::string(vuk_source_get_name(parent)) + ">" + vuk_source_get_name(child));
		},
		&seen);
	// Outer's first child is Inner, so the walk goes into it and reports Input before it reports
	// Inner under Outer. Other has no children and comes last. With parents first, "Outer>Inner"
	// would lead the list.
	EXPECT_EQ(seen, (std::vector<std::string>{"Inner>Input", "Outer>Inner", "Outer>Other"}));
	vuk_scene_release(outer);
	vuk_scene_release(inner);
	vuk_source_release(input);
	vuk_source_release(other);
}

TEST_F(source_test, ScenesWithoutACanvasGoToTheMainOneWithAWarning)
{
	// The conversion adds no reference: the single scene release at the end answers the creation.
	vuk_scene *scene = vuk_scene_from_source(vuk_source_create("scene", "Lonely", nullptr, nullptr));
	EXPECT_TRUE(logged(LOG_WARNING,
			   "Attempted to add Scene without specifying a canvas! Using default canvas instead."));
	// The canvas and both lookups hand out references, each released below. The scene lookup
	// counts separately from the source lookup, although both lead to the same scene.
	vuk_canvas *main = vuk_get_main_canvas();
	vuk_source *found = vuk_canvas_get_source_by_name(main, "Lonely");
	EXPECT_EQ(found, vuk_scene_get_source(scene));
	vuk_scene *by_name = vuk_canvas_get_scene_by_name(main, "Lonely");
	EXPECT_EQ(by_name, scene);
	vuk_scene_release(by_name);
	vuk_source_release(found);
	vuk_canvas_release(main);
	vuk_scene_release(scene);
}

TEST_F(source_test, PrivateScenesAndTheirCopiesNeedNoCanvas)
{
	vuk_scene *scene = vuk_scene_create("Shown");
	// Drops earlier messages, so that the check below judges only the two private scenes.
	log.clear();
	// The copy has the same name as the public original, so a copy that entered the canvas would
	// clash with it.
	vuk_scene *copy = vuk_scene_duplicate(scene, "Shown", VUK_SCENE_DUP_PRIVATE_REFS);
	vuk_scene *made = vuk_scene_create_private("Transition copy");
	ASSERT_TRUE(copy);
	ASSERT_TRUE(made);
	EXPECT_FALSE(logged(LOG_WARNING,
			    "Attempted to add Scene without specifying a canvas! Using default canvas instead."));
	vuk_canvas *main = vuk_get_main_canvas();
	vuk_source *found = vuk_canvas_get_source_by_name(main, "Shown");
	EXPECT_EQ(found, vuk_scene_get_source(scene)) << "the public scene keeps its name in the canvas";
	vuk_source_release(found);
	vuk_canvas_release(main);
	vuk_scene_release(made);
	vuk_scene_release(copy);
	vuk_scene_release(scene);
}

TEST_F(source_test, AScenesSizeIsItsCanvasesAndAGroupsItsOwn)
{
	vuk_video_info video = {};
	video.base_width = 1280;
	video.base_height = 720;
	// The canvas gets only a base size; the other video fields stay zero.
	vuk_canvas *canvas = vuk_canvas_create("Sized", &video, VUK_CANVAS_SCENE_REF);
	vuk_scene *scene = vuk_canvas_scene_create(canvas, "Wide");
	EXPECT_EQ(vuk_source_get_width(vuk_scene_get_source(scene)), 1280u);
	EXPECT_EQ(vuk_source_get_height(vuk_scene_get_source(scene)), 720u);
	vuk_scene *main_scene = vuk_scene_create("Main scene");
	// This scene belongs to the main canvas, whose size is 0 here, so the 1280x720 canvas has no
	// effect on it.
	EXPECT_EQ(vuk_source_get_width(vuk_scene_get_source(main_scene)), 0u) << "the main canvas has no mix yet";
	// The group is created on the 1280x720 canvas and still reports 0, since an empty group has no
	// extent of its own.
	vuk_source *group = vuk_source_create_canvas(canvas, "group", "Group", nullptr, nullptr);
	EXPECT_EQ(vuk_source_get_width(group), 0u);
	vuk_source_release(group);
	vuk_scene_release(main_scene);
	vuk_scene_release(scene);
	vuk_canvas_release(canvas);
}

TEST_F(source_test, DetachingAnItemSignalsOnceAndLeavesTheScenesReferenceToTheCaller)
{
	vuk_source *input = vuk_source_create("source_input", "Input", nullptr, nullptr);
	vuk_scene *scene = vuk_scene_create("Holder");
	vuk_sceneitem *item = vuk_scene_add(scene, input);
	// The item holds one reference to the input besides the test's own.
	EXPECT_EQ(reinterpret_cast<vuk_context_data *>(input)->control->strong.load(), 1);
	int removed = 0;
	signal_handler_connect(vuk_source_get_signal_handler(vuk_scene_get_source(scene)), "item_remove", count_signal,
			       &removed);
	// A second reference to the item, so it can still be examined after it has left the scene.
	item->ref.fetch_add(1);
	{
		// Both of the scene's locks are held while its item list changes, video before audio. The
		// closing brace drops them before the item is released.
		mutex_lock video_lock(&scene->video_mutex);
		mutex_lock audio_lock(&scene->audio_mutex);
		detach_scene_item(item);
		// The item is already marked as removed, so this call changes nothing and the signal count
		// stays at 1.
		detach_scene_item(item);
	}
	EXPECT_EQ(removed, 1);
	EXPECT_TRUE(vuk_sceneitem_removed(item));
	EXPECT_EQ(scene->first_item, nullptr);
	// The item has two references, the scene's and the one added above, because detaching released
	// neither. After the first release the input's count is still 1. The second one ends the item
	// and gives its reference to the input back, leaving 0.
	vuk_sceneitem_release(item);
	EXPECT_EQ(reinterpret_cast<vuk_context_data *>(input)->control->strong.load(), 1);
	vuk_sceneitem_release(item);
	EXPECT_EQ(reinterpret_cast<vuk_context_data *>(input)->control->strong.load(), 0);
	vuk_scene_release(scene);
	vuk_source_release(input);
}

TEST_F(source_test, OutputsEncodersAndServicesLiveInTheirLists)
{
	static int destroyed = 0;
	// The destroy callback can reach only a static, which is set back in case the test runs more
	// than once.
	destroyed = 0;
	vuk_output_info output_type = {};
	output_type.id = "list_output";
	output_type.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED;
	output_type.get_name = [](void *) { return "Output"; };
	// The output serves as its own plug-in data, which vuk_obj_get_data confirms below.
	output_type.create = [](vuk_data *, vuk_output *output) -> void * { return output; };
	output_type.destroy = [](void *) { destroyed++; };
	output_type.start = [](void *) { return true; };
	output_type.stop = [](void *, uint64_t) {};
	output_type.encoded_packet = [](void *, vuk_encoder_packet *) {};
	vuk_register_output(&output_type);

	vuk_output *first = vuk_output_create("list_output", "First", nullptr, nullptr);
	vuk_output *second = vuk_output_create("list_output", "Second", nullptr, nullptr);
	// New outputs go to the head of the list, so the one created last is first.
	EXPECT_EQ(vuk->data.first_output, reinterpret_cast<vuk_context_data *>(second));
	EXPECT_STREQ(vuk_output_get_id(first), "list_output");
	EXPECT_EQ(vuk_obj_get_data(first), first);
	int signalled = 0;
	signal_handler_connect(vuk_output_get_signal_handler(second), "destroy", count_signal, &signalled);
	// Unlike a source, an output is destroyed within its last release: the counts are read at
	// once, without draining a queue.
	vuk_output_release(second);
	EXPECT_EQ(signalled, 1);
	EXPECT_EQ(destroyed, 1);
	EXPECT_EQ(vuk->data.first_output, reinterpret_cast<vuk_context_data *>(first));
	vuk_output_release(first);
	EXPECT_EQ(vuk->data.first_output, nullptr);

	// The type is not registered, yet an encoder is returned, with the mixer index given as the
	// fourth argument.
	vuk_encoder *encoder = vuk_audio_encoder_create("no_encoder", "Audio", nullptr, 2, nullptr);
	EXPECT_EQ(encoder->mixer_idx, 2u);
	// Only video encoders divide their frame rate; audio types give their packets their own time base.
	EXPECT_EQ(encoder->frame_rate_divisor, 0u);
	vuk_encoder_release(encoder);
	EXPECT_EQ(vuk->data.first_encoder, nullptr);
}

TEST_F(source_test, AServiceInUseIsLeftToItsOutputAtShutdown)
{
	vuk_test::fake_service_type service_type;
	vuk_test::register_fake_service_type(service_type, "fake_service", "MOQ");
	vuk_service *used = vuk_service_create("fake_service", "Used", nullptr, nullptr);
	vuk_service *idle = vuk_service_create("fake_service", "Idle", nullptr, nullptr);
	// Set directly to make the service look in use, without building an output for it.
	used->active = true;
	vuk_shutdown();
	// Both services count as remaining, although only the idle one is destroyed.
	EXPECT_TRUE(logged(LOG_INFO, "\t2 service(s) were remaining"));
	EXPECT_TRUE(logged(LOG_DEBUG, "service 'Idle' destroyed"));
	EXPECT_FALSE(logged(LOG_DEBUG, "service 'Used' destroyed"));
	// The service in use is only marked for destruction, so this pointer stays valid after the
	// shutdown. The idle one must not be touched any more.
	EXPECT_TRUE(used->destroy);
	// Its output would free it; here the test does.
	vuk_weak_service *control = used->context.control;
	used->info.destroy(used->context.data);
	vuk_context_data_free(&used->context);
	vuk_weak_service_release(control);
	// The destructor is called by hand and the memory goes back through bfree, so delete must not
	// be used here.
	used->~vuk_service();
	bfree(used);
	(void)idle;
}

} // namespace
